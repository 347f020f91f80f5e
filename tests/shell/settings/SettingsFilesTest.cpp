// The settings files as the login reads and writes them: path settings with
// their default folders, local settings with their default file, and the
// bytes of each file in its attribute order.
#include "tests/shell/settings/SettingsFixture.h"

#include "shell/ProgramState.h"
#include "shell/settings/ClientSettings.h"
#include "shell/settings/NativeConfigFile.h"
#include "shell/settings/PathConfigFile.h"
#include "shell/settings/UserFile.h"

namespace {

using settingstest::ReadFile;
using settingstest::WriteFile;

// Settings files are written into a test's run folder, loaded through the program's own functions
// and compared with the expected values and exact file bytes. Path settings end up in global
// program values, local settings in a record passed by the caller, and a missing file is created
// with defaults in both cases. Because the path values are global and outlive a test, SetUp puts
// them into a known state; "kept:1" is a marker that shows whether a load touched the web service
// address.
class SettingsFilesTest : public settingstest::RunFolderTest {
protected:
    void SetUp() override {
        RunFolderTest::SetUp();
        program::RecordFolder.clear();
        program::PictureFolder.clear();
        program::WebServiceAddress = L"kept:1";
    }
};

TEST_F(SettingsFilesTest, MissingPathFileGetsDefaultFoldersAndKeepsTheWebService) {
    LoadPathConfigInfo();
    const std::string bare = Bare();
    EXPECT_EQ(program::RecordFolder, win::Utf8ToWide(bare + "\\RecordFile"));
    EXPECT_EQ(program::PictureFolder, win::Utf8ToWide(bare + "\\PictureFile"));
    EXPECT_EQ(program::WebServiceAddress, L"kept:1");
    // The new file has empty server attributes, yet the address in memory stays: defaults are
    // written out without being applied to it.
    EXPECT_EQ(ReadFile(Info("PathConfigInfo.dat")),
              "<PathConfigInfo>\n    <User RecordFileSavePath=\"" + bare + "\\RecordFile\" JPGEPath=\"" + bare +
                  "\\PictureFile\" ServerAddress=\"\" ServerPort=\"\" />\n</PathConfigInfo>\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "PictureFile"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "RecordFile"));
}

TEST_F(SettingsFilesTest, ExistingPictureFolderKeepsTheRecordFolderFromBeingMade) {
    // Only the picture folder is made beforehand. Its presence is enough to skip making the record
    // folder, so the two are not checked independently.
    std::filesystem::create_directories(dir_ / "PictureFile");
    LoadPathConfigInfo();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "RecordFile"));
}

TEST_F(SettingsFilesTest, PathFileSetsTheProgramValues) {
    struct Case {
        std::string file;
        std::wstring record, picture, web;
    };
    const Case cases[] = {
        {"<PathConfigInfo><User RecordFileSavePath=\"d:\\rec\" JPGEPath=\"d:\\pic\" ServerAddress=\"10.0.0.2\" "
         "ServerPort=\"8089\"/></PathConfigInfo>",
         L"d:\\rec", L"d:\\pic", L"10.0.0.2:8089"},
        // Names of root and child do not matter; missing attributes are empty.
        {"<Other><X JPGEPath=\"p\"/></Other>", L"", L"p", L":"},
        // A root without a child changes nothing.
        {"<PathConfigInfo/>", L"r0", L"p0", L"kept:1"},
        // Code page 936 texts.
        {"<PathConfigInfo><User RecordFileSavePath=\"c:\\\xC2\xBC\xCF\xF1\"/></PathConfigInfo>", L"c:\\录像",
         L"", L":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Set anew for every case, so that a value left alone (r0) can be told from one that was
        // emptied.
        program::RecordFolder = L"r0";
        program::PictureFolder = L"p0";
        program::WebServiceAddress = L"kept:1";
        std::filesystem::create_directories(dir_ / "Info");
        WriteFile(Info("PathConfigInfo.dat"), c.file);
        LoadPathConfigInfo();
        EXPECT_EQ(program::RecordFolder, c.record);
        EXPECT_EQ(program::PictureFolder, c.picture);
        EXPECT_EQ(program::WebServiceAddress, c.web);
        // Loading a readable file must not rewrite it, even when it has no child element or lacks
        // attributes.
        EXPECT_EQ(ReadFile(Info("PathConfigInfo.dat")), c.file);
    }
}

TEST_F(SettingsFilesTest, DamagedPathFileIsReplacedByDefaults) {
    // An empty file, plain text, unclosed elements and a long run of "<" all have to end in the
    // default folder, just as a missing file does.
    for (const std::string& text : {std::string(), std::string("not xml"), std::string("<a><b>"),
                                    std::string(5000, '<')}) {
        std::filesystem::create_directories(dir_ / "Info");
        WriteFile(Info("PathConfigInfo.dat"), text);
        LoadPathConfigInfo();
        EXPECT_EQ(program::PictureFolder, win::Utf8ToWide(Bare() + "\\PictureFile"));
    }
}

TEST_F(SettingsFilesTest, WrittenPathFileRoundTripsByteForByte) {
    // The arguments are server, port, record folder, picture folder, while the file puts the two
    // folders first; mixing up the orders would show in the bytes below.
    WritePathConfigInfo(L"192.168.1.9", L"80", L"c:\\录像", L"c:\\图片");
    // The file is in code page 936, where each of these Chinese characters takes two bytes: the
    // record folder's name is C2 BC CF F1.
    const std::string expected =
        "<PathConfigInfo>\n    <User RecordFileSavePath=\"c:\\\xC2\xBC\xCF\xF1\" JPGEPath=\"c:\\\xCD\xBC\xC6\xAC\" "
        "ServerAddress=\"192.168.1.9\" ServerPort=\"80\" />\n</PathConfigInfo>\n";
    EXPECT_EQ(ReadFile(Info("PathConfigInfo.dat")), expected);
    // Writing the file does not change the running program's address; only a load does.
    EXPECT_EQ(program::WebServiceAddress, L"kept:1");
    std::wstring record, picture;
    ReadPathConfigInfo(record, picture);
    EXPECT_EQ(record, L"c:\\录像");
    EXPECT_EQ(picture, L"c:\\图片");
    PathConfigValues values;
    // Parsing and formatting must be exact inverses here, down to indentation, attribute order and
    // the final line break.
    ASSERT_TRUE(ParsePathConfig(expected, values));
    EXPECT_EQ(FormatPathConfig(values), expected);
}

TEST_F(SettingsFilesTest, MissingNativeFileGetsTheDefaultFile) {
    // Language 2 gives map type 1 and language 0 gives 0. The folder is removed in each round,
    // since otherwise the second would read the first one's file.
    for (int lang : {2, 0}) {
        std::filesystem::remove_all(dir_ / "Info");
        LocalSettingsRecord record;
        // These differ from the defaults on purpose, so the checks below prove that the record is
        // filled as well as the file.
        record.CheckJPG = 0;
        record.CheckConvertgps = 0;
        record.VideoSlowTime = 9;
        LoadNativeConfigInfo(record, lang);
        const std::string map = lang == 2 ? "1" : "0";
        EXPECT_EQ(ReadFile(Info("NativeConfigInfo.dat")),
                  "<NativeConfigInfo>\n    <User IO=\"0\" IOName=\"0\" Sytle=\"0\" ShutdownView=\"10\" "
                  "CheckShutdownView=\"0\" RemoteSnap=\"5\" VideoSlowTime=\"2\" CheckJPG=\"1\" MapType=\"" +
                      map + "\" CheckConvertgps=\"1\" />\n</NativeConfigInfo>\n");
        EXPECT_EQ(record.CheckJPG, 1);
        EXPECT_EQ(record.CheckConvertgps, 1);
        EXPECT_EQ(record.MapType, lang == 2 ? 1 : 0);
        EXPECT_EQ(record.VideoSlowTime, 2);
    }
}

TEST_F(SettingsFilesTest, NativeFileFillsTheRecord) {
    struct Case {
        std::string attrs;
        LocalSettingsRecord expected;
    };
    // The numbers follow the record's field order: CheckConvertgps, CheckJPG, bRemoteSnap,
    // RemoteSnap, MapType, MPHKM, CheckShutdownView, ShutdownView, VideoSlowTime. MapType and
    // MPHKM are raised to 1 because a missing MapType must drop to 0 while a missing MPHKM must
    // stay.
    LocalSettingsRecord start;  // 1, 1, 1, 5, 0, 0, 0, 1, 2
    start.MapType = 1;
    start.MPHKM = 1;
    // The fourth value is 5 although the file of this case says RemoteSnap="60": that attribute is
    // not taken into the record.
    LocalSettingsRecord all{0, 1, 1, 5, 1, 1, 1, 30, 7};
    // Missing: CheckJPG, MapType, bRemoteSnap read as 0; the others stay.
    LocalSettingsRecord none{1, 0, 0, 5, 0, 1, 0, 1, 2};
    // In the last case "x" is no number and reads as 0, while 99999999999 is too large for an int
    // and ends at the maximum, 2147483647.
    const Case cases[] = {
        {"CheckConvertgps=\"0\" CheckJPG=\"1\" bRemoteSnap=\"1\" RemoteSnap=\"60\" MapType=\"1\" MPHKM=\"1\" "
         "CheckShutdownView=\"1\" ShutdownView=\"30\" VideoSlowTime=\"7\"",
         all},
        {"", none},
        {"CheckJPG=\"x\" VideoSlowTime=\"99999999999\"", {1, 0, 0, 5, 0, 1, 0, 1, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        std::filesystem::create_directories(dir_ / "Info");
        WriteFile(Info("NativeConfigInfo.dat"), "<NativeConfigInfo><User " + c.attrs + "/></NativeConfigInfo>");
        LocalSettingsRecord record = start;
        LoadNativeConfigInfo(record, 0);
        const LocalSettingsRecord& e = c.expected;
        EXPECT_EQ(record.CheckConvertgps, e.CheckConvertgps);
        EXPECT_EQ(record.CheckJPG, e.CheckJPG);
        EXPECT_EQ(record.bRemoteSnap, e.bRemoteSnap);
        EXPECT_EQ(record.RemoteSnap, e.RemoteSnap);
        EXPECT_EQ(record.MapType, e.MapType);
        EXPECT_EQ(record.MPHKM, e.MPHKM);
        EXPECT_EQ(record.CheckShutdownView, e.CheckShutdownView);
        EXPECT_EQ(record.ShutdownView, e.ShutdownView);
        EXPECT_EQ(record.VideoSlowTime, e.VideoSlowTime);
    }
}

TEST_F(SettingsFilesTest, SavedPasswordKeyComesFromTheSettingsFile) {
    // There is no settings file yet, so this is the built-in key.
    EXPECT_EQ(settings::SavedPasswordKey(), "9e2f7c03b1d6a48");
    std::filesystem::create_directories(dir_ / "Info");
    // The file is read again on each call: the new key counts at once, and an entry with nothing
    // after "=" brings back the built-in one.
    WriteFile(Info("NorvaneSettings.ini"), "[Security]\nsavedPasswordKey=0123456789abcde\n");
    EXPECT_EQ(settings::SavedPasswordKey(), "0123456789abcde");
    WriteFile(Info("NorvaneSettings.ini"), "[Security]\nsavedPasswordKey=\n");
    EXPECT_EQ(settings::SavedPasswordKey(), "9e2f7c03b1d6a48");
}

TEST(UserFile, DeepNestingIsRefusedBeforeParsing) {
    std::vector<settings::Attributes> users;
    std::string deep;
    // This makes 100000 nested elements without one closing tag. A parser that recurses per level
    // could run out of stack on it, so the depth has to be refused first.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_FALSE(settings::ParseUserElements(deep, users));
    // A "<" inside a quoted value or a comment does not count as nesting, and single quotes work
    // too. The vector is the one from the refused call, so a size of 2 also shows that nothing was
    // left in it.
    EXPECT_TRUE(settings::ParseUserElements("<r><u a=\"<x\"/><!-- <c> --><u b='1'/></r>", users));
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(settings::AttributeOf(users[0], "a"), "<x");
    EXPECT_EQ(settings::AttributeOf(users[1], "b"), "1");
}

}  // namespace
