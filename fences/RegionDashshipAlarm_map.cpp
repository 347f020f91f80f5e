/*
 * Turns a boat and a time span, or a saved file, into a track replayed on the map, the point list
 * and the chart. A press of the play button copies the request into members on the UI thread, and
 * Fetch on the worker reads those copies, collects the rows page by page and passes them to
 * DrawTrack. An import fills Rows from a file instead, and ReplayLoaded hands a copy of them to
 * the same DrawTrack. The generation number ties a run to the request that began it, so that an
 * overtaken run stops feeding the list and the chart.
 */
#include "fences/RegionDashshipAlarm_map.h"

#include <bit>
#include <memory>

#include "dui/UITreeList.h"
#include "fences/DashshipHistroyFrmGPS.h"
#include "fences/RegionDashAlarmDlg.h"
#include "quillet/Quillet.h"
#include "search/DashshipSpeedGraphWnd.h"
#include "search/HistoryTrack.h"
#include "search/TrackPageControls.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "shell/ui/MessageDialog.h"
#include "shell/web/WkeWebkit.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

// DrawTrack packs the chart value, a double, bit for bit into LPARAM. Where LPARAM has only 4
// bytes the value would not fit, so such a build stops here.
static_assert(sizeof(LPARAM) == sizeof(double), "a chart point travels in lParam");

namespace {
constexpr wchar_t kExportFilter[] = L"gps File (*.gps_dash_ship)|*.gps_dash_ship|";
constexpr wchar_t kImportFilter[] = L"gps_dash_ship File (*.gps_dash_ship)|*.gps_dash_ship|";
constexpr wchar_t kTrackExt[] = L"gps_dash_ship";
}  // namespace

// The pointer arrives as void*, so it must be exactly the RegionDashshipAlarm_map* that InitWindow
// gives to Start.
void CRegionDashshipGetThread::Run(void* user) { static_cast<RegionDashshipAlarm_map*>(user)->WorkerPass(); }

// The page's control factory: the map view and the tab layout.
class RegionDashshipAlarm_map::Factory : public dui::IDialogBuilderCallback {
public:
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override { return CreateTrackPageControl(pstrClass); }
};

// The paint window is read once, here: the owner's paint manager must already have its window, or
// message boxes and chart points go without one.
RegionDashshipAlarm_map::RegionDashshipAlarm_map(RegionDashAlarmDlg* owner, LPCTSTR skinFile,
                                                 dui::CPaintManagerUI* ownerPM, win::Clock* clock)
    : CTrackPage(clock),
      m_pOwner(owner),
      m_skinFile(skinFile ? skinFile : L""),
      m_pOwnerPM(ownerPM),
      m_hPaintWnd(ownerPM ? ownerPM->GetPaintWindow() : nullptr) {
    m_settings = LocalSettingsRecord{};
}

RegionDashshipAlarm_map::~RegionDashshipAlarm_map() {
    // The order matters: the replay is abandoned first so that the worker leaves its loops, then
    // the thread is stopped, and only then do the list and the chart go, because a replay step
    // still uses the list.
    AbandonReplay();
    m_thread.Stop();
    m_pGpsList.reset();
    m_pSpeedGraph.reset();
    // After RootAdopted the layout that took the control tree owns it, and deleting it here would
    // free it twice.
    if (!m_bRootAdopted) delete m_pRoot;
}

bool RegionDashshipAlarm_map::CreatePage() {
    // A second call keeps the tree already built and still answers true.
    if (m_pRoot) return true;
    Factory factory;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &factory);
    return m_pRoot != nullptr;
}

dui::CControlUI* RegionDashshipAlarm_map::Find(LPCTSTR name) const { return dui::FindByName(m_pRoot, name); }

void RegionDashshipAlarm_map::SetVisible(LPCTSTR name, bool visible) const {
    if (dui::CControlUI* c = Find(name)) c->SetVisible(visible);
}

void RegionDashshipAlarm_map::InitWindow() {
    if (!m_pRoot) return;
    // The task queue comes before the worker, which posts its control changes through it.
    m_tasks.Create(m_hPaintWnd);
    InitTrackControls(m_pRoot, m_replay);
    m_thread.Start(this);
    auto* tabs = static_cast<dui::CTabLayoutUI*>(Find(L"HistroyFrm_TabLayout"));
    m_pGpsList = std::make_unique<CDashshipHistroyFrmGPS>(L"RegionDashShipFrm_GPS.xml", m_hPaintWnd);
    if (m_pGpsList->BuildPage()) {
        m_pGpsList->InitList();
        // Ownership of the list's root passes to the tab layout only when Add succeeds; otherwise
        // RootAdopted is not called and the root stays with the page object. The chart below
        // follows the same rule, and the order of the two Add calls decides their tab numbers.
        if (tabs && tabs->Add(m_pGpsList->GetRoot())) m_pGpsList->RootAdopted();
    }
    SetVisible(L"history_labmiles", false);
    SetVisible(L"history_mileage", false);
    m_pSpeedGraph = std::make_unique<CDashshipSpeedGraphWnd>(L"SpeedGraphWnd.xml", m_pOwnerPM);
    if (m_pSpeedGraph->Create()) {
        m_pSpeedGraph->InitChart();
        if (tabs && tabs->Add(m_pSpeedGraph->GetRoot())) m_pSpeedGraph->RootAdopted();
    }
    if (tabs) tabs->SelectItem(0);
    if (dui::CControlUI* c = Find(L"history_optspeedgraph")) c->SetText(GetLangText(L"RegionDashShip_waterGraph").c_str());
    m_pMap = static_cast<kvweb::CWkeWebkitUI*>(Find(L"histroymap"));
}

IPageHost* RegionDashshipAlarm_map::Host() const { return m_pOwner ? m_pOwner->Host() : nullptr; }

void RegionDashshipAlarm_map::LoadMapPage() {
    IPageHost* host = Host();
    // A missing host or map view leaves m_bMapLoaded false, so a later call can still load the
    // page; once loaded, it is not loaded again.
    if (m_bMapLoaded || !host || !m_pMap) return;
    m_settings = host->NativeConfig();
    m_pMap->LoadUrl(TrackMapPage(m_settings.MapType, GetLangIndex()));
    m_bMapLoaded = true;
    // The setting is inverted for the script: CheckConvertgps 0 gives SetConvertCoorFlag(1), any
    // other value gives SetConvertCoorFlag(0).
    const std::wstring flag = win::Format(L"SetConvertCoorFlag(%d)", m_settings.CheckConvertgps == 0 ? 1 : 0);
    m_pMap->SetReadyScript(flag);
    DebugLogW("RegionDashshipAlarm_map::LoadMapPage", L"%s", flag.c_str());
}

void RegionDashshipAlarm_map::AddPostedPoint(dui::CControlUI* element) {
    // The element's ownership comes with the message: the list takes it, and without a list it is
    // deleted here so that it does not leak.
    if (m_pGpsList) m_pGpsList->InsertPostedRow(element);
    else delete element;
}

void RegionDashshipAlarm_map::Message(LPCTSTR caption, LPCTSTR textId) {
    kvui::ShowMessageDialog(m_hPaintWnd, GetLangText(caption).c_str(), GetLangText(textId).c_str(), 0,
                            kvui::MB_ICONKIND_EXCLAMATION);
}

// The worker passes false, which keeps both the message box and the chart's axis out of its
// thread; only the answer matters there.
bool RegionDashshipAlarm_map::CheckTimeSpan(bool withMessage) {
    if (!TrackRangeValid(m_start, m_end)) {
        if (withMessage) Message(L"PathConfig_Message_ClueOn", L"History_MessageTime48");
        return false;
    }
    if (withMessage && m_pSpeedGraph) m_pSpeedGraph->ResetTimeAxis();
    return true;
}

void RegionDashshipAlarm_map::ResetReplay() {
    m_replay.Reset();
    ShowPlayButtons(false);
    SetVisible(L"histroy_Label_Schedule", false);
}

void RegionDashshipAlarm_map::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK && name == L"history_btplayback") {
        if (!Host()) return;
        const int sel = tree ? tree->GetCurSel() : -1;
        const dui::TreeListNode* node = sel >= 0 ? dui::CTreeListUI::NodeOf(tree->GetItemAt(sel)) : nullptr;
        if (!node) return Message(L"PathConfig_Message_ClueOn", L"History_BtSelectEquipment");
        // A press during a run is ignored without a message. The request members are written only
        // after this test, as the worker reads them while it fetches.
        if (m_replay.Busy.load()) return;
        if (node->kind != dui::TREENODE_VEHICLE) return Message(L"PathConfig_Message_ClueOn", L"History_BtSelectEquipment");
        m_deviceId = node->key;
        m_deviceName = node->text;
        m_start = PickerTime(Find(L"history_detimestart"));
        m_end = PickerTime(Find(L"history_detimeen"));
        // A refused span returns before anything is cleared, so the points shown so far stay.
        if (!CheckTimeSpan()) return;
        if (m_pSpeedGraph) m_pSpeedGraph->ClearPoints();
        if (m_pGpsList) m_pGpsList->ClearRows();
        ShowPlayButtons(true);
        BeginFetchedReplay();
    } else if (type == DUI_MSGTYPE_CLICK && name == L"history_btoutput") {
        ExportTrackFile();
    } else if (type == DUI_MSGTYPE_CLICK && name == L"history_btinput") {
        ImportTrackFile();
    } else {
        HandleReplayControl(msg, [this] {
            if (m_pGpsList) m_pGpsList->ClearRows();
            if (m_pSpeedGraph) m_pSpeedGraph->ClearPoints();
        });
    }
}

// ---- track files (UI thread) -------------------------------------------------

std::vector<ZoneAlarmRow> RegionDashshipAlarm_map::RowsCopy() const {
    // Callers get their own copy and can work through it without holding the lock while the worker
    // appends.
    std::lock_guard<std::mutex> lock(m_rowLock);
    return Rows;
}

void RegionDashshipAlarm_map::ExportTrackFile() {
    {
        std::lock_guard<std::mutex> lock(m_rowLock);
        if (Rows.empty()) return Message(L"History_Message_ClueOn", L"History_NoData");
    }
    std::wstring path;
    // The row lock is already released here, so the worker can go on adding rows while the file
    // dialog is open. WriteTrackFile copies the rows afterwards, so the file holds what is there
    // after the choice.
    if (!ChooseTrackFile(m_hPaintWnd, true, kExportFilter, kTrackExt, path) || !Host()) return;
    Message(L"History_Message_ClueOn",
            WriteTrackFile(path) == 0 ? L"History_T_OutDataSuccess" : L"History_T_OutDataFailed");
}

int RegionDashshipAlarm_map::WriteTrackFile(const std::wstring& path) {
    return WriteTrackBytes(path, ZoneTrackFileBytes(RowsCopy()));
}

int RegionDashshipAlarm_map::ReadTrackFile(const std::wstring& path) {
    std::vector<ZoneAlarmRow> rows;
    const int result = ReadZoneTrackFile(path, rows);
    // The file is read into a local vector and the lock is held only for the swap. The swap
    // happens whatever the result, so a failed read replaces the earlier rows too.
    std::lock_guard<std::mutex> lock(m_rowLock);
    Rows.swap(rows);
    return result;
}

void RegionDashshipAlarm_map::ImportTrackFile() {
    std::wstring path;
    if (!ChooseTrackFile(m_hPaintWnd, false, kImportFilter, kTrackExt, path) || !Host()) return;
    // A running replay ends at its next step; the loaded track takes over.
    EndRunningReplay();
    if (ReadTrackFile(path) != 0) {
        ShowPlayButtons(false);
        return Message(L"History_Message_ClueOn", L"History_T_OutDataFailed");
    }
    // A single point makes no path: a file with one row is loaded into Rows but not replayed.
    if (RowsCopy().size() < 2) {
        ShowPlayButtons(false);
        return;
    }
    BeginLoadedReplay();
    CheckTimeSpan();
    if (m_pSpeedGraph) m_pSpeedGraph->ClearPoints();
    if (m_pGpsList) m_pGpsList->ClearRows();
    ShowPlayButtons(true);
}

// ---- the worker --------------------------------------------------------------

void RegionDashshipAlarm_map::Fetch(int generation) {
    // Each way out of Fetch ends in ResetReplayControls, directly or through DrawTrack, so the
    // controls do not stay in their playing state.
    if (!CheckTimeSpan(false) || !Host()) return ResetReplayControls(generation);
    m_tasks.Post([this] { SetVisible(L"histroy_Label_Schedule", true); });
    std::unique_ptr<CQuillet> q(ConnectWebService());
    if (!q) return ResetReplayControls(generation);
    const std::string start = ZoneQueryTime(m_start), end = ZoneQueryTime(m_end);
    const std::string id = win::WideToCp936(m_deviceId);
    const int count = q->GetRegionShipDashDataCount(id.c_str(), start.c_str(), end.c_str());
    if (count <= 0) {
        q.reset();
        ResetReplayControls(generation);
        // A refused count is a failure, not an empty span.
        const wchar_t* text = count < 0 ? L"SearchGPS_MessageConnectWrapper" : L"History_Search_NoData";
        m_tasks.Post([this, text] { Message(L"History_Message_ClueOn", text); });
        return;
    }
    m_tasks.Post([this] {
        if (m_pMap) m_pMap->QueueJs(L"initialize(null,null,15, 'zh_cn')", false);
    });
    {
        std::lock_guard<std::mutex> lock(m_rowLock);
        // Cleared only once the count promises rows: after a refused or empty count the previous
        // track can still be exported.
        Rows.clear();
    }
    // The run draws from this private copy, since an import may swap Rows meanwhile.
    std::vector<ZoneAlarmRow> track;
    bool failed = false;
    const std::string pageSize = std::to_string(kTrackPageRows);
    // Pages are numbered from 1; with 10,000 rows to a page, a count of 25,000 takes pages 1 to 3.
    // Abandoning takes effect between pages, not within a service call.
    for (int page = 1; page <= TrackPageCount(count) && !m_abandon.load(); ++page) {
        std::vector<region_dashship_data> records;
        const int result = q->GetRegionShipDashData(id.c_str(), start.c_str(), end.c_str(),
                                                    std::to_string(page).c_str(), pageSize.c_str(), records);
        // Result -3 is passed over. Any other nonzero result marks the whole fetch as failed, but
        // the remaining pages are still read and the verdict falls after the loop.
        if (result != 0 && result != -3) failed = true;
        // Locked only after the service has answered, so the UI thread does not wait for Rows
        // during the call.
        std::lock_guard<std::mutex> lock(m_rowLock);
        for (const region_dashship_data& r : records) {
            Rows.push_back(MakeZoneAlarmRow(r));
            track.push_back(Rows.back());
        }
    }
    // The connection is given up before the replay, which may run long.
    q.reset();
    if (failed) {
        // A page the service refused: the track would have a gap.
        ResetReplayControls(generation);
        m_tasks.Post([this] { Message(L"History_Message_ClueOn", L"SearchGPS_MessageConnectWrapper"); });
        return;
    }
    if (track.empty()) return ResetReplayControls(generation);
    m_tasks.Post([this] { SetVisible(L"histroy_Label_Schedule", false); });
    DrawTrack(track, generation);
}

void RegionDashshipAlarm_map::DrawTrack(const std::vector<ZoneAlarmRow>& track, int generation) {
    const int n = static_cast<int>(track.size());
    if (n == 0) return ResetReplayControls(generation);
    // Read once, so that a change of unit during the run cannot mix units within one track.
    const bool miles = program::SpeedInMiles;
    m_tasks.Post([this, n] {
        if (auto* progress = static_cast<dui::CSliderUI*>(Find(L"history_gress1"))) {
            progress->SetMinValue(0);
            progress->SetMaxValue(n);
            progress->SetValue(0);
        }
    });
    RunMapScript(L"CleanHistoryPath()");
    std::vector<GpsDisplayInfo> points(track.size());
    // Leaving early keeps the remaining points unfilled; the same two conditions are tested again
    // before Run, so they are not replayed.
    for (int i = 0; i < n && !m_abandon.load() && m_replay.IsCurrent(generation); ++i) {
        GpsDisplayInfo& point = points[static_cast<size_t>(i)];
        FillPointInfo(track[static_cast<size_t>(i)], miles, point);
        RunMapScript(AddHistoryPathDashshipScript(point, track[static_cast<size_t>(i)]));
    }
    RunMapScript(L"DrawHistoryPath_dashship()");

    CTrackReplay::Steps steps;
    steps.showFormat = L"ShowHistoryPoint_dashship('%d')";
    steps.script = [this](const std::wstring& s) { RunMapScript(s); };
    // Holds `points` by reference, so the steps must not outlive this call.
    steps.point = [this, &points, generation](int i) {
        if (!m_replay.IsCurrent(generation)) return;
        const GpsDisplayInfo& point = points[static_cast<size_t>(i)];
        if (i == 0) m_firstTime = point.timeSeconds;
        // Seconds since the first point: with a first time of 36000, a point at 36090 is plotted
        // at 90.
        const long long elapsed = i == 0 ? 0 : static_cast<long long>(point.timeSeconds) - m_firstTime;
        // The double's bits travel unchanged, and the receiver must cast them back the same way; a
        // plain conversion would turn 12.5 into 12.
        win::PostMessage(m_hPaintWnd, WM_SPEED_GRAPH_POINT, static_cast<WPARAM>(elapsed),
                         std::bit_cast<LPARAM>(point.chartValue));
        if (m_pGpsList) m_pGpsList->AddRow(point, false);
    };
    steps.progress = [this](int value) {
        m_tasks.Post([this, value] {
            if (auto* progress = static_cast<dui::CSliderUI*>(Find(L"history_gress1"))) progress->SetValue(value);
        });
    };
    if (!m_abandon.load() && m_replay.IsCurrent(generation)) m_replay.Run(n, steps);
    ResetReplayControls(generation);
}
