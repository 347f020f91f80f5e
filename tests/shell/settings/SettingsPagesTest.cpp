// The two settings pages in a host window: what they show from the files,
// what they save (bytes in the attribute order), the checks of the local
// settings and the record handed to the main window.
#include "tests/shell/settings/SettingsFixture.h"

#include <cstring>
#include <memory>

#include "dui/SystemDialogs.h"

#include "shell/ProgramState.h"
#include "shell/settings/NativeConfig.h"
#include "shell/settings/PathConfig.h"
#include "shell/settings/SettingsOwner.h"

namespace {

using settingstest::BoxAnswerer;
using settingstest::PageHost;
using settingstest::ReadFile;
using settingstest::WriteFile;

// Runs the two settings pages inside a host window against a temporary run folder. A test writes
// the file that the page reads, opens the page, reads or changes its controls by name and clicks
// Save through the host's paint manager. The outcome shows in the bytes of the saved file, the
// globals in program, the texts of the message boxes and the records copied by FakeOwner. PageTest
// holds the steps common to both pages, and they have an order: the file must be in place before
// Open, and the controls exist after it.
class FakeOwner : public ISettingsOwner {
public:
    void SetNativeConfig(const LocalSettingsRecord& record) override { records.push_back(record); }
    std::vector<LocalSettingsRecord> records;
};

template <class Page>
class PageTest : public settingstest::RunFolderTest {
protected:
    // The base comes first because it sets the program folder under which "Info" is made. The
    // values in program are global to the process, so they are put back here; otherwise one test
    // would start with the address or speed unit of another.
    void SetUp() override {
        RunFolderTest::SetUp();
        std::filesystem::create_directories(dir_ / "Info");
        program::SetLoginValues({L"10.1.1.1", L"", L""});
        program::WebServiceAddress.clear();
        program::SpeedInMiles = false;
        NewHost();
    }
    void TearDown() override {
        CloseHost();
        RunFolderTest::TearDown();
    }
    // Closes the old host first, so a loop over cases can call this repeatedly and start each
    // round with a fresh window and no page.
    void NewHost() {
        CloseHost();
        host_ = std::make_unique<PageHost>();
        ASSERT_TRUE(host_->Create(nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 0, 700, 500));
    }
    // Does nothing without a host, so NewHost can call it the first time. The order matters: the
    // page leaves the notifier list while it is alive, and the window goes and its pending
    // messages run while the page and host objects still exist. Then they are freed, the page
    // before the host.
    void CloseHost() {
        if (!host_) return;
        if (page_) host_->m_PaintManager.RemoveNotifier(page_.get());
        win::DestroyWindow(host_->GetHWND());
        dui::test::PumpPending();
        page_.reset();
        host_.reset();
    }
    // The root must hang in the slot before InitPage, since the host's paint manager is where the
    // tests look controls up by name. AddNotifier lets the page hear the clicks made in the host.
    // Messages are pumped before and after InitPage so that the caller sees a settled page.
    Page& Open(const wchar_t* skin) {
        page_ = std::make_unique<Page>(skin, &owner_);
        EXPECT_TRUE(page_->CreatePage(host_->m_PaintManager));
        host_->Slot()->Add(page_->GetRoot());
        host_->m_PaintManager.AddNotifier(page_.get());
        dui::test::PumpPending();
        page_->InitPage(host_->GetHWND());
        dui::test::PumpPending();
        return *page_;
    }
    // The result of FindControl is used unchecked, here and in the helpers below, so the name must
    // exist in the open page.
    std::wstring Text(const wchar_t* name) { return host_->m_PaintManager.FindControl(name)->GetText(); }
    void SetText(const wchar_t* name, const std::wstring& text) {
        host_->m_PaintManager.FindControl(name)->SetText(text.c_str());
    }
    // The cast is not checked at run time: the name must belong to a check box, as the name given
    // to Combo must belong to a combo box.
    dui::CCheckBoxUI* Box(const wchar_t* name) {
        return static_cast<dui::CCheckBoxUI*>(host_->m_PaintManager.FindControl(name));
    }
    dui::CComboUI* Combo(const wchar_t* name) {
        return static_cast<dui::CComboUI*>(host_->m_PaintManager.FindControl(name));
    }

    std::unique_ptr<PageHost> host_;
    FakeOwner owner_;
    // Declared after owner_ and therefore destroyed before it, because the page holds a pointer to
    // the owner.
    std::unique_ptr<Page> page_;
};

using PathConfigPageTest = PageTest<CPathConfig>;
using NativeConfigPageTest = PageTest<CNativeConfig>;

// The texts go into the XML without escaping, so address and port must not contain quotes,
// ampersands or angle brackets. The folders are fixed to "r" and "p", which the test below expects
// to see.
void WritePathFile(const std::string& path, const std::string& address, const std::string& port) {
    WriteFile(path, "<PathConfigInfo><User RecordFileSavePath=\"r\" JPGEPath=\"p\" ServerAddress=\"" + address +
                        "\" ServerPort=\"" + port + "\"/></PathConfigInfo>");
}

// `inUse` is the address in use when the page shows (announced at login);
// `web` the address in use after it showed.
TEST_F(PathConfigPageTest, ShowsStoredValuesOrTheAddressInUseOrTheFallbacks) {
    struct Case {
        std::string address, port;
        std::wstring inUse, shownAddress, shownPort, web;
    };
    const Case cases[] = {
        {"10.0.0.5", "9000", L"", L"10.0.0.5", L"9000", L""},
        {"0.0.0.0", "9000", L"", L"10.1.1.1", L"9000", L"10.1.1.1:9000"},
        {"", "9000", L"", L"10.1.1.1", L"9000", L"10.1.1.1:9000"},
        {"10.0.0.5", "0", L"", L"10.0.0.5", L"8089", L"10.0.0.5:8089"},
        {"0.0.0.0", "", L"", L"10.1.1.1", L"8089", L"10.1.1.1:8089"},
        // Nothing stored: the announced address is shown and kept.
        {"", "", L"10.2.2.2:18089", L"10.2.2.2", L"18089", L"10.2.2.2:18089"},
        {"", "80", L"10.2.2.2:18089", L"10.2.2.2", L"18089", L"10.2.2.2:18089"},
        {"0.0.0.0", "0", L"10.2.2.2:18089", L"10.2.2.2", L"18089", L"10.2.2.2:18089"},
        // Nothing usable in use: the fallbacks.
        {"", "", L":", L"10.1.1.1", L"8089", L"10.1.1.1:8089"},
        // What the operator stored wins.
        {"10.0.0.5", "", L"10.2.2.2:18089", L"10.0.0.5", L"8089", L"10.0.0.5:8089"},
        {"", "9000", L"10.2.2.2:18089", L"10.1.1.1", L"9000", L"10.1.1.1:9000"},
        {"10.0.0.5", "9000", L"10.2.2.2:18089", L"10.0.0.5", L"9000", L"10.2.2.2:18089"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + ":" + c.port + " in use " + win::WideToUtf8(c.inUse));
        // Must come before Open, because the page looks at the address in use when it shows.
        program::SetWebServiceAddress(c.inUse);
        NewHost();
        WritePathFile(Info("PathConfigInfo.dat"), c.address, c.port);
        Open(L"PathConfig.xml");
        EXPECT_EQ(Text(L"PathConfig_edit_RecordFileSavePath"), L"r");
        EXPECT_EQ(Text(L"PathConfig_edit_JPGEPath"), L"p");
        EXPECT_EQ(Text(L"PathConfig_edit_ServerAddress"), c.shownAddress);
        EXPECT_EQ(Text(L"PathConfig_edit_ServerPort"), c.shownPort);
        EXPECT_EQ(program::WebServiceAddress, c.web);
        EXPECT_EQ(Text(L"PathConfig_text_JPGEPath"), L"Picture folder");
        EXPECT_EQ(Text(L"PathConfig_btn_RecordFilePath"), L"Browse");
    }
}

TEST_F(PathConfigPageTest, MissingFileLeavesTheEditsEmpty) {
    Open(L"PathConfig.xml");
    EXPECT_EQ(Text(L"PathConfig_edit_RecordFileSavePath"), L"");
    EXPECT_EQ(Text(L"PathConfig_edit_ServerAddress"), L"");
    EXPECT_EQ(Text(L"PathConfig_edit_ServerPort"), L"");
}

TEST_F(PathConfigPageTest, SaveWritesTheFileSetsTheValuesAndSaysSo) {
    Open(L"PathConfig.xml");
    // The answer is queued before the click, since the folder dialog is answered during it. The
    // nullopt below stands for a cancelled dialog, which leaves the picture folder empty.
    dui::test::ScriptDialogAnswer(std::wstring(L"/data/录像"));
    ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"PathConfig_btn_RecordFilePath"));
    EXPECT_EQ(dui::test::LastFolderDialogTitle(), L"从下面选文件夹目录:");
    dui::test::ScriptDialogAnswer(std::nullopt);
    ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"PathConfig_btn_JPGEPath"));
    EXPECT_EQ(Text(L"PathConfig_edit_RecordFileSavePath"), L"/data/录像");
    EXPECT_EQ(Text(L"PathConfig_edit_JPGEPath"), L"");
    SetText(L"PathConfig_edit_ServerAddress", L"web.example");
    SetText(L"PathConfig_edit_ServerPort", L"");

    BoxAnswerer boxes;
    ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"PathConfig_btn_Save"));
    // The folder is stored in GBK, two bytes for each Chinese character, and not in UTF-8, which
    // would need three. The empty port is accepted and written as it is.
    EXPECT_EQ(ReadFile(Info("PathConfigInfo.dat")),
              "<PathConfigInfo>\n    <User RecordFileSavePath=\"/data/\xC2\xBC\xCF\xF1\" JPGEPath=\"\" "
              "ServerAddress=\"web.example\" ServerPort=\"\" />\n</PathConfigInfo>\n");
    EXPECT_EQ(program::RecordFolder, L"/data/录像");
    EXPECT_EQ(program::PictureFolder, L"");
    // The colon stays even when the port is empty.
    EXPECT_EQ(program::WebServiceAddress, L"web.example:");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], L"Settings saved. They take effect at the next login.");
}

// A port that is no number from 1 to 65535 is refused with a message and
// nothing is written; the address in use stays.
TEST_F(PathConfigPageTest, SaveRefusesAPortOutOfRange) {
    WritePathFile(Info("PathConfigInfo.dat"), "10.0.0.5", "9000");
    // The file made by hand has no line breaks or indents, while a save writes both, so the
    // comparison would notice even a save of unchanged values.
    const std::string before = ReadFile(Info("PathConfigInfo.dat"));
    Open(L"PathConfig.xml");
    // Set after Open, so that the value compared below is known whatever showing the page did to
    // it.
    program::SetWebServiceAddress(L"10.0.0.5:9000");
    // The list covers a number above the limit, text before digits, zero, a minus sign, a leading
    // space and a number too large for 64 bits.
    for (const wchar_t* port : {L"80893", L"abc99", L"0", L"-1", L" 80", L"99999999999999999999"}) {
        SCOPED_TRACE(win::WideToUtf8(port));
        SetText(L"PathConfig_edit_ServerPort", port);
        BoxAnswerer boxes;
        ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"PathConfig_btn_Save"));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], L"Port: enter a whole number from 1 to 65535.");
        EXPECT_EQ(ReadFile(Info("PathConfigInfo.dat")), before);
        EXPECT_EQ(program::WebServiceAddress, L"10.0.0.5:9000");
    }
    // The upper limit itself is accepted, and the earlier refusals leave the page able to save.
    SetText(L"PathConfig_edit_ServerPort", L"65535");
    BoxAnswerer boxes;
    ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"PathConfig_btn_Save"));
    EXPECT_EQ(program::WebServiceAddress, L"10.0.0.5:65535");
}

TEST_F(NativeConfigPageTest, ShowsTheFileAndHandsItsRecordToTheOwner) {
    // The values differ from what a missing file shows, such as 4 instead of 2 for the slow-down
    // time, so a value that was not read would be noticed. The attribute is spelled "Sytle" in the
    // file and must stay so to be found.
    WriteFile(Info("NativeConfigInfo.dat"),
              "<NativeConfigInfo><User IO=\"3\" IOName=\"2\" Sytle=\"1\" ShutdownView=\"15\" RemoteSnap=\"30\" "
              "CheckConvertgps=\"0\" CheckShutdownView=\"1\" CheckJPG=\"1\" bRemoteSnap=\"1\" MapType=\"1\" "
              "MPHKM=\"1\" VideoSlowTime=\"4\"/></NativeConfigInfo>");
    Open(L"NativeConfig.xml");
    EXPECT_EQ(Combo(L"NativeConfig_cmb_IO")->GetCurSel(), 3);
    EXPECT_EQ(Combo(L"NativeConfig_cmb_IOName")->GetCurSel(), 2);
    EXPECT_EQ(Combo(L"NativeConfig_cmb_sytle")->GetCurSel(), 1);
    EXPECT_EQ(Combo(L"NativeConfig_cmb_map")->GetCurSel(), 1);
    EXPECT_EQ(Combo(L"NativeConfig_cmb_map")->GetText(), L"Google Maps");
    EXPECT_EQ(Text(L"NativeConfig_edit_ShutdownView"), L"15");
    EXPECT_EQ(Text(L"NativeConfig_edit_RemoteSnap"), L"30");
    EXPECT_EQ(Text(L"NativeConfig_video_slowdowntime"), L"4");
    EXPECT_EQ(Text(L"NativeConfig_video_timeunit"), L"seconds");
    EXPECT_FALSE(Box(L"NativeConfig_cb_CheckConvertgps")->GetCheck());
    EXPECT_TRUE(Box(L"NativeConfig_cb_ShutdownView")->GetCheck());
    EXPECT_TRUE(Box(L"NativeConfig_cb_CheckJPG")->GetCheck());
    EXPECT_TRUE(Box(L"NativeConfig_cb_mph")->GetCheck());
    EXPECT_FALSE(Box(L"NativeConfig_cb_kmh")->GetCheck());
    EXPECT_TRUE(program::SpeedInMiles);
    EXPECT_FALSE(host_->m_PaintManager.FindControl(L"NativeConfig_VerticalLayout5")->IsVisible());
    EXPECT_FALSE(host_->m_PaintManager.FindControl(L"NativeConfig_VerticalLayoutUI8")->IsVisible());
    // The record arrives from showing the page alone; Save has not been clicked.
    ASSERT_EQ(owner_.records.size(), 1u);
    const LocalSettingsRecord& r = owner_.records[0];
    EXPECT_EQ(r.CheckConvertgps, 0);
    EXPECT_EQ(r.CheckJPG, 1);
    EXPECT_EQ(r.bRemoteSnap, 1);
    EXPECT_EQ(r.RemoteSnap, 30);
    EXPECT_EQ(r.MapType, 1);
    EXPECT_EQ(r.MPHKM, 1);
    EXPECT_EQ(r.CheckShutdownView, 1);
    EXPECT_EQ(r.ShutdownView, 15);
    EXPECT_EQ(r.VideoSlowTime, 4);
}

// The defaults appear in the controls, but no record goes to the owner, unlike when a file was
// read.
TEST_F(NativeConfigPageTest, MissingFileChecksConversionAndSnapshots) {
    Open(L"NativeConfig.xml");
    EXPECT_TRUE(Box(L"NativeConfig_cb_CheckConvertgps")->GetCheck());
    EXPECT_TRUE(Box(L"NativeConfig_cb_CheckJPG")->GetCheck());
    EXPECT_EQ(Text(L"NativeConfig_video_slowdowntime"), L"2");
    EXPECT_EQ(Combo(L"NativeConfig_cmb_IOName")->GetText(), L"Input 1");
    EXPECT_TRUE(owner_.records.empty());
}

TEST_F(NativeConfigPageTest, SaveChecksTheTimes) {
    struct Case {
        const wchar_t* slow;
        bool shutdownChecked;
        const wchar_t* shutdown;
        bool snapChecked;
        const wchar_t* snap;
        bool saved;
        // Saved attributes: ShutdownView, CheckShutdownView, RemoteSnap, bRemoteSnap, VideoSlowTime.
        const char* values[5];
        std::vector<std::wstring> messages;
    };
    const std::wstring ok = L"Settings saved.";
    const std::wstring slowBad = L"The video slow-down time must be 0 to 20 seconds!";
    const std::wstring idleBad = L"The idle time must be a whole number of minutes from 1 to 999!";
    const std::wstring snapBad = L"The snapshot interval must be 1 to 1440 minutes!";
    // A bad slow-down time stops the save. A bad time of a checked feature does not: the time
    // becomes 1, the feature is switched off and the save goes on, so "1000" and "1441" give two
    // complaints, then the success message, with 1 and 0 stored for both. The slow-down time is
    // read from its leading digits, which turns "07x" into 7.
    const Case cases[] = {
        {L"0", true, L"999", true, L"1440", true, {"999", "1", "1440", "1", "0"}, {ok}},
        {L"20", true, L"1", true, L"1", true, {"1", "1", "1", "1", "20"}, {ok}},
        {L"21", false, L"5", false, L"5", false, {}, {slowBad}},
        {L"-1", false, L"5", false, L"5", false, {}, {slowBad}},
        {L"", false, L"5", false, L"5", false, {}, {slowBad}},
        {L"3", true, L"2.5", false, L"5", true, {"1", "0", "5", "0", "3"}, {idleBad, ok}},
        {L"3", true, L"1000", true, L"1441", true, {"1", "0", "1", "0", "3"}, {idleBad, snapBad, ok}},
        // Unchecked features keep whatever was typed.
        {L"3", false, L"abc", false, L"0", true, {"abc", "0", "0", "0", "3"}, {ok}},
        {L"07x", false, L"5", false, L"5", true, {"5", "0", "5", "0", "7"}, {ok}},
    };
    // One page serves all the cases, so each round sets every control that the table varies; a
    // rejected time may have changed some of them in the round before.
    Open(L"NativeConfig.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(std::wstring(c.slow) + L"/" + c.shutdown + L"/" + c.snap));
        // Removed so that a file found afterwards can only come from this round's save. Removing a
        // file that is not there is no error.
        std::filesystem::remove(Info("NativeConfigInfo.dat"));
        owner_.records.clear();
        SetText(L"NativeConfig_video_slowdowntime", c.slow);
        SetText(L"NativeConfig_edit_ShutdownView", c.shutdown);
        SetText(L"NativeConfig_edit_RemoteSnap", c.snap);
        Box(L"NativeConfig_cb_ShutdownView")->SetCheck(c.shutdownChecked);
        Box(L"NativeConfig_cb_CheckJPG")->SetCheck(c.snapChecked);
        BoxAnswerer boxes;
        ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"NativeConfig_btn_Save"));
        EXPECT_EQ(boxes.texts, c.messages);
        if (!c.saved) {
            EXPECT_FALSE(std::filesystem::exists(Info("NativeConfigInfo.dat")));
            EXPECT_TRUE(owner_.records.empty());
            continue;
        }
        // The box named CheckJPG is saved as bRemoteSnap, while the CheckJPG attribute stays 1.
        // CheckConvertgps is 1 because the page was opened without a file.
        EXPECT_EQ(ReadFile(Info("NativeConfigInfo.dat")),
                  std::string("<NativeConfigInfo>\n    <User IO=\"0\" IOName=\"0\" Sytle=\"0\" ShutdownView=\"") +
                      c.values[0] + "\" RemoteSnap=\"" + c.values[2] + "\" CheckConvertgps=\"1\" CheckShutdownView=\"" +
                      c.values[1] + "\" CheckJPG=\"1\" bRemoteSnap=\"" + c.values[3] +
                      "\" MapType=\"0\" MPHKM=\"0\" VideoSlowTime=\"" + c.values[4] + "\" />\n</NativeConfigInfo>\n");
        EXPECT_EQ(owner_.records.size(), 1u);
    }
}

TEST_F(NativeConfigPageTest, SpeedUnitAloneChangesOnlyTheSpeedFlag) {
    Open(L"NativeConfig.xml");
    BoxAnswerer boxes;
    ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"NativeConfig_btn_Save"));
    ASSERT_TRUE(dui::test::Select(host_->m_PaintManager, L"NativeConfig_cb_mph"));
    ASSERT_TRUE(dui::test::Click(host_->m_PaintManager, L"NativeConfig_btn_Save"));
    ASSERT_EQ(owner_.records.size(), 2u);
    LocalSettingsRecord a = owner_.records[0], b = owner_.records[1];
    EXPECT_EQ(a.MPHKM, 0);
    EXPECT_EQ(b.MPHKM, 1);
    EXPECT_TRUE(program::SpeedInMiles);
    // With the one expected difference levelled out, the bytes must match. This also covers fields
    // not named here, as long as the record holds plain data.
    b.MPHKM = 0;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// Builds the page by hand because Open passes the host's window to InitPage, and this case needs
// null there. SaveConfig is called directly since the page is not registered for clicks.
TEST_F(NativeConfigPageTest, WithoutMessageOwnerNothingIsSaved) {
    auto page = std::make_unique<CNativeConfig>(L"NativeConfig.xml", &owner_);
    ASSERT_TRUE(page->CreatePage(host_->m_PaintManager));
    host_->Slot()->Add(page->GetRoot());
    page->InitPage(nullptr);
    page->SaveConfig();
    EXPECT_FALSE(std::filesystem::exists(Info("NativeConfigInfo.dat")));
}

}  // namespace
