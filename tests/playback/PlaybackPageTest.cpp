// The playback page in Norvane's main window against the simulated platform:
// an operator finds a vehicle's recordings on the timeline, plays them,
// downloads a range (resuming after the recorder stalled), plays the download
// and finds and downloads pictures; clicks go through the UI layer's input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Recordings.h"
#include "control/Dravlink.h"
#include "dravlink/DispatchTable.h"
#include "dui/SystemDialogs.h"
#include "mainwnd/MainFrmDlg.h"
#include "office/Workbook.h"
#include "playback/KvPlayBack.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackLoadFile.h"
#include "playback/PlayBackLoadPic.h"
#include "playback/PlayBackWnd.h"
#include "playback/PlaybackSettings.h"
#include "tests/mainwnd/MainFrmFixture.h"
#include "tests/support/BoxAnswerer.h"
#include "win/CodePage.h"

namespace {

// 2026-11-02 (UTC).
constexpr std::int32_t kDay = 1793577600;

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlaybackPageTest : public MainFrmTest {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        MainFrmTest::SetUp();
        LoginAndShow();
        SetLangIndex(2);
        PlaybackFolders folders;
        folders.download = win::Utf8ToWide((folder / "down").string()) + L"/";
        folders.picture = (folder / "pics").string() + "/";
        SetPlaybackFolders(folders);
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtVideodown"));
        dui::test::PumpPending();
        page = main->GetPlayBack();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->GetRoot()->IsVisible());
    }
    // Bus-101 as a short-connection recorder, whose downloads resume.
    sim::device::Scenario Fleet() override {
        sim::device::Scenario s = DefaultFleet();
        for (auto& v : s.vehicles)
            if (v.id == "10001") v.devType = 4;
        return s;
    }
    void TearDown() override {
        dui::test::PumpUntil([] { return false; }, 100);
        MainFrmTest::TearDown();
    }
    dui::CPaintManagerUI& pm() { return main->m_PaintManager; }
    void ClickVehicle(const wchar_t* name) {
        dui::CTreeListUI* tree = main->GetMainTree();
        TreeItemData* v = Vehicle(main->MainVehicles(), name);
        ASSERT_NE(v, nullptr);
        std::vector<dui::TreeListNode*> up;
        for (dui::TreeListNode* p = v->deviceNode->parent; p; p = p->parent) up.insert(up.begin(), p);
        for (dui::TreeListNode* p : up)
            if (p->row && !p->expanded) tree->ExpandNode(p, true);
        tree->EnsureVisible(tree->GetItemIndex(v->deviceNode->row));
        dui::test::PumpPending();
        const RECT rc = v->deviceNode->row->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2 + 20, (rc.top + rc.bottom) / 2}));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return page->GetDeviceId() == L"10001"; }));
    }
    void SetPicker(const wchar_t* name, std::int32_t t) {
        auto* picker = static_cast<dui::CDateTimeUI*>(dui::test::Find(pm(), name)->GetInterface(L"DateTime"));
        SYSTEMTIME st{};
        UnixTimeToSystemTime(t, st);
        picker->SetTime(&st);
    }
    CTimelineWnd& Timeline() { return page->GetTimeline()->Timeline(); }
    // The row's state label.
    std::wstring RowState(dui::CControlUI* row) {
        dui::CContainerUI* transfer = RowTransferPart(row);
        return transfer && transfer->GetItemAt(2) ? std::wstring(transfer->GetItemAt(2)->GetText()) : L"";
    }
    CKvPlayBack* page = nullptr;
};

}  // namespace

TEST_F(PlaybackPageTest, OperatorFindsPlaysDownloadsWithResumeAndFetchesPictures) {
    ClickVehicle(L"Bus-101");
    SetPicker(L"playback_detimebegin", kDay);
    SetPicker(L"playback_detimeend", kDay + 86399);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btsearch"));
    const auto expected = sim::device::FindRecordings("10001", 4, 15, 16, kDay, kDay + 86399, 5000);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Timeline().GetRowCount() == 4 && !Timeline().Segments(0).empty(); },
                                     15000));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !page->IsSearching(); }, 15000));
    // Every found recording is a segment of its channel's row, clipped to the day.
    std::size_t segments = 0;
    for (int row = 0; row < 4; ++row) segments += Timeline().Segments(row).size();
    EXPECT_EQ(segments, expected.size());
    EXPECT_EQ(page->FoundFiles(L"10001").size(), expected.size());
    EXPECT_EQ(Timeline().GetLabelPrefix(), L"Bus-101");

    // The export: one row per recording, those without a seamless neighbour in red with a note.
    const fs::path xls = folder / "found.xls";
    {
        testsupport::BoxAnswerer boxes;
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(xls.string()));
        ASSERT_TRUE(dui::test::Click(pm(), L"playback_btoutput"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !boxes.texts.empty(); }, 5000));
        EXPECT_EQ(boxes.texts.front(), GetLangText(L"PlayBackFrm_savexlsok"));
    }
    const std::string book = Bytes(xls);
    office::Workbook wb;
    ASSERT_TRUE(wb.LoadFromBytes(reinterpret_cast<const std::uint8_t*>(book.data()), book.size(), nullptr));
    const office::Sheet& sheet = wb.GetSheet(0);
    EXPECT_EQ(sheet.Name(), L"Recordings");
    ASSERT_EQ(sheet.RowCount(), expected.size() + 1);
    EXPECT_EQ(sheet.Find(0, 0)->Display(), L"Channel");
    std::vector<RecordFileInfo> marked = page->FoundFiles(L"10001");
    MarkGaps(marked);
    int red = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const office::Cell* note = sheet.Find(static_cast<std::uint32_t>(i + 1), 7);
        const bool isRed = wb.GetFont(sheet.Find(static_cast<std::uint32_t>(i + 1), 0)->font).color == 255;
        EXPECT_EQ(isRed, marked[i].mark == 1) << i;
        EXPECT_EQ(note && note->Display() == L"Not continuous", marked[i].mark == 1) << i;
        red += isRed;
    }
    EXPECT_GT(red, 0);  // the recorder's day has gaps

    // Device playback from the first recording of channel 1, paused and stopped.
    const sim::device::RecordingFile first = expected.front();
    Timeline().SetStartCursorTime(std::max<std::int32_t>(first.start, kDay), true);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btplay"));
    CDravlink* control = page->Control();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(page->GetPlayerWnd()->GetPaneState(0).playSource, 3);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btpause"));
    EXPECT_EQ(std::wstring(page->GetControlBar()->PauseButton()->GetToolTip()), L"Play");
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btstop"));
    EXPECT_EQ(page->GetPlayerWnd()->GetPaneState(0).playSource, 0);

    // The download tab: range mode, channel 1 marked; the recorder stalls halfway.
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_optdownload"));
    ASSERT_EQ(Timeline().GetMode(), 1);
    ASSERT_TRUE(page->GetTimeline()->IsBoxChecked(0));
    Timeline().SetStartCursorTime(first.start + 60, false);
    Timeline().SetEndCursorTime(first.start + 120, true);
    sim::device::Faults stall;
    stall.stallDuring["10001"] = "download";
    sim.SetFaults(stall);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdownload"));
    dui::CListUI* list = page->GetDownloadList();
    ASSERT_EQ(list->GetCount(), 1);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdownload"));  // the same range again queues nothing
    ASSERT_EQ(list->GetCount(), 1);
    dui::CControlUI* row = list->GetItemAt(0);
    auto* bar = dynamic_cast<dui::CProgressUI*>(RowTransferPart(row)->GetItemAt(1));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return bar->GetValue() >= 50; }, 30000));
    // The row carries its local file: the download folder, the vehicle and the range's name.
    const std::wstring localPath(RowOperationPart(row)->GetItemAt(2)->GetUserData());
    EXPECT_NE(localPath.find(L"Bus-101_20261102_"), std::wstring::npos);
    const fs::path local = fs::path(win::MapPath(localPath));
    ASSERT_TRUE(fs::exists(local)) << local;
    EXPECT_TRUE(page->IsDeviceDownloading(L"10001"));

    // The operator deletes the stalled row: the vehicle is free again.
    auto* box = dynamic_cast<dui::COptionUI*>(static_cast<dui::CContainerUI*>(
        static_cast<dui::CContainerUI*>(row)->GetItemAt(0))->GetItemAt(0));
    box->Selected(true);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdeletefile"));
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(page->IsDeviceDownloading(L"10001"));
    const auto partial = fs::file_size(local);
    ASSERT_GT(partial, 0u);

    // Queued again while the recorder still stalls: the transfer resumes
    // from the partial file and the recorder sends nothing more. Deleted
    // then, the running row frees the vehicle and keeps the partial file.
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdownload"));
    ASSERT_EQ(list->GetCount(), 1);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return page->IsDeviceDownloading(L"10001"); }, 15000));
    EXPECT_EQ(fs::file_size(local), partial);
    row = list->GetItemAt(0);
    box = dynamic_cast<dui::COptionUI*>(static_cast<dui::CContainerUI*>(
        static_cast<dui::CContainerUI*>(row)->GetItemAt(0))->GetItemAt(0));
    box->Selected(true);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdeletefile"));
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(page->IsDeviceDownloading(L"10001"));
    EXPECT_EQ(page->QueuedTaskCount(), 0u);
    EXPECT_EQ(fs::file_size(local), partial);

    // Downloaded again, it resumes from the partial file and ends whole.
    sim.SetFaults({});
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdownload"));
    ASSERT_EQ(list->GetCount(), 1);
    row = list->GetItemAt(0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return page->FinishedCount() == 1; }, 30000));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return RowState(row).rfind(L"Downloaded", 0) == 0; }, 5000)) << RowState(row);
    // The same range fetched whole in one go gives the same bytes.
    const std::wstring copy = win::Utf8ToWide((folder / "copy.ifv").string());
    const RecordFileInfo task = page->FoundFiles(L"10001").front();
    ASSERT_EQ(task.fileName, win::Utf8ToWide(first.name));
    std::int32_t from = Timeline().GetStartCursorTime(), to = Timeline().GetEndCursorTime();
    ASSERT_EQ(control->DownloadRecordFile(L"10001", task.fileName, 0, from - task.start, to - task.start, 0, copy), 0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return fs::exists(folder / "copy.ifv") &&
                                                  fs::file_size(folder / "copy.ifv") == fs::file_size(local); }, 30000));
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Bytes(local), Bytes(folder / "copy.ifv"));

    // The row's play button plays the download on the video tab.
    dui::CControlUI* play = RowOperationPart(row)->GetItemAt(2);
    ASSERT_TRUE(play->IsVisible());
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::Click(pm(), L"play"));
    EXPECT_EQ(page->GetPlayerWnd()->GetPaneState(0).playSource, 2);
    EXPECT_EQ(page->GetPlaybackMode(), 2);
    // Speed steps with their tips.
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btnext"));
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btnext"));
    EXPECT_EQ(std::wstring(page->GetControlBar()->FasterButton()->GetToolTip()), L"4x");
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btlast"));
    EXPECT_EQ(page->FastStep(), 1);
    EXPECT_EQ(std::wstring(page->GetControlBar()->SlowerButton()->GetToolTip()), L"1/2x");
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btstop"));

    // Pictures of the day: searched, one checked and downloaded.
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_picdownload"));
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_pic_btsearch"));
    CPlayBackLoadPic* pictures = page->GetPicturePage();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !pictures->IsSearching() && pictures->GetList()->GetCount() > 0; },
                                     15000));
    const int count = pictures->GetList()->GetCount();
    EXPECT_EQ(count, static_cast<int>(sim::device::FindRecordings("10001", 4, 255, 0x8000, kDay, kDay + 86399, 5000).size()));
    pictures->OnClickOneItem(1);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_pic_btdownload"));
    const std::wstring picPath = pictures->BuildLocalPicturePath(L"10001", pictures->GetRowItemText(1, 1));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return fs::exists(win::MapPath(picPath)) && pictures->CurrentIndex() == 1; },
                                     15000));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return pictures->GetRowItemText(1, 6) == L"Downloaded"; }, 15000));
    const std::string jpeg = Bytes(win::MapPath(picPath));
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
}
