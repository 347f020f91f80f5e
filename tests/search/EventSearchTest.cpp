// The event search page in the main window against the simulated devices:
// events listed and exported, an event's audio downloaded with progress
// into the record folder, a download that fails to start and one that
// stalls after its first notice, both moved on from by the watchdog.
#include "SearchPagesFixture.h"

#include <filesystem>

#include "search/SearchEvent.h"
#include "shell/ProgramState.h"
#include "win/CodePage.h"

namespace {

class EventSearchTest : public SearchPagesTest {
protected:
    void SetUp() override {
        SearchPagesTest::SetUp();
        auto* tabs = static_cast<dui::CTabLayoutUI*>(dui::test::Find(pm(), L"Search_TabLayout"));
        tabs->SelectItem(3);  // its tab button is hidden
        dui::test::PumpPending();
        program::RecordFolder = win::Utf8ToWide((folder / "records").string());
        Event()->SetClock(&clock_);
    }
    void TearDown() override {
        Event()->SetClock(nullptr);
        SearchPagesTest::TearDown();
    }
    CSearchEvent* Event() { return main->GetSearch()->GetSearchDlg()->GetEventPage(); }
    void SearchDay(int rows) {
        Tick(L"Bus-101");
        SetPicker(L"SearchEvent_dpt_startTime", 2026, 11, 20, 0, 0, 0);
        SetPicker(L"SearchEvent_dpt_endTime", 2026, 11, 20, 23, 59, 59);
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_btn_search"));
        ASSERT_TRUE(WaitFor([&] {
            return Event()->List()->GetCount() == rows && dui::test::Find(pm(), L"SearchEvent_btn_search")->IsEnabled();
        }));
    }
    std::wstring Error() { return GetLangText(L"SearchEvent_DownloadError"); }
    win::ManualClock clock_;
};

TEST_F(EventSearchTest, ListsExportsAndDownloadsTheAudioOfATickedEvent) {
    SearchDay(8);  // one event every three hours
    EXPECT_EQ(Event()->RowText(0, 1), L"10001");
    EXPECT_EQ(Event()->RowText(0, 3).substr(0, 11), L"2026:11:20 ");
    EXPECT_FALSE(Event()->RowText(0, 2).empty());
    EXPECT_EQ(Event()->RowText(0, 5), L"    1/1");
    EXPECT_EQ(Text(L"SearchEvent_text_rowCount"), L"Rows:8");

    const std::string csv = (folder / "events.csv").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(csv));
    {
        NextMessage done;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_btn_outData"));
        ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    }
    const std::string bytes = ReadFileBytes(csv);
    EXPECT_EQ(bytes.find("No.,Device,Event type,Event time\r\n1,10001,"), 0u);
    EXPECT_NE(bytes.find(",20261120 "), std::string::npos);

    Event()->TickRow(1, true);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_btn_download"));
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(1, 6).find(L".wav") != std::wstring::npos; }, 30000));
    const std::wstring saved = Event()->RowText(1, 6);
    EXPECT_EQ(saved.rfind(program::RecordFolder + L"\\10001\\", 0), 0u) << win::WideToUtf8(saved);
    EXPECT_EQ(saved.substr(saved.size() - 4 - Event()->RowText(1, 2).size() - 1),
              L"_" + Event()->RowText(1, 2) + L".wav");
    EXPECT_TRUE(std::filesystem::exists(win::MapPath(saved)));
    EXPECT_EQ(Event()->RowProgress(1), 100);
    EXPECT_EQ(Event()->RowText(0, 6), L"");  // not ticked, not downloaded
}

TEST_F(EventSearchTest, ADownloadThatCannotStartMovesOnWhenTheWatchdogFires) {
    SearchDay(8);
    Event()->TickRow(0, true);
    Event()->TickRow(1, true);
    sim.SetOnline("10001", false);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_btn_download"));
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(0, 6) == Error(); }));
    EXPECT_EQ(Event()->RowText(1, 6), L"");  // waits for the watchdog
    clock_.Advance(CSearchEvent::kWatchdogMs);
    Event()->OnDownloadTimeout();
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(1, 6) == Error(); }));
}

TEST_F(EventSearchTest, ExportOfASlowFileLeavesTheListAlone) {
    SearchDay(8);
    ExpectListFreeWhileExportStalls(L"SearchEvent_btn_outData", Event()->PageLock,
                                    [&] { EXPECT_EQ(Event()->RowText(0, 1), L"10001"); });
}

// The camera channel is the one chosen when each download starts: a choice
// made while the first download waits reaches the second.
TEST_F(EventSearchTest, EachDownloadTakesTheChannelChosenWhenItStarts) {
    SearchDay(8);
    Event()->TickRow(0, true);
    Event()->TickRow(1, true);
    sim.SetOnline("10001", false);  // the first cannot start: the second waits for the watchdog
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_btn_download"));
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(0, 6) == Error(); }));
    sim.SetOnline("10001", true);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_chn2"));
    clock_.Advance(CSearchEvent::kWatchdogMs);
    Event()->OnDownloadTimeout();
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(1, 6).find(L".wav") != std::wstring::npos; }, 30000));
    EXPECT_NE(Event()->RowText(1, 6).find(L"_ch2_"), std::wstring::npos) << win::WideToUtf8(Event()->RowText(1, 6));
}

TEST_F(EventSearchTest, TheWatchdogKeepsWatchingAfterTheFirstProgressNotice) {
    SearchDay(8);
    Event()->TickRow(0, true);
    Event()->TickRow(1, true);
    sim.SetOnline("10001", false);  // no download will report on its own
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchEvent_btn_download"));
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(0, 6) == Error(); }));
    Event()->SetDownloadProgress(L"10001", 50, 100, 1, 2);  // one notice, then silence
    EXPECT_EQ(Event()->RowProgress(0), 50);
    EXPECT_EQ(Event()->RowText(0, 5), L"    1/2");
    clock_.Advance(6000);
    Event()->OnDownloadTimeout();  // 6 s quiet: watched on
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(Event()->RowText(1, 6), L"");
    clock_.Advance(4000);
    Event()->OnDownloadTimeout();  // 10 s quiet: the stalled download is dropped
    ASSERT_TRUE(WaitFor([&] { return Event()->RowText(1, 6) == Error(); }));
    // A notice for a row outside the list changes nothing.
    Event()->SetDownloadProgress(L"x", 1, 0, 1, 1);
}

TEST_F(EventSearchTest, TargetNamesAreMadeSafe) {
    EXPECT_EQ(CSearchEvent::TargetFileName(L"C:\\rec\\10001\\", L"C:\\rec\\10001\\a_b.wav", L"Collision"),
              L"C:\\rec\\10001\\a_b_Collision.wav");
    const std::wstring hostile =
        CSearchEvent::TargetFileName(L"C:\\rec\\10001\\", L"C:\\elsewhere\\..\\..\\x.wav", L"../../t");
    EXPECT_EQ(hostile.rfind(L"C:\\rec\\10001\\", 0), 0u);
    // One name in the download's folder: no separator after it.
    EXPECT_EQ(hostile.find_first_of(L"\\/", 14), std::wstring::npos) << win::WideToUtf8(hostile);
}

}  // namespace
