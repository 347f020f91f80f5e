// Files the preview page writes for the operator: a recording of the selected
// pane, which the KvPlay library opens with as many pictures as its length
// holds, and snapshots named after the vehicle, the local time, the channel
// and the vehicle's position and speed. The calendar time is the test's.
// Vehicle names from the platform become safe folder and file names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PreviewFixture.h"
#include "mainwnd/TreeIcons.h"
#include "tests/support/BoxAnswerer.h"
#include "win/Path.h"

namespace fs = std::filesystem;

namespace {

// The KvPlay library as its hosts load it: the file's length and pictures.
struct IfvFile {
    int32_t frames = -1;
    int32_t lengthMs = -1;
};
IfvFile OpenWithKvPlay(const std::string& path) {
    IfvFile out;
    void* lib = dlopen(KVPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) return out;
    using GetPort = int32_t (*)(void**);
    using PortCall = int32_t (*)(void*);
    using SetMode = int32_t (*)(void*, int32_t);
    using OpenFile = int32_t (*)(void*, const char*);
    auto get = reinterpret_cast<GetPort>(dlsym(lib, "KvPlay_GetPort"));
    auto mode = reinterpret_cast<SetMode>(dlsym(lib, "KvPlay_SetPlayMode"));
    auto open = reinterpret_cast<OpenFile>(dlsym(lib, "KvPlay_OpenFile"));
    auto frames = reinterpret_cast<PortCall>(dlsym(lib, "KvPlay_GetFileTotalFrames"));
    auto length = reinterpret_cast<PortCall>(dlsym(lib, "KvPlay_GetFileTime"));
    auto close = reinterpret_cast<PortCall>(dlsym(lib, "KvPlay_Close"));
    auto free = reinterpret_cast<PortCall>(dlsym(lib, "KvPlay_FreePort"));
    void* port = nullptr;
    if (get(&port) == 1 && mode(port, 2) == 1 && open(port, path.c_str()) == 1) {
        out.frames = frames(port);
        out.lengthMs = length(port);
        close(port);
    }
    if (port) free(port);
    dlclose(lib);
    return out;
}

bool StartsWithJpeg(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[2] = {};
    in.read(reinterpret_cast<char*>(head), 2);
    return head[0] == 0xFF && head[1] == 0xD8;
}

std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) out.push_back(it->path());
    return out;
}

class PreviewFilesTest : public PreviewTest {
protected:
    static WallTimeClock& Wall() {
        static WallTimeClock clock;  // outlives every thread that may read it
        return clock;
    }
    sim::device::Scenario Fleet() override {
        sim::device::Scenario s = DefaultFleet();
        for (auto& v : s.vehicles) {
            if (v.id == "10003") v.name = "bus07";
            if (v.id == "10004") v.name = "..\\x/y:z";
        }
        return s;
    }
    void SetUp() override {
        win::SetClock(&Wall());
        PreviewTest::SetUp();
    }
    void TearDown() override {
        PreviewTest::TearDown();
        win::SetClock(nullptr);
    }
    std::wstring ToolTip(const wchar_t* name) { return dui::test::Find(Pm(), name)->GetToolTip(); }
    fs::path Folder(const std::wstring& windowsPath) { return fs::path(win::MapPath(windowsPath)); }
};

}  // namespace

// The record button starts recording the selected pane into the vehicle's
// day folder and stops it; the channel's icon and the button's tooltip
// follow. The file is a recording KvPlay plays.
TEST_F(PreviewFilesTest, RecordButtonWritesAnIfvThatKvPlayOpens) {
    LoginAndOpenTree();
    OpenByDoubleClick(L"bus07", 1, 0);
    ASSERT_TRUE(WaitDecoded(0));
    Wall().SetLocal(2015, 3, 9, 8, 5, 2);
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btRecord"));
    const fs::path file = Folder(program::RecordFolder) / "bus07" / "2015-03-09" / "bus07_20150309_080502_chn02.ifv";
    ASSERT_TRUE(dui::test::PumpUntil([&] { return PaneText(0).find(L"RECSTATE:1&") != std::wstring::npos; }));
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(Icon(ChannelNode(L"bus07", 1)), MAINFRM_ICON_CHANNEL_RECORD);
    EXPECT_EQ(ToolTip(L"Preview_btRecord"), GetLangText(L"PreView_BtCloseRecord"));

    const auto before = Ctl()->GetControl().PaneStats(0).decoded;
    ASSERT_TRUE(WaitDecoded(0, before + 25));
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btRecord"));
    EXPECT_NE(PaneText(0).find(L"RECSTATE:0&"), std::wstring::npos);
    EXPECT_EQ(Icon(ChannelNode(L"bus07", 1)), MAINFRM_ICON_CHANNEL_OPEN);
    EXPECT_EQ(ToolTip(L"Preview_btRecord"), GetLangText(L"PreView_BtOpenRecord"));

    const IfvFile ifv = OpenWithKvPlay(file.string());
    EXPECT_GE(ifv.frames, 25);
    // The simulated cameras send 10 pictures a second: one at the start and
    // one for every 100 ms after it, fewer when a loaded machine holds the
    // simulator back, never more.
    const double sent = ifv.lengthMs / 100.0 + 1;
    EXPECT_LE(ifv.frames, sent + 2.0) << ifv.lengthMs;
    EXPECT_GE(ifv.frames, sent / 2) << ifv.lengthMs;

    // An empty pane records nothing.
    Ctl()->SetCurWnd(3);
    EXPECT_EQ(Page()->StartManualRecord(), 1);
}

// Snapshots carry the vehicle's position and speed (knots shown as km/h)
// when it has them, are JPEG or BMP by the setting, and tell the operator.
TEST_F(PreviewFilesTest, SnapshotNamesCarryTimeChannelPositionAndSpeed) {
    LoginAndOpenTree();
    OpenByDoubleClick(L"bus07", 1, 2);
    ASSERT_TRUE(WaitDecoded(2));
    {
        CLockerGuard lock(main->TreeLock());
        GpsStatusRecord& gps = Vehicle(main->MainVehicles(), L"bus07")->gps;
        CopyText(gps.longitude, L"11352.1234");
        CopyText(gps.latitude, L"2232.5678");
        CopyText(gps.speed, L"20");
    }
    const fs::path day = Folder(program::PictureFolder) / "bus07" / "2015-03-09";
    testsupport::BoxAnswerer boxes;
    Wall().SetLocal(2015, 3, 9, 8, 5, 2);
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btSnap"));
    const fs::path jpg = day / "bus07_20150309_080502_02_11352.1234_2232.5678_37.040001.jpg";
    EXPECT_TRUE(fs::exists(jpg)) << jpg;
    EXPECT_TRUE(StartsWithJpeg(jpg));

    // Without a position, and with BMP chosen.
    {
        CLockerGuard lock(main->TreeLock());
        GpsStatusRecord& gps = Vehicle(main->MainVehicles(), L"bus07")->gps;
        gps.longitude[0] = gps.speed[0] = L'\0';
    }
    main->NativeConfig().CheckJPG = 0;
    Wall().SetLocal(2015, 3, 9, 8, 5, 3);
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btSnap"));
    const fs::path bmp = day / "bus07_20150309_080503_02_0.000000.bmp";
    EXPECT_TRUE(fs::exists(bmp)) << bmp;

    // An empty pane: the error message and no file.
    Ctl()->SetCurWnd(0);
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btSnap"));
    EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{GetLangText(L"MainFrm_Messagebox_SnapSucceed"),
                                                      GetLangText(L"MainFrm_Messagebox_SnapSucceed"),
                                                      GetLangText(L"MainFrm_Messagebox_SnapError")}));
    EXPECT_EQ(FilesUnder(Folder(program::PictureFolder)).size(), 2u);
}

// A vehicle name with separators, "..", and a colon stays one folder and one
// file name inside the record and picture folders.
TEST_F(PreviewFilesTest, HostileVehicleNamesStayInsideTheFolders) {
    LoginAndOpenTree();
    const std::wstring name = L"..\\x/y:z";
    OpenByDoubleClick(name, 0, 1);
    ASSERT_TRUE(WaitDecoded(1));
    Wall().SetLocal(2015, 3, 9, 8, 5, 2);
    EXPECT_EQ(Page()->Snapshot(), 0);
    ASSERT_EQ(Page()->StartManualRecord(), 0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return PaneText(1).find(L"RECSTATE:1&") != std::wstring::npos; }));
    ASSERT_EQ(Page()->StartManualRecord(), 0);
    const fs::path pictures = Folder(program::PictureFolder), records = Folder(program::RecordFolder);
    EXPECT_TRUE(fs::exists(pictures / ".._x_y_z" / "2015-03-09" / ".._x_y_z_20150309_080502_01_0.000000.jpg"));
    EXPECT_TRUE(fs::exists(records / ".._x_y_z" / "2015-03-09" / ".._x_y_z_20150309_080502_chn01.ifv"));
    for (const auto& [root, count] : {std::pair{pictures, 1u}, std::pair{records, 1u}}) {
        const auto files = FilesUnder(root);
        EXPECT_EQ(files.size(), count);
        for (const fs::path& f : files)
            EXPECT_EQ(fs::relative(f, root).begin()->string(), ".._x_y_z") << f;
    }
    EXPECT_TRUE(FilesUnder(folder / "x").empty());
}
