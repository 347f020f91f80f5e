// The playback page in Norvane's main window against the simulated platform:
// an operator finds a vehicle's recordings on the timeline, plays them,
// downloads a range (resuming after the recorder stalled), plays the download
// and finds and downloads pictures; clicks go through the UI layer's input.
// The video window draws into an image (a test render back end), so the
// recording's pictures are checked where the operator sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "LivePicture.h"
#include "Recordings.h"
#include "Texts.h"
#include "control/Dravlink.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/PaneLayout.h"
#include "dravlink/PaneWindow.h"
#include "dui/SystemDialogs.h"
#include "mainwnd/MainFrmDlg.h"
#include "media/SoundOut.h"
#include "media/files/avilib.h"
#include "media/ifv/custommp4.h"
#include "office/Workbook.h"
#include "playback/DownloadResume.h"
#include "playback/KvPlayBack.h"
#include "playback/MenuWnd1.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackLoadFile.h"
#include "playback/PlayBackLoadPic.h"
#include "playback/PlayBackWnd.h"
#include "playback/PlaybackSettings.h"
#include "tests/mainwnd/MainFrmFixture.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/ImageBackend.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/ScriptedPlatform.h"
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
        // A capture sink in place of the speaker.
        media::SetSoundSinkFactory([c = sound] { return std::make_unique<media::CaptureSoundSink>(c); });
        MainFrmTest::SetUp();
        LoginAndShow(L"admin", L"admin123", PlatformPort());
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
    // The platform the operator logs in to: 0 the simulated one.
    virtual int PlatformPort() { return 0; }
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
        media::SetSoundSinkFactory({});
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
    // Bus-101 chosen in the tree, the pickers on the whole day.
    void ShowDay() {
        ClickVehicle(L"Bus-101");
        SetPicker(L"playback_detimebegin", kDay);
        SetPicker(L"playback_detimeend", kDay + 86399);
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
    // Pixels of pane 0's picture in the band colour of the device's first camera.
    static int CameraInk(const testsupport::ImageBackend& video, CDravlink& control, const std::string& device) {
        cairo_surface_t* image = video.Image();
        if (!image) return 0;
        RECT client{};
        win::GetClientRect(control.GetSafeHwnd(), &client);
        const RECT pane = dravlink::PictureRect(dravlink::PaneRects(control.GetWndNum(), client).at(0));
        const sim::device::Rgb band = sim::device::LiveMarkerColour(device, 0);
        cairo_surface_flush(image);
        const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        int ink = 0;
        for (int y = std::max<int>(0, pane.top); y < std::min<int>(h, pane.bottom); ++y)
            for (int x = std::max<int>(0, pane.left); x < std::min<int>(w, pane.right); ++x) {
                const unsigned c = video.Pixel(x, y);
                ink += std::abs(static_cast<int>(c >> 16 & 255) - band.r) < 40 &&
                       std::abs(static_cast<int>(c >> 8 & 255) - band.g) < 40 &&
                       std::abs(static_cast<int>(c & 255) - band.b) < 40;
            }
        return ink;
    }
    // On the download tab, the range from a minute to two minutes into the
    // recording that starts at `start` (channel 1) queued while the recorder
    // stalls halfway; its row once half of it arrived, or null.
    dui::CControlUI* DownloadStalledRange(std::int32_t start) {
        if (!dui::test::Click(pm(), L"playback_optdownload")) return nullptr;
        Timeline().SetStartCursorTime(start + 60, false);
        Timeline().SetEndCursorTime(start + 120, true);
        sim::device::Faults stall;
        stall.stallDuring["10001"] = "download";
        sim.SetFaults(stall);
        dui::CListUI* list = page->GetDownloadList();
        if (!dui::test::Click(pm(), L"playback_btdownload") || list->GetCount() != 1) return nullptr;
        dui::CControlUI* row = list->GetItemAt(0);
        auto* bar = dynamic_cast<dui::CProgressUI*>(RowTransferPart(row)->GetItemAt(1));
        return dui::test::PumpUntil([&] { return bar->GetValue() >= 50; }, 60000) ? row : nullptr;
    }
    // The download row's check box.
    static dui::COptionUI* RowBox(dui::CControlUI* row) {
        return dynamic_cast<dui::COptionUI*>(
            static_cast<dui::CContainerUI*>(static_cast<dui::CContainerUI*>(row)->GetItemAt(0))->GetItemAt(0));
    }
    std::size_t Heard() {
        std::lock_guard<std::mutex> lock(sound->mutex);
        return sound->blocks.size();
    }
    CKvPlayBack* page = nullptr;
    std::shared_ptr<media::SoundCapture> sound = std::make_shared<media::SoundCapture>();
};

}  // namespace

TEST_F(PlaybackPageTest, OperatorFindsPlaysDownloadsWithResumeAndFetchesPictures) {
    ShowDay();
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

    // Device playback from the first recording of channel 1: the recording's
    // pictures show in the video window (its camera's band in the pane) and
    // its sound is heard; then paused and stopped.
    const sim::device::RecordingFile first = expected.front();
    Timeline().SetStartCursorTime(std::max<std::int32_t>(first.start, kDay), true);
    CDravlink* control = page->Control();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->GetSafeHwnd());
    testsupport::ImageBackend video(control->GetSafeHwnd());
    dui::SetRenderBackend(&video);
    struct Restore {
        ~Restore() { dui::SetRenderBackend(nullptr); }
    } restore;
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btplay"));
    EXPECT_EQ(page->GetPlayerWnd()->GetPaneState(0).playSource, 3);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return CameraInk(video, *control, "10001") > 1000; }, 20000))
        << "the video window shows no picture of the recording";
    EXPECT_GT(control->GetControl().PaneStats(0).decoded, 0u);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Heard() > 0; }, 10000));
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btpause"));
    EXPECT_EQ(std::wstring(page->GetControlBar()->PauseButton()->GetToolTip()), L"Play");
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btstop"));
    EXPECT_EQ(page->GetPlayerWnd()->GetPaneState(0).playSource, 0);

    // The download tab: range mode, channel 1 marked; the recorder stalls halfway.
    dui::CControlUI* row = DownloadStalledRange(first.start);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(Timeline().GetMode(), 1);
    ASSERT_TRUE(page->GetTimeline()->IsBoxChecked(0));
    dui::CListUI* list = page->GetDownloadList();
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdownload"));  // the same range again queues nothing
    ASSERT_EQ(list->GetCount(), 1);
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
    // Columns wider than the list scroll under a bar of the horizontal skin.
    EXPECT_NE(std::wstring(pictures->GetList()->GetHorizontalScrollBar()->GetImage(L"thumbnormalimage")).find(L"scroll_h.png"),
              std::wstring::npos);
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

namespace {

// The page's picture tab, searched for the day.
CPlayBackLoadPic* SearchPictures(dui::CPaintManagerUI& pm, CKvPlayBack* page) {
    CPlayBackLoadPic* pictures = page->GetPicturePage();
    EXPECT_TRUE(dui::test::Click(pm, L"playback_pic_btsearch"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return !pictures->IsSearching() && pictures->GetList()->GetCount() > 0; },
                                     15000));
    return pictures;
}

}  // namespace

// A picture whose transfer was cut is not taken for downloaded: a new search
// lists it as not downloaded, and it downloads whole.
TEST_F(PlaybackPageTest, APictureWhoseTransferWasCutIsNotCountedAsDownloaded) {
    ShowDay();
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_picdownload"));
    CPlayBackLoadPic* pictures = SearchPictures(pm(), page);
    const std::wstring name = pictures->GetRowItemText(1, 1);
    const std::wstring local = pictures->BuildLocalPicturePath(L"10001", name);
    pictures->OnClickOneItem(1);
    sim::device::Faults cut;
    cut.offlineDuring["10001"] = "download";  // the recorder goes away halfway
    sim.SetFaults(cut);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_pic_btdownload"));
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return pictures->GetRowItemText(1, 6) == GetLangText(L"PlayBackFrm_Lhtxdownerr"); }, 15000));
    EXPECT_FALSE(fs::exists(win::MapPath(local)));
    EXPECT_FALSE(fs::exists(win::MapPath(CPlayBackLoadPic::PartialPicturePath(local))));

    sim.SetFaults({});
    sim.SetOnline("10001", true);
    pictures = SearchPictures(pm(), page);
    ASSERT_EQ(pictures->GetRowItemText(1, 1), name);
    EXPECT_NE(pictures->GetRowItemText(1, 6), GetLangText(L"PlayBackFrm_AlreadyDown"));
    pictures->OnClickOneItem(1);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_pic_btdownload"));
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return pictures->GetRowItemText(1, 6) == GetLangText(L"PlayBackFrm_Lhtxdownok"); }, 15000));
    const std::string jpeg = Bytes(win::MapPath(local));
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_FALSE(fs::exists(win::MapPath(CPlayBackLoadPic::PartialPicturePath(local))));
}

// Every picture row downloads its own channel's picture: the channel it is
// listed with, from its own channel's folder, to a file of its own even when
// other channels took a picture at the same moment.
TEST_F(PlaybackPageTest, APictureDownloadsAsTheChannelItIsListedWith) {
    ShowDay();
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_picdownload"));
    CPlayBackLoadPic* pictures = SearchPictures(pm(), page);
    const auto listed = sim::device::FindRecordings("10001", 4, 255, 0x8000, kDay, kDay + 86399, 5000);
    ASSERT_EQ(pictures->GetList()->GetCount(), static_cast<int>(listed.size()));
    ASSERT_GT(listed.back().channel, 1);
    // The first channel-1 picture whose moment another channel shares.
    int row = -1, twin = -1;
    for (std::size_t i = 0; i < listed.size() && row < 0; ++i)
        for (std::size_t j = 0; j < listed.size() && listed[i].channel == 1; ++j)
            if (listed[j].channel != 1 && listed[j].start == listed[i].start) {
                row = static_cast<int>(i);
                twin = static_cast<int>(j);
                break;
            }
    ASSERT_GE(row, 0);
    EXPECT_EQ(pictures->GetRowItemText(row, 2), L"AV01");
    wchar_t twinChannel[8];
    std::swprintf(twinChannel, 8, L"AV%02d", listed[twin].channel);
    EXPECT_EQ(pictures->GetRowItemText(twin, 2), twinChannel);
    const std::wstring local = pictures->BuildLocalPicturePath(L"10001", pictures->GetRowItemText(row, 1));
    EXPECT_NE(local, pictures->BuildLocalPicturePath(L"10001", pictures->GetRowItemText(twin, 1)));

    pictures->OnClickOneItem(row);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_pic_btdownload"));
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return pictures->GetRowItemText(row, 6) == GetLangText(L"PlayBackFrm_Lhtxdownok"); }, 15000));
    EXPECT_EQ(Bytes(win::MapPath(local)),
              sim::device::MakeRecordingBytes("10001", "Bus-101", listed[row], 0, 0, 4, 352, 288));
    EXPECT_NE(pictures->GetRowItemText(twin, 6), GetLangText(L"PlayBackFrm_Lhtxdownok"));
}

// The download list's right-click menu acts on the row it was opened for: a
// transfer that stalled is started again and ends whole; a finished row's
// recording plays, with its sound.
TEST_F(PlaybackPageTest, TheDownloadRowMenuRestartsAStalledTransferAndPlaysTheFinishedOne) {
    ShowDay();
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btsearch"));
    // Found, and on the timeline (which puts its cursors round what it shows).
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !page->IsSearching() && !page->FoundFiles(L"10001").empty() &&
                                                  !Timeline().Segments(0).empty(); },
                                     15000));
    dui::CControlUI* row = DownloadStalledRange(page->FoundFiles(L"10001").front().start);
    ASSERT_NE(row, nullptr);
    dui::CListUI* list = page->GetDownloadList();
    // Half done: the row no longer says it waits; the list has its titles.
    EXPECT_NE(RowState(row), GetLangText(L"PlayBackFrm_Lhtxdownwait"));
    for (const wchar_t* column : {L"playback_listitemfilename", L"playback_listitemchn", L"playback_listitemprogress"})
        EXPECT_FALSE(pm().FindControl(column)->GetText().IsEmpty()) << win::WideToUtf8(column);

    // A right click on the row opens its menu.
    auto openMenu = [&]() -> CMenuWnd1* {
        dui::test::PumpPending();
        const RECT rc = row->GetPos();
        EXPECT_TRUE(dui::test::RightClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
        dui::test::PumpPending();
        HWND h = FindOwnWindowWhere(L"MenuWnd", [](HWND w) { return win::IsWindowVisible(w); });
        auto* menu = h ? WindowObject<CMenuWnd1>(h) : nullptr;
        EXPECT_NE(menu, nullptr) << "no menu";
        return menu;
    };
    auto enabled = [](CMenuWnd1* menu, const wchar_t* item) { return menu->m_pm.FindControl(item)->IsEnabled(); };
    CMenuWnd1* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMode(), CMenuWnd1::kModeOther);
    EXPECT_EQ(std::wstring(menu->m_pm.FindControl(L"PlayBackFrm_MenuDeleteLabel")->GetText()), L"Delete");
    EXPECT_TRUE(enabled(menu, L"PlayBackFrm_MenuDelete"));
    EXPECT_TRUE(enabled(menu, L"PlayBackFrm_BtnReDownlaod"));
    EXPECT_FALSE(enabled(menu, L"PlayBackFrm_BtPlay"));
    sim.SetFaults({});
    ASSERT_TRUE(dui::test::Click(menu->m_pm, L"PlayBackFrm_BtnReDownlaod"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return page->FinishedCount() == 1; }, 30000));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return RowState(row).rfind(L"Downloaded", 0) == 0; }, 5000));
    EXPECT_EQ(list->GetCount(), 1);

    // The recording holds its channel's sound.
    const std::wstring localPath(RowOperationPart(row)->GetItemAt(2)->GetUserData());
    custommp4_t* file = custommp4_open(win::MapPath(localPath).c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(custommp4_audio_codec(file), custommp4_fourcc("G726"));
    EXPECT_GE(custommp4_audio_frame_count(file), 60u * 25u - 1u);
    custommp4_destroy(file);

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMode(), CMenuWnd1::kModeFinished);
    EXPECT_TRUE(enabled(menu, L"PlayBackFrm_BtPlay"));
    EXPECT_FALSE(enabled(menu, L"PlayBackFrm_BtnReDownlaod"));
    const std::size_t heard = Heard();
    ASSERT_TRUE(dui::test::Click(menu->m_pm, L"PlayBackFrm_BtPlay"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return page->GetPlayerWnd()->GetPaneState(0).playSource == 2; }, 5000));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Heard() > heard; }, 10000)) << "the local recording is not heard";
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_btstop"));
}

namespace {

// A recorder whose transfers the test scripts: what each download sends (its
// bytes from the asked resume offset on, the total it announces, where it
// falls silent), and the resume offsets the downloads asked for.
class ScriptedRecorder {
public:
    struct Transfer {
        std::string bytes;
        std::int32_t total = -1;                       // announced; -1 the size of `bytes`
        std::size_t silentAfter = std::string::npos;  // bytes sent before it falls silent
    };
    void SetRecording(std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        recording_ = std::move(text);
    }
    void Queue(Transfer t) {
        std::lock_guard<std::mutex> lock(mutex_);
        transfers_.push_back(std::move(t));
    }
    std::vector<std::int32_t> Resumes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return resumes_;
    }
    bool OnRequest(dravlink::net::Socket& s, const dravlink::proto::Frame& f) {
        using dravlink::proto::Field;
        using testsupport::ScriptedPlatform;
        if (f.code == dravlink::disp::SearchRecordFiles) {
            std::lock_guard<std::mutex> lock(mutex_);
            s.SendFrame(ScriptedPlatform::Answer(f.id, {Field::Of(recording_)}));
            return true;
        }
        if (f.code == dravlink::disp::EndFileSession) {
            s.SendFrame(ScriptedPlatform::Answer(f.id, {}));
            return true;
        }
        if (f.code != dravlink::disp::DownloadRecordFile) return false;
        Transfer t;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            resumes_.push_back(f.Int(5));
            if (transfers_.empty()) {
                s.SendFrame(ScriptedPlatform::Answer(f.id, {Field::Of(-1)}, dravlink::proto::kFailed));
                return true;
            }
            t = std::move(transfers_.front());
            transfers_.pop_front();
        }
        s.SendFrame(ScriptedPlatform::Answer(f.id, {}));
        const std::string device = f.Text(0);
        const auto id = static_cast<std::int32_t>(f.id);
        const std::int32_t total = t.total < 0 ? static_cast<std::int32_t>(t.bytes.size()) : t.total;
        const std::size_t stop = std::min(t.bytes.size(), t.silentAfter);
        for (std::size_t at = static_cast<std::size_t>(std::max(0, f.Int(5))); at < stop; at += 65536) {
            const std::size_t n = std::min<std::size_t>(65536, stop - at);
            s.SendFrame(ScriptedPlatform::Event(dravlink::proto::kEvFileChunk,
                                                {Field::Of(device), Field::Of(id), Field::Of(static_cast<std::int32_t>(at)),
                                                 Field::Of(t.bytes.substr(at, n)), Field::Of(total)}));
        }
        if (stop == t.bytes.size())
            s.SendFrame(ScriptedPlatform::Event(dravlink::proto::kEvFileEnd,
                                                {Field::Of(device), Field::Of(id), Field::Of(0), Field::Of(total)}));
        return true;
    }

private:
    std::mutex mutex_;
    std::string recording_;
    std::deque<Transfer> transfers_;
    std::vector<std::int32_t> resumes_;
};

// Bytes of one kind, distinct per `seed`.
std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 97) % 251);
    return bytes;
}

// The playback page on a platform whose recorder (Bus-101, a short-connection
// device) the test scripts.
class PlaybackScriptedRecorderTest : public PlaybackPageTest {
protected:
    static constexpr std::uint32_t kStart = kDay + 6 * 3600;  // the recording: channel 1, 06:00 to 06:30
    PlaybackScriptedRecorderTest() : platform_(Script()) {}
    int PlatformPort() override { return platform_.Port(); }
    testsupport::ScriptedPlatform::Script Script() {
        testsupport::ScriptedPlatform::Script script;
        FleetTexts(Fleet(), script.groups, script.devices);
        script.onRequest = [this](dravlink::net::Socket& s, const dravlink::proto::Frame& f) {
            return recorder_.OnRequest(s, f);
        };
        return script;
    }
    // The recorder lists the recording with `size` announced bytes; the page searches it.
    void SearchRecording(std::int32_t size) {
        recorder_.SetRecording(sim::device::RecordFileText("10001", 1, 1, kStart, kStart + 1800, 0, 0, size, 0,
                                                           "ch01_rec.ifv"));
        ASSERT_TRUE(dui::test::Click(pm(), L"playback_btsearch"));
        ASSERT_TRUE(dui::test::PumpUntil(
            [&] {
                const auto found = page->FoundFiles(L"10001");
                return !page->IsSearching() && found.size() == 1 && found[0].fileSize == size;
            },
            15000));
        // The timeline takes the result on the UI thread and puts its cursors
        // round the recording: a range set before that would be overwritten.
        ASSERT_TRUE(dui::test::PumpUntil(
            [&] { return Timeline().GetRowCount() > 0 && !Timeline().Segments(0).empty(); }, 15000));
    }
    // Queues the range 06:01-06:02 of channel 1; its new row.
    dui::CControlUI* Download() {
        Timeline().SetStartCursorTime(kStart + 60, false);
        Timeline().SetEndCursorTime(kStart + 120, true);
        dui::CListUI* list = page->GetDownloadList();
        const int rows = list->GetCount();
        EXPECT_TRUE(dui::test::Click(pm(), L"playback_btdownload"));
        EXPECT_EQ(list->GetCount(), rows + 1);
        return list->GetItemAt(list->GetCount() - 1);
    }
    int Percent(dui::CControlUI* row) {
        return dynamic_cast<dui::CProgressUI*>(RowTransferPart(row)->GetItemAt(1))->GetValue();
    }
    void Delete(dui::CControlUI* row) {
        RowBox(row)->Selected(true);
        ASSERT_TRUE(dui::test::Click(pm(), L"playback_btdeletefile"));
    }
    bool Done(dui::CControlUI* row) { return RowState(row).rfind(L"Downloaded", 0) == 0; }
    bool Failed(dui::CControlUI* row) {
        return RowState(row) == GetLangText(L"PlayBackFrm_Lhtxdownerr") && RowOperationPart(row)->GetItemAt(4)->IsVisible();
    }
    void ClickRedownload(dui::CControlUI* row) {
        dui::test::PumpPending();
        const RECT rc = RowOperationPart(row)->GetItemAt(4)->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    }
    std::string Local(dui::CControlUI* row) {
        return win::MapPath(std::wstring(RowOperationPart(row)->GetItemAt(2)->GetUserData()));
    }

    ScriptedRecorder recorder_;
    testsupport::ScriptedPlatform platform_;
};

}  // namespace

// A resume never splices two recordings: a partial file resumes only when the
// note beside it names the same part of the same recording with the size the
// search announces; a transfer whose total changes from the one announced
// fails, and its next attempt starts again from zero.
TEST_F(PlaybackScriptedRecorderTest, AResumedDownloadNeverSplicesTwoRecordings) {
    ShowDay();
    SearchRecording(28800000);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_optdownload"));

    // The first half of one recording, then silence; the operator deletes the row.
    recorder_.Queue({Pattern(200000, 1), -1, 100000});
    dui::CControlUI* row = Download();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Percent(row) >= 50; }, 15000));
    const std::string local = Local(row);
    Delete(row);
    ASSERT_EQ(fs::file_size(local), 100000u);

    // The recorder changed the recording (its announced size is another): the
    // download starts again from zero and holds the new recording only.
    SearchRecording(28800001);
    const std::string other = Pattern(200000, 2);
    recorder_.Queue({other});
    row = Download();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Done(row); }, 15000)) << win::WideToUtf8(RowState(row));
    EXPECT_EQ(recorder_.Resumes().size(), 2u);
    EXPECT_EQ(recorder_.Resumes().back(), 0);
    EXPECT_EQ(Local(row), local);
    EXPECT_EQ(Bytes(local).size(), other.size()) << win::WideToUtf8(RowState(row));
    EXPECT_EQ(Bytes(local), other);
    EXPECT_FALSE(fs::exists(win::MapPath(ResumeNotePath(win::Utf8ToWide(local)))));

    // The same recording, cut halfway, resumed, but the recorder's total grows
    // past the one it announced: a failure, not a finished file.
    const std::string third = Pattern(200000, 3);
    recorder_.Queue({third, -1, 100000});
    row = Download();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Percent(row) >= 50; }, 15000));
    Delete(row);
    recorder_.Queue({Pattern(250000, 4)});
    row = Download();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Failed(row); }, 15000)) << win::WideToUtf8(RowState(row));
    EXPECT_EQ(recorder_.Resumes().back(), 100000);
    EXPECT_EQ(page->FinishedCount(), 1u);  // the earlier row only
    // Downloaded again, it starts from zero.
    const std::string whole = Pattern(250000, 4);
    recorder_.Queue({whole});
    ClickRedownload(row);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Done(row); }, 15000)) << win::WideToUtf8(RowState(row));
    EXPECT_EQ(recorder_.Resumes().back(), 0);
    EXPECT_EQ(Bytes(local), whole);
}

// An .avi download is the record stream rewritten when whole: one that cannot
// be rewritten fails and can be downloaded again; a download of a range whose
// .avi exists starts from zero, never from the converted file's size.
TEST_F(PlaybackScriptedRecorderTest, AnAviDownloadResumesOnlyFromItsRawPartAndAFailedRewriteCanBeRedone) {
    ShowDay();
    SearchRecording(28800000);
    ASSERT_TRUE(dui::test::Click(pm(), L"playback_optdownload"));
    ASSERT_TRUE(page->GetLoadFilePage()->TypeCombo()->SelectItem(1));

    recorder_.Queue({Pattern(5000, 5)});  // no record stream
    dui::CControlUI* row = Download();
    const std::string local = Local(row);
    ASSERT_EQ(local.substr(local.size() - 4), ".avi");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Failed(row); }, 15000)) << win::WideToUtf8(RowState(row));
    EXPECT_FALSE(fs::exists(local));

    sim::device::RecordingFile part;
    part.channel = 1;
    part.type = 1;
    part.start = kStart;
    part.end = kStart + 1800;
    part.name = "ch01_rec.ifv";
    const std::string stream =
        sim::device::MakeRecordingBytes("10001", "Bus-101", part, kStart + 60, kStart + 70, 4, 352, 288);
    ASSERT_FALSE(stream.empty());
    recorder_.Queue({stream});
    ClickRedownload(row);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Done(row); }, 15000)) << win::WideToUtf8(RowState(row));
    EXPECT_EQ(recorder_.Resumes().back(), 0);
    AviReader* avi = avi_open_for_reading(local.c_str(), 1);
    ASSERT_NE(avi, nullptr);
    EXPECT_EQ(avi_get_frame_count(avi), 40);
    avi_release(avi);

    // The same range again: the finished .avi is no partial download.
    recorder_.Queue({stream});
    row = Download();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Done(row); }, 15000)) << win::WideToUtf8(RowState(row));
    EXPECT_EQ(recorder_.Resumes().back(), 0);
    avi = avi_open_for_reading(local.c_str(), 1);
    ASSERT_NE(avi, nullptr);
    EXPECT_EQ(avi_get_frame_count(avi), 40);
    avi_release(avi);
}
