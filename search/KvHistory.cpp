/*
 * Runs the history track page: a queried or loaded track is drawn on the map and replayed into the
 * point list, the speed chart and the slider. A click on play passes through Notify, which stores
 * the query in members; Fetch reads the rows page by page on the worker and hands them to
 * ReplayTrack. ImportTrackFile instead fills TrackRows on the UI thread, and ReplayLoaded plays a
 * copy of it. Each replay carries a generation number, which the worker checks before it changes
 * TrackRows or adds a point, so a newer replay can take over. InitWindow has to come first, as it
 * binds the controls and starts the worker.
 */
#include "search/KvHistory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "dui/SystemDialogs.h"
#include "dui/UITreeList.h"
#include "quillet/Quillet.h"
#include "search/HistoryTrack.h"
#include "search/TrackFetch.h"
#include "search/TrackPageControls.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "shell/ui/MessageDialog.h"
#include "shell/web/WkeWebkit.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

// std::bit_cast compiles only between types of equal size, so the page needs a target whose LPARAM
// has 8 bytes.
static_assert(sizeof(LPARAM) == sizeof(double), "a speed point travels in lParam");

namespace {
constexpr wchar_t kTrackFilter[] = L"gps File (*.gps)|*.gps|";
}

// The pointer is the one InitWindow gives to Start. It has to be a CKvHistory pointer there, since
// a cast back from void* does not adjust for a base class.
void CHistoryThread::Run(void* user) { static_cast<CKvHistory*>(user)->WorkerPass(); }

// The page's control factory: the map view and the tab layout.
class CKvHistory::Factory : public dui::IDialogBuilderCallback {
public:
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override { return CreateTrackPageControl(pstrClass); }
};

CKvHistory::CKvHistory(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, win::Clock* clock)
    : CTrackPage(clock), m_pPM(pm), m_hParent(parent) {
    m_settings = LocalSettingsRecord{};
    // The factory lives on the stack because it is needed only while Create builds the controls.
    Factory factory;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(skinFile, nullptr, &factory);
}

// The worker has to be stopped in the destructor's body: m_thread is declared before the list, the
// chart and TrackRows, so its own destructor would run only after those were gone.
CKvHistory::~CKvHistory() { StopWorker(); }

void CKvHistory::StopWorker() {
    // Abandoning comes before the join, so that the join does not have to wait for the rest of a
    // track to play.
    AbandonReplay();
    m_thread.Stop();
}

dui::CControlUI* CKvHistory::Find(LPCTSTR name) const { return dui::FindByName(m_pRoot, name); }

void CKvHistory::SetVisible(LPCTSTR name, bool visible) const {
    if (dui::CControlUI* c = Find(name)) c->SetVisible(visible);
}

void CKvHistory::InitWindow(IPageHost* pMainFrm) {
    m_pMainFrm = pMainFrm;
    if (!m_pPM || !m_pRoot) return;
    // The task queue has to exist before the worker starts, because Fetch and ReplayTrack post
    // their control changes to it.
    m_tasks.Create(m_hParent);
    if (dui::CControlUI* title = Find(L"History_StTitle")) title->SetText(GetLangText(L"History_StTitle").c_str());
    InitTrackControls(m_pRoot, m_replay);
    m_pMap = static_cast<kvweb::CWkeWebkitUI*>(Find(L"histroymap"));
    m_thread.Start(this);

    auto* tabs = static_cast<dui::CTabLayoutUI*>(Find(L"HistroyFrm_TabLayout"));
    m_pGpsList = std::make_unique<CHistroyFrmGPS>(L"HistroyFrm_GPS.xml", m_hParent, WM_HISTORY_GPS_ROW);
    if (m_pGpsList->BuildPage()) {
        m_pGpsList->InitList();
        // Ownership of the root moves only when the tab layout accepted it; otherwise the list
        // object still deletes it. The list is added before the chart, which gives them tabs 0 and
        // 1.
        if (tabs && tabs->Add(m_pGpsList->GetRoot())) m_pGpsList->RootAdopted();
    }
    m_pSpeedGraph = std::make_unique<CSpeedGraphWnd>(L"SpeedGraphWnd.xml", m_pPM);
    if (m_pSpeedGraph->Create()) {
        m_pSpeedGraph->InitChart();
        if (tabs && tabs->Add(m_pSpeedGraph->GetRoot())) m_pSpeedGraph->RootAdopted();
    }
    if (tabs) tabs->SelectItem(0);
}

void CKvHistory::CopySettings() {
    if (m_pMainFrm) m_settings = m_pMainFrm->NativeConfig();
}

void CKvHistory::LoadMapPage() {
    // Once loaded, the page is not loaded again until ClearMapLoaded resets the flag.
    if (m_bMapLoaded || !m_pMainFrm) return;
    CopySettings();
    const std::wstring page = TrackMapPage(m_settings.MapType, GetLangIndex());
    if (!m_pMap) return;
    m_pMap->LoadUrl(page);
    m_bMapLoaded = true;
    m_bMapInitialised = false;
    // The flag is the setting inverted: CheckConvertgps 0 sends 1, and any other value sends 0.
    // ReplayTrack corrects the positions itself in the second case.
    m_pMap->SetFirstScript(win::Format(L"SetConvertCoorFlag(%d)", m_settings.CheckConvertgps == 0 ? 1 : 0));
    // The main window runs InitMapScript once the page had time to load.
    if (m_pPM && m_pPM->GetPaintWindow()) win::SetTimer(m_pPM->GetPaintWindow(), kMapInitTimer, kMapInitDelayMs, nullptr);
}

void CKvHistory::InitMapScript() {
    // Runs once for each loaded page, however often the timer fires; LoadMapPage clears the
    // initialised flag for the next page.
    if (!m_bMapLoaded || !m_pMap || m_bMapInitialised) return;
    RunMapScriptNow(L"initialize(null,null, 0, 'zh_cn')");
    m_bMapInitialised = true;
}

void CKvHistory::InsertPostedRow(dui::CControlUI* element) {
    if (m_pGpsList) m_pGpsList->InsertPostedRow(element);
    else delete element;
}

// Both arguments are language text ids, not finished texts. It opens a dialog, so the worker calls
// it through m_tasks.
void CKvHistory::Message(LPCTSTR caption, LPCTSTR textId) {
    if (!m_pMainFrm) return;
    kvui::ShowMessageDialog(m_pMainFrm->HostWnd(), GetLangText(caption).c_str(), GetLangText(textId).c_str(), 0,
                            kvui::MB_ICONKIND_EXCLAMATION);
}

bool CKvHistory::CheckTimeRange() {
    const SYSTEMTIME start = PickerTime(Find(L"history_detimestart"));
    const SYSTEMTIME end = PickerTime(Find(L"history_detimeen"));
    if (!TrackRangeValid(start, end)) {
        Message(L"PathConfig_Message_ClueOn", L"History_MessageTime48");
        return false;
    }
    if (m_pSpeedGraph) m_pSpeedGraph->ResetTimeAxis();
    return true;
}

void CKvHistory::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"history_btplayback") {
            if (!m_pMainFrm) return;
            dui::CTreeListUI* tree = m_pMainFrm->GetMainTree();
            const int sel = tree ? tree->GetCurSel() : -1;
            const dui::TreeListNode* node = sel >= 0 ? dui::CTreeListUI::NodeOf(tree->GetItemAt(sel)) : nullptr;
            if (!node) {
                Message(L"PathConfig_Message_ClueOn", L"History_BtSelectEquipment");
                return;
            }
            // The query members below are read by the worker without a lock, so they may change
            // only while no replay is running.
            if (m_replay.Busy.load()) return;
            if (node->kind != dui::TREENODE_VEHICLE) {
                Message(L"PathConfig_Message_ClueOn", L"History_BtSelectEquipment");
                return;
            }
            m_deviceId = node->key;
            m_deviceName = node->text;
            m_start = PickerTime(Find(L"history_detimestart"));
            m_end = PickerTime(Find(L"history_detimeen"));
            if (!CheckTimeRange()) return;
            // The old points and rows are removed before the worker is set going, so the new
            // track's first point lands in an empty list and chart.
            if (m_pSpeedGraph) m_pSpeedGraph->ClearPoints();
            if (m_pGpsList) m_pGpsList->ClearRows();
            ShowPlayButtons(true);
            BeginFetchedReplay();
        } else if (name == L"history_btoutput") {
            SaveTrackFile();
        } else if (name == L"history_btinput") {
            ImportTrackFile();
        }
    }
    // Clicks handled above without an early return come here too. The callback lets the shared
    // replay code empty the list and the chart, which belong to this page.
    HandleReplayControl(msg, [this] {
        if (m_pGpsList) m_pGpsList->ClearRows();
        if (m_pSpeedGraph) m_pSpeedGraph->ClearPoints();
    });
}

// ---- track files (UI thread) ----------------------------------------------------

std::vector<HistoryGPS_t> CKvHistory::TrackRowsCopy() const {
    // A replay works on this copy, so the lock is held for the copying only and not for as long as
    // the track plays.
    std::lock_guard<std::mutex> lock(m_trackLock);
    return TrackRows;
}

void CKvHistory::SaveTrackFile() {
    {
        std::lock_guard<std::mutex> lock(m_trackLock);
        if (TrackRows.empty()) {
            Message(L"History_Message_ClueOn", L"History_NoData");
            return;
        }
    }
    if (!m_pMainFrm) return;
    std::wstring path;
    if (!ChooseTrackFile(m_pMainFrm->HostWnd(), true, kTrackFilter, L"gps", path)) return;
    // WriteTrackFile takes the lock anew, so the file gets the rows held once the path is chosen,
    // including those a running fetch added while the file dialog was open.
    Message(L"History_Message_ClueOn",
            WriteTrackFile(path) == 0 ? L"History_T_OutDataSuccess" : L"History_T_OutDataFailed");
}

int CKvHistory::WriteTrackFile(const std::wstring& path) {
    std::vector<std::wstring> header;
    for (const wchar_t* id : kTrackFileHeaderIds) header.push_back(GetLangText(id));
    std::string bytes;
    {
        // Only the conversion to bytes runs under the lock; the disk is written after its release,
        // so a slow drive does not hold up the worker.
        std::lock_guard<std::mutex> lock(m_trackLock);
        bytes = TrackFileBytes(header, TrackRows);
    }
    return WriteTrackBytes(path, bytes);
}

int CKvHistory::ReadTrackFile(const std::wstring& path) {
    std::vector<HistoryGPS_t> rows;
    const int result = ReadTrackFileRows(path, rows);
    std::lock_guard<std::mutex> lock(m_trackLock);
    // The swap happens whatever the result, so the earlier track is gone after a failed read too.
    // The old rows are freed after the lock is released, as the vector was declared before it.
    TrackRows.swap(rows);
    return result;
}

void CKvHistory::ImportTrackFile() {
    if (!m_pMainFrm) return;
    std::wstring path;
    // A cancelled dialog returns before anything has changed, so a running replay goes on.
    if (!ChooseTrackFile(m_pMainFrm->HostWnd(), false, kTrackFilter, L"gps", path)) return;
    // A replay that runs ends at its next step; the loaded track takes over.
    EndRunningReplay();
    if (ReadTrackFile(path) != 0) {
        ShowPlayButtons(false);
        Message(L"History_Message_ClueOn", L"History_T_OutDataFailed");
        return;
    }
    size_t rows = 0;
    {
        std::lock_guard<std::mutex> lock(m_trackLock);
        rows = TrackRows.size();
    }
    // A single point makes no path to replay. The row stays in TrackRows, but the buttons go back
    // and no replay begins.
    if (rows < 2) {
        ShowPlayButtons(false);
        return;
    }
    BeginLoadedReplay();
    CheckTimeRange();
    if (m_pSpeedGraph) m_pSpeedGraph->ClearPoints();
    if (m_pGpsList) m_pGpsList->ClearRows();
    ShowPlayButtons(true);
}

// ---- the worker -------------------------------------------------------------

void CKvHistory::ReplayLoaded(int generation) { ReplayTrack(TrackRowsCopy(), generation); }

// Queries the stored span on the worker, collects the pages and plays the result. Every way out
// that does not reach ReplayTrack calls ResetReplayControls, and ReplayTrack does so itself; a new
// early return has to do the same or the page stays in its playing state.
void CKvHistory::Fetch(int generation) {
    const long long shift = TrackZoneShiftSeconds();
    // The picker holds local time and the service is asked in UTC: eight hours east the shift is
    // 28800 seconds, so 10:00:00 is queried as 02:00:00.
    const std::string start = TrackQueryTime(m_start, shift);
    const std::string end = TrackQueryTime(m_end, shift);
    if (!TrackRangeValid(m_start, m_end) || !m_pMainFrm) {
        ResetReplayControls(generation);
        return;
    }
    m_tasks.Post([this] { SetVisible(L"histroy_Label_Schedule", true); });
    std::unique_ptr<CQuillet> q(ConnectWebService());
    if (!q) {
        ResetReplayControls(generation);
        return;
    }
    const std::string id = win::WideToCp936(m_deviceId);
    // The count decides the number of calls: 25,000 rows at 10,000 a page take 3 pages, and
    // anything over one page also gets the second connection below.
    const int count = q->GetHistoryGPSDataCount(id.c_str(), start.c_str(), end.c_str());
    // A count too large to page is as good as a failed one.
    const int pages = TrackPageCount(count);
    if (pages == 0) {
        // The connection is closed before the controls are reset and the box is shown, so it is
        // not held while the operator reads the message.
        q.reset();
        // A stop asked for meanwhile (the exit's) wants no box.
        const bool stopped = m_replay.Stop.load() != 0;
        ResetReplayControls(generation);
        if (!stopped) m_tasks.Post([this] { Message(L"History_Message_ClueOn", L"History_Search_NoData"); });
        return;
    }
    m_tasks.Post([this] {
        if (m_pMap) m_pMap->QueueJs(L"initialize(null,null,15, 'zh_cn')", false);
    });
    // Room for the rows the count announces, as far as a track can hold
    // them (a point a second over the longest span): the count is the
    // service's word.
    const std::size_t room = static_cast<std::size_t>(std::min<long long>(count, kMaxTrackSeconds + 1));
    // The worker's own copy beside TrackRows. ReplayTrack reads it without the lock, and it stays
    // intact when a loaded file replaces TrackRows.
    std::vector<HistoryGPS_t> track;
    // The limit is 48 * 3600 + 1 = 172,801 rows, counting both ends of the span. A count of 25,000
    // reserves 25,000 and one of 500,000 reserves 172,801; the vector still grows if more rows
    // arrive.
    track.reserve(room);
    // TrackRows belongs to this fetch only while it is the page's current
    // replay: a loaded track file takes over (and ends the fetch) at once.
    auto current = [this, generation] { return m_replay.IsCurrent(generation) && !m_abandon.load(); };
    {
        std::lock_guard<std::mutex> lock(m_trackLock);
        // The check is made under the lock that ReadTrackFile holds for its swap. Made outside it,
        // a file loaded between the check and the clear would lose its rows.
        if (current()) {
            TrackRows.clear();
            TrackRows.reserve(room);
        }
    }
    // Every point carries the vehicle's name from the tree.
    const std::string name = win::WideToCp936(m_deviceName);
    // A second connection lets the next page come while this one is read.
    std::unique_ptr<CQuillet> second(pages > 1 ? ConnectWebServiceAgain() : nullptr);
    // A stop request (the stop button, or an exit waiting for the page) ends
    // the fetch before the next pages are asked for.
    auto fetching = [&] { return current() && !m_replay.Stop.load(); };
    FetchTrackPages(*q, second.get(), TrackQuery{id, start, end, pages}, fetching,
                    [&](std::vector<HistoryGPS_t>& rows) {
                        std::lock_guard<std::mutex> lock(m_trackLock);
                        // Checked again for each batch, under the same lock as the appending, so
                        // no fetched rows end up behind those of a loaded file.
                        if (!current()) return false;
                        for (HistoryGPS_t& r : rows) {
                            r.busid = name;
                            // The copy has to come before the move on the next line, which leaves
                            // r without dependable contents.
                            TrackRows.push_back(r);
                            track.push_back(std::move(r));
                        }
                        return true;
                    });
    // Both connections are closed here, as the replay that follows can run for a long time and
    // asks the service for nothing.
    q.reset();
    second.reset();
    // A fetch that was stopped halfway is not replayed, though the rows it took are left in
    // TrackRows.
    if (track.empty() || !fetching()) {
        ResetReplayControls(generation);
        return;
    }
    m_tasks.Post([this] { SetVisible(L"histroy_Label_Schedule", false); });
    ReplayTrack(track, generation);
}

// Draws the whole track and then blocks the worker in Run until the replay ends. The step
// functions refer to `track` and to a local row, so both have to live until Run returns; the
// temporary copy passed by ReplayLoaded does, because it lasts for the whole call.
void CKvHistory::ReplayTrack(const std::vector<HistoryGPS_t>& track, int generation) {
    const int n = static_cast<int>(track.size());
    if (n == 0) {
        ResetReplayControls(generation);
        return;
    }
    const bool miles = Miles();
    // Posted tasks run later on the UI thread, so they capture values; a reference to a local
    // could be dead by then.
    m_tasks.Post([this, n] {
        if (auto* progress = static_cast<dui::CSliderUI*>(Find(L"history_gress1"))) {
            progress->SetMinValue(0);
            progress->SetMaxValue(n);
            progress->SetValue(0);
        }
    });
    const std::wstring distance = TrackMileageText(track.front().km, track.back().km, miles);
    m_tasks.Post([this, distance] {
        if (dui::CControlUI* c = Find(L"history_labmiles")) c->SetText(distance.c_str());
    });
    // The order of the scripts matters: the old path is cleared, the new points are handed over,
    // and only then is the path drawn.
    RunMapScript(L"CleanHistoryPath()");

    CopySettings();
    // Read once for the whole replay, so the drawn path and each point's row use the same
    // correction and the marker stays on the line.
    const bool correct = m_settings.CheckConvertgps != 0;
    // The whole track goes to the page in one call; a point's display row
    // is made when the replay reaches it.
    if (!m_abandon.load() && m_replay.IsCurrent(generation)) RunMapScript(TrackPathScript(track, correct));
    RunMapScript(L"DrawHistoryPath()");

    CTrackReplay::Steps steps;
    steps.script = [this](const std::wstring& s) { RunMapScript(s); };
    GpsDisplayInfo row;
    steps.point = [this, &track, &row, miles, correct, generation](int i) {
        if (!m_replay.IsCurrent(generation)) return;
        // The row is reused for each point, so it is emptied first; otherwise a field not filled
        // for this point would keep the previous one's value.
        row = GpsDisplayInfo();
        TrackPointRow(track[static_cast<size_t>(i)], miles, correct, row);
        if (i == 0) m_firstTime = row.timeSeconds;
        // Seconds since the track's first point: with a first time of 1000, a point at 1030 gives
        // 30.0.
        m_replayElapsed = i == 0 ? 0.0 : static_cast<double>(row.timeSeconds - m_firstTime);
        m_replaySpeed = row.chartValue;
        // The elapsed seconds pass through long long because converting a negative double straight
        // to the unsigned WPARAM is undefined, and times in a track may step back. The speed
        // travels as the bits of the double, so 12.5 arrives unrounded; the receiver has to
        // bit_cast it back.
        win::PostMessage(m_hParent, WM_SPEED_GRAPH_POINT, static_cast<WPARAM>(static_cast<long long>(m_replayElapsed)),
                         std::bit_cast<LPARAM>(m_replaySpeed));
        if (m_pGpsList) m_pGpsList->AddRow(row, miles);
    };
    // The marker moves after its point's row was made in the same step.
    steps.show = [&track, &row](int i) { return ShowHistoryPointScript(i, track[static_cast<size_t>(i)], row); };
    steps.progress = [this](int value) {
        m_tasks.Post([this, value] {
            if (auto* progress = static_cast<dui::CSliderUI*>(Find(L"history_gress1"))) progress->SetValue(value);
        });
    };
    // Tested once more because an import or an exit may have come while the scripts above were
    // being handed over.
    if (!m_abandon.load() && m_replay.IsCurrent(generation)) m_replay.Run(n, steps);
    ResetReplayControls(generation);
    // Queued after the controls are reset, and the closing state is read on the UI thread when the
    // task runs, so an exit asked for up to that moment still counts.
    m_tasks.Post([this] {
        // An exit asked for during the replay closes the window now.
        if (m_pMainFrm && m_pMainFrm->IsClosePending()) win::PostMessage(m_pMainFrm->HostWnd(), WM_CLOSE, 0, 0);
    });
}
