/*
 * Runs the live-preview page: it builds the controls from a skin, hosts the native video control
 * and the map dialog, and holds the alarm panels. BuildPage makes the hosts and panels; Init then
 * keeps the tab colours, sets the texts, attaches the main window and starts the alarm worker.
 * After LoginServer, PrepareControlAfterLogin fills the global group and device lists. From then
 * on Notify routes clicks and tab choices, and InsertPostedElement puts posted rows into their
 * panels. The device list is shared with the alarm worker, so it is changed under its lock, and
 * destruction stops the workers first.
 */
#include "preview/KvPreview.h"

#include "preview/LoopViewDlg.h"

#include "control/AxControl.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "control/Dravlink.h"
#include "shell/control/DeviceText.h"
#include "preview/MainWindowCalls.h"
#include "preview/PreviewAlarm.h"
#include "preview/PreviewAlarmGPS.h"
#include "preview/PreviewAlarmSet.h"
#include "preview/SVoipThread.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "preview/PreviewGeo.h"
#include "web/PreviewMapDlg.h"
#include "web/Requesters.h"
#include "web/WkeWebkit.h"
#include "wke/WebView.h"
#include "win/Window.h"

using dui::CControlUI;
using dui::CompareNoCase;

namespace {

// The most of a group or device text the debug trace shows.
constexpr std::size_t kTraceChars = 1023;

// The alarm panels in tab order.
CPreviewAlarm* MakePanel(int panel, HWND owner) {
    // A number without a case gets an Hdd panel, so a new panel constant needs its own case here.
    // GetRowsPanel, GetGpsPanel and GetTrackPanel cast by these same numbers and depend on the
    // classes chosen here.
    switch (panel) {
    case CKvPreview::kGps: return new CPreviewAlarmGPS(owner);
    case CKvPreview::kExigence: return new CPreviewAlarmExigence(owner);
    case CKvPreview::kTyre: return new CPreviewAlarmTyre(owner);
    case CKvPreview::kOverspeed: return new CPreviewAlarmOverspeed(owner);
    case CKvPreview::kTrack: return new CPreviewAlarmTrack(owner);
    case CKvPreview::kOnOffLine: return new CPreviewAlarmOnOffLine(owner);
    case CKvPreview::kOther: return new CPreviewAlarmOther(owner);
    default: return new CPreviewAlarmHdd(owner);
    }
}

// The six tab buttons whose text colour marks unseen alarms, in kept order.
constexpr const wchar_t* kColouredTabs[6] = {L"Preview_BtAlarmExigence", L"Preview_BtAlarmTyre",
                                             L"Preview_BtAlarmOverspeed", L"Preview_BtAlarmOnOffLine",
                                             L"Preview_BtAlarmOther", L"Preview_BtAlarmHdd"};

// Tab button -> tab page, header index and kept colour slot (-1: none).
struct TabButton {
    // OnSelectTab compares this with the name of the control that sent the notification.
    const wchar_t* name;
    // Follows the panel order, because BuildPage adds the panels to the tab layout in that order.
    int page;
    // Index into kHeaders, which is in display order and so differs from the page: the tyre tab is
    // page 2 but header 6.
    int header;
    // Index into both kColouredTabs and m_tabColors; with -1 the tab's text colour is left alone
    // when it is selected.
    int colour;
};
// The colour slots must keep the order of kColouredTabs, since Init fills m_tabColors in that
// order: overspeed stands third there and has slot 2 here.
constexpr TabButton kTabButtons[] = {
    {L"Preview_BtAlarmGPS", 0, 0, -1},       {L"Preview_BtAlarmExigence", 1, 1, 0},
    {L"Preview_BtAlarmTyre", 2, 6, 1},       {L"Preview_BtAlarmOverspeed", 3, 2, 2},
    {L"Preview_BtAlarmTrack", 4, 3, -1},     {L"Preview_BtAlarmOnOffLine", 5, 4, 3},
    {L"Preview_BtAlarmOther", 6, 7, 4},      {L"Preview_BtAlarmHdd", 7, 5, 5},
};

// Header layout and indicator of each tab header, in display order.
constexpr const wchar_t* kHeaders[8][2] = {
    {L"Preview_HLayout9", L"Preview_HorizontalLayout16"},   {L"Preview_HorizontalLayout8", L"Preview_HorizontalLayout17"},
    {L"Preview_HorizontalLayout10", L"Preview_HorizontalLayout18"}, {L"Preview_HorizontalLayout7", L"Preview_HorizontalLayout19"},
    {L"Preview_HorizontalLayout12", L"Preview_HorizontalLayout20"}, {L"Preview_HorizontalLayout13", L"Preview_HorizontalLayout21"},
    {L"Preview_HorizontalLayout14", L"Preview_HorizontalLayout22"}, {L"Preview_HorizontalLayout11", L"Preview_HorizontalLayout23"},
};

// Clear button -> panel.
struct ClearButton {
    const wchar_t* name;
    int panel;
};
constexpr ClearButton kClearButtons[] = {
    {L"Preview_BtAlarmGPSClear", CKvPreview::kGps},           {L"Preview_BtAlarmTrackClear", CKvPreview::kTrack},
    {L"Preview_BtAlarmExigenceClear", CKvPreview::kExigence}, {L"Preview_BtAlarmOtherClear", CKvPreview::kOther},
    {L"Preview_BtAlarmTyreClear", CKvPreview::kTyre},         {L"Preview_BtAlarmOverspeedClear", CKvPreview::kOverspeed},
    {L"Preview_BtAlarmOnOffLineClear", CKvPreview::kOnOffLine}, {L"Preview_BtAlarmHddClear", CKvPreview::kHdd},
};

// Control: tooltip language key.
constexpr const wchar_t* kTooltips[][2] = {
    {L"pewview_bthistory", L"PreView_BtHistory"},
    {L"pewview_btsearch", L"PreView_BtSearch"},
    {L"pewview_btlinkage", L"PreView_BtLinkage"},
    {L"pewview_btremotecontrol", L"PreView_BtRemotecontrol"},
    {L"pewview_btplayback", L"PreView_BtPlayback"},
    {L"Preview_btvoip", L"PreView_Btvoip"},
    {L"Preview_btSnap", L"PreView_BtSnap"},
    {L"Preview_btFullScreen", L"PreView_BtFullScreen"},
    {L"Preview_btCloseAll", L"PreView_BtAllClose"},
    {L"Preview_BtWnd", L"PreView_BtScreenMode"},
    {L"Preview_BtAlarmSet", L"PreView_BtAlarmSet"},
    {L"Preview_BtAlarmGPSClear", L"PreView_BtInfolear"},
    {L"Preview_BtAlarmExigenceClear", L"PreView_BtAlarmClear"},
    {L"Preview_BtAlarmOverspeedClear", L"PreView_BtAlarmClear"},
    {L"Preview_BtAlarmTrackClear", L"PreView_BtInfolear"},
    {L"Preview_BtAlarmOnOffLineClear", L"PreView_BtInfolear"},
    {L"Preview_BtAlarmHddClear", L"PreView_BtAlarmClear"},
    {L"Preview_BtAlarmTyreClear", L"PreView_BtAlarmClear"},
    {L"Preview_BtAlarmOtherClear", L"PreView_BtAlarmClear"},
    {L"Preview_btloopview", L"loopview_tooltip"},
};

// Tab button texts set after the GPS tab's.
constexpr const wchar_t* kTabTexts[][2] = {
    {L"Preview_BtAlarmExigence", L"PreView_BtAlarmExigence"},
    {L"Preview_BtAlarmOverspeed", L"PreView_BtAlarmOverspeed"},
    {L"Preview_BtAlarmTrack", L"PreView_BtGPSTrack"},
    {L"Preview_BtAlarmOnOffLine", L"PreView_BtDevOnOffLine"},
    {L"Preview_BtAlarmHdd", L"PreView_BtAlarmHdd"},
    {L"Preview_BtAlarmTyre", L"PreView_BtAlarmTyre"},
    {L"Preview_BtAlarmOther", L"PreView_BtAlarmOther"},
};

// Layout-menu items and their pane counts.
constexpr std::pair<const wchar_t*, short> kWndNums[] = {
    {L"Preview_Wndnum_1", 1},   {L"Preview_Wndnum_4", 4},   {L"Preview_Wndnum_6", 6},
    {L"Preview_Wndnum_8", 8},   {L"Preview_Wndnum_9", 9},   {L"Preview_Wndnum_13", 13},
    {L"Preview_Wndnum_16", 16}, {L"Preview_Wndnum_36", 36}, {L"Preview_Wndnum_64", 64},
};

// The areas full screen hides; all but the first come back when it ends.
constexpr const wchar_t* kFullScreenAreas[] = {
    L"Preview_Vertical1",         L"Preview_Vertical2",          L"Preview_HorizontalLayoutUIInfo",
    L"Preview_VerticalLayoutBt",  L"Preview_HorizontalLayoutAX", L"Preview_Vertical3",
    L"Preview_Vertical4",
};

// The result is null for a missing control and for one that is not a label, so callers test it
// before they touch a text colour.
dui::CLabelUI* AsLabel(CControlUI* c) {
    return c ? static_cast<dui::CLabelUI*>(c->GetInterface(L"Label")) : nullptr;
}


}  // namespace

// ---- construction -----------------------------------------------------------

CKvPreview::CKvPreview(LPCTSTR skinFile, HWND owner, dui::CPaintManagerUI* pm)
    : m_skinFile(skinFile ? skinFile : L""), m_hOwner(owner), m_pPM(pm),
      m_requesterId(kvweb::GeoRequesters().Add(kvweb::kGeoPreviewPage, this)) {}

// Tears the page down in dependency order: workers, loop view, global registrations, control host,
// panels, map dialog, alarm settings and last the geocoder.
CKvPreview::~CKvPreview() {
    // The workers go before anything they use.
    StopWorkers();
    // The main window is told to forget the loop view before the window goes, so it is not left
    // with a pointer to a deleted object. The native window is destroyed before the object behind
    // it.
    if (m_pLoopView) {
        MainWindowSetLoopView(m_pMainFrm, nullptr);
        if (HWND hwnd = m_pLoopView->GetHWND(); hwnd && win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
        delete m_pLoopView;
        m_pLoopView = nullptr;
    }
    // Cleared only while it still names this page's main window, so a registration made later for
    // another window stays in place.
    if (MapMainWindow() == m_pMainFrm) SetMapMainWindow(nullptr);
    kvweb::GeoRequesters().Remove(m_requesterId);
    // The control host and the map dialog are native windows the page made;
    // the panels' and the page's controls belong to the containers they were added to.
    if (GetCurrentControl() == m_pControl) SetCurrentControl(nullptr);
    // m_pControl points into this host, so the delete ends both; that is why the current-control
    // pointer is reset just before and m_pControl just after.
    delete m_pAxControl;
    m_pAxControl = nullptr;
    m_pControl = nullptr;
    for (CPreviewAlarm*& panel : m_panels) {
        delete panel;
        panel = nullptr;
    }
    delete m_pMapDlg;
    m_pMapDlg = nullptr;
    // As with the loop view, the native window goes first if it still exists, then its object.
    if (m_pAlarmSet) {
        if (m_pAlarmSet->GetHWND() && win::IsWindow(m_pAlarmSet->GetHWND())) win::DestroyWindow(m_pAlarmSet->GetHWND());
        delete m_pAlarmSet;
        m_pAlarmSet = nullptr;
    }
    delete m_pGeo;
    m_pGeo = nullptr;
}

// Called by the dialog builder for class names in the skin. It makes the native child windows,
// stores them in the page and returns a CWndUI that places each one in the layout. An unknown
// class gives null.
CControlUI* CKvPreviewDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    if (CompareNoCase(pstrClass, L"PreviewChild") == 0) {
        // One control host per page: a second one would orphan the first's events.
        if (!m_pPage || m_pPage->m_pAxControl) return nullptr;
        auto* wnd = new dui::CWndUI;
        auto* host = new CAxControl(CAxControl::IDD, m_hOwner);
        host->Create(CAxControl::IDD, m_hOwner);
        m_pPage->m_pAxControl = host;
        m_pPage->m_pControl = &host->GetControl();
        // The wrapper is returned even when the host has no window; it then has nothing attached
        // and only takes up its place in the layout.
        if (host->GetSafeHwnd()) wnd->Attach(host->GetSafeHwnd());
        // Publishes the control for code that asks for the current one; the destructor withdraws
        // it if it is still this page's.
        SetCurrentControl(m_pPage->m_pControl);
        return wnd;
    }
    if (CompareNoCase(pstrClass, L"previewmap") == 0) {
        // One map dialog per page as well: a second one would overwrite m_pMapDlg, and the first
        // would no longer be deleted with the page.
        if (!m_pPage || m_pPage->m_pMapDlg) return nullptr;
        auto* wnd = new dui::CWndUI;
        auto* dlg = new kvweb::CPreviewMapDlg(m_pPage);
        dlg->Create(m_hOwner, RECT{0, 0, 0, 0});
        m_pPage->m_pMapDlg = dlg;
        if (dlg->GetHWND()) wnd->Attach(dlg->GetHWND());
        return wnd;
    }
    if (CompareNoCase(pstrClass, L"wkeWebkit") == 0) return new kvweb::CWkeWebkitUI;
    return nullptr;
}

// Has to run before Init, which needs the panels for their headers and looks up the page's
// controls by name.
bool CKvPreview::BuildPage() {
    if (m_pRoot) return true;  // built once; the panels and hosts are the page's
    CKvPreviewDialogBuilderCallbackEx factory(this, m_hOwner);
    dui::CDialogBuilder builder;
    // The factory runs inside this call, so m_pAxControl and m_pMapDlg are set by the time it
    // returns, provided the skin names their classes.
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &factory);
    if (!m_pRoot) return false;

    CControlUI* tab = dui::FindByName(m_pRoot, L"Preview_TabLayout");
    m_pTabLayout = tab ? static_cast<dui::CTabLayoutUI*>(tab->GetInterface(L"TabLayout")) : nullptr;
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = MakePanel(i, m_hOwner);
        if (!m_panels[i]->Create()) continue;
        // The tab layout takes over the panel's root control; without a tab layout the panel has
        // to drop the root itself, as no container will.
        if (m_pTabLayout) m_pTabLayout->Add(m_panels[i]->GetRoot());
        else m_panels[i]->DropRoot();
    }
    // Page 0 matches the SelectTabHeader(0) in Init, so the page shown and the highlighted header
    // agree from the start.
    if (m_pTabLayout) m_pTabLayout->SelectItem(0);
    return true;
}

// Searches the whole window through its paint manager, not just the page's own tree, which is how
// Notify can ask for "MainfrmTree". Without a paint manager the result is null, so callers check
// it.
CControlUI* CKvPreview::FindInWindow(LPCTSTR name) const { return m_pPM ? m_pPM->FindControl(name) : nullptr; }

void CKvPreview::Init(CMainFrmDlg* pMainFrm) {
    for (CPreviewAlarm* panel : m_panels)
        if (panel) panel->InitHeader();

    m_pBtRecord = FindInWindow(L"Preview_btRecord");
    if (m_pBtRecord) m_pBtRecord->SetToolTip(GetLangText(L"PreView_BtOpenRecord").c_str());
    m_pBtVoip = FindInWindow(L"Preview_btvoip");

    // The original colours are read before the alarm worker starts and any tab can be marked;
    // OnSelectTab restores them from m_tabColors. A button that is missing or no label keeps 0.
    for (int i = 0; i < 6; ++i) {
        m_tabButtons[i] = FindInWindow(kColouredTabs[i]);
        dui::CLabelUI* label = AsLabel(m_tabButtons[i]);
        m_tabColors[i] = label ? label->GetTextColor() : 0;
    }

    // The popup of the alarm tabs shows these tabs when the operator asks.
    for (LPCTSTR name : {L"Preview_HorizontalLayout10", L"Preview_HorizontalLayout12", L"Preview_HorizontalLayout13",
                         L"Preview_HorizontalLayout14", L"Preview_Vertical1"})
        SetControlVisible(false, name);

    for (const auto& tip : kTooltips)
        if (CControlUI* c = FindInWindow(tip[0])) c->SetToolTip(GetLangText(tip[1]).c_str());

    if (CControlUI* c = FindInWindow(L"Preview_BtAlarmGPS")) c->SetText(GetLangText(L"PreView_BtGPSInfo").c_str());
    SelectTabHeader(0);
    for (const auto& text : kTabTexts)
        if (CControlUI* c = FindInWindow(text[0])) c->SetText(GetLangText(text[1]).c_str());

    // Must precede the start of the alarm worker, which uses the page's main window to update the
    // tree copy of a vehicle on every disk or card alarm.
    AttachMainWindow(pMainFrm);
    // The geocoder first: the map's load makes its point view.
    if (!m_pGeo) m_pGeo = new CPreviewGeo;
    LoadMapPage();
    // The worker receives the page as the `user` of its Run, so the page must outlive it;
    // StopWorkers in the destructor sees to that.
    m_alarmThread.Start(this);
    ApplyNativeConfig();
}

void CKvPreview::CreateGetGEOWebView() {
    if (m_pGeo) m_pGeo->CreateGetGEOWebView();
}

void CKvPreview::StopWorkers() {
    // Loop view first: its worker opens and closes video in the panes.
    if (m_pLoopView) m_pLoopView->Worker().Stop();
    m_closeVideoThread.Stop();
    // The voice worker is destroyed here, while the others are stopped and their objects stay in
    // place.
    m_voipThread.reset();
    m_alarmThread.Stop();
    // The GPS panel exists only after BuildPage, so a page that was never built has no map feed to
    // stop.
    if (CPreviewAlarmGPS* gps = GetGpsPanel()) gps->MapFeed().Stop();
}

// The same pointer is kept in four places: the page, the global pMainFrmDlg, the map code and each
// panel. Changing the main window any other way would leave them disagreeing.
void CKvPreview::AttachMainWindow(CMainFrmDlg* pMainFrm) {
    m_pMainFrm = pMainFrm;
    pMainFrmDlg = pMainFrm;
    SetMapMainWindow(pMainFrm);
    for (CPreviewAlarm* panel : m_panels)
        if (panel) panel->SetMainWindow(pMainFrm);
}

// ---- login and lists ---------------------------------------------------------

BOOL CKvPreview::LoginServer(const std::wstring& server, long port, const std::wstring& user,
                             const std::wstring& password, BOOL relogin) {
    // 0 stands for a missing control, a refused login and every re-login alike, so the caller
    // cannot tell these apart by the result.
    if (!m_pControl) return 0;
    // A re-login closes the old session before the new attempt; a first login has none to close.
    if (relogin) {
        m_pControl->SetOfflineFlag(0);
        m_pControl->LogoutServer();
    }
    const BOOL accepted = m_pControl->LoginServer(server, port, user, password);
    DebugLogW("KvPreview[2341]:CKvPreview::LoginServer", L"LoginServer:%s, bLogin=%d", server.c_str(),
              static_cast<int>(accepted));
    // A re-login learns its outcome from the server state only.
    return relogin ? 0 : accepted;
}

// Needs a logged-in control, since it ends by reading the server's lists. The two text loops
// together cover each index from 0 to 16 exactly once: eleven are blanked and six get words.
void CKvPreview::PrepareControlAfterLogin() {
    if (!m_pControl) return;
    for (short index : {0, 1, 2, 3, 4, 5, 9, 10, 11, 15, 16}) m_pControl->SetUIText(index, L"");
    // The panes' own texts (6, 7, 8, 12, 13, 14) follow the language the
    // operator chose in the login window, which may not be the one the
    // control was started in.
    for (short index : {6, 7, 8, 12, 13, 14})
        m_pControl->SetUIText(index, GetLangText(L"Languge_index" + std::to_wstring(index)));
    m_pControl->EnableOption69(1);
    m_pControl->SetFullScreenFlag(0);
    m_pControl->SetSelColor(0xFFFF00);
    // Both calls append to the global lists without clearing them, so running this twice would
    // enter every group and device a second time. The alarm worker likewise counts on a list that
    // is filled once.
    GetGroupInfo();
    GetDeviceInfo();
}

void CKvPreview::GetGroupInfo() {
    if (!m_pControl) return;
    // The count is taken first and the texts are then fetched one by one, in the order the control
    // hands them out; a count of zero or less fetches nothing.
    const long n = m_pControl->GetGroupCount();
    // The debug switch is read from its file: once a list, not once a text.
    const bool trace = IsDebugEnabled();
    for (long i = 0; i < n; ++i) {
        // The whole text is read (each field is cut to its width), so a long
        // value costs only itself; the trace keeps its line length.
        const std::wstring text = m_pControl->GetNextGroupInfo();
        GroupList.push_back(ParseGroupText(text));
        if (trace)
            DebugLogW("KvPreview[2828]:CKvPreview::GetGroupInfo", L"%s", text.substr(0, kTraceChars).c_str());
    }
}

void CKvPreview::GetDeviceInfo() {
    if (!m_pControl) return;
    const long n = m_pControl->GetDeviceCount();
    {
        // The alarm worker reads DeviceList on its own thread and may already be running, as Init
        // starts it; growing the list can move its records, so this needs the lock too.
        CLockerGuard lock(DeviceListLock());
        // The lower bound keeps a negative count from becoming a huge unsigned size: -1 reserves
        // nothing extra, and the loop below then does not run either.
        DeviceList.reserve(DeviceList.size() + static_cast<size_t>(std::max(0L, n)));
    }
    const bool trace = IsDebugEnabled();  // once a list, as for the groups
    for (long i = 0; i < n; ++i) {
        // Fetching and parsing happen outside the lock, which is held only for each append, so the
        // worker can get in between two devices.
        const std::wstring text = m_pControl->GetNextDeviceInfo();
        DeviceInfoRecord record = ParseDeviceText(text, true);
        if (trace)
            DebugLogW("KvPreview[2880]:CKvPreview::GetDeviceInfo", L"%s", text.substr(0, kTraceChars).c_str());
        {
            CLockerGuard lock(DeviceListLock());
            // A repeated id is still appended here; the alarm worker's index keeps the first
            // position of an id, which agrees with the maps below.
            DeviceList.push_back(record);
        }
        // An id seen before keeps its first record and name.
        DeviceMap.emplace(record.deviceId, record);
        DeviceNameMap.emplace(record.deviceId, record.deviceName);
    }
}

std::wstring CKvPreview::RequestGps(const std::wstring& deviceId) {
    // The empty string also stands for a missing control.
    if (!m_pControl) return std::wstring();
    return m_pControl->GetDeviceParam(deviceId, L"LASTGPS");
}

void CKvPreview::RunMapScript(const std::wstring& script) {
    // Without a map view the script is dropped, not kept for later.
    if (m_pMapView) m_pMapView->QueueJs(script);
}

// ---- rows -------------------------------------------------------------------

CPreviewAlarmRows* CKvPreview::GetRowsPanel(int panel) const {
    // GPS and track are refused because their panels are not handled as row panels, and the cast
    // below would be wrong for them. The result can also be null for a valid number, before
    // BuildPage has made the panel.
    if (panel < 0 || panel >= kPanelCount || panel == kGps || panel == kTrack) return nullptr;
    return static_cast<CPreviewAlarmRows*>(m_panels[panel]);
}
// The cast rests on MakePanel creating this class for kGps; the track getter relies on kTrack in
// the same way.
CPreviewAlarmGPS* CKvPreview::GetGpsPanel() const { return static_cast<CPreviewAlarmGPS*>(m_panels[kGps]); }
CPreviewAlarmTrack* CKvPreview::GetTrackPanel() const { return static_cast<CPreviewAlarmTrack*>(m_panels[kTrack]); }

void CKvPreview::InsertGpsAlarmElement(CControlUI* element) {
    // The element belongs to this call: it is handed to the panel or, when there is no panel,
    // deleted here so that it does not leak.
    if (m_panels[kGps]) m_panels[kGps]->InsertElement(element);
    else delete element;
}

// True means the message was a row message and the element has been handed on or deleted, so the
// caller must not touch it again. False means the message is not in the table and the element is
// still the caller's.
bool CKvPreview::InsertPostedElement(UINT message, CControlUI* element) {
    static const std::pair<UINT, int> kPanels[] = {
        {WM_ALARM_GPS_ROW, kGps},           {WM_ALARM_OTHER_ROW, kOther},   {WM_ALARM_EXIGENCE_ROW, kExigence},
        {WM_ALARM_TRACK_ROW, kTrack},       {WM_ALARM_OVERSPEED_ROW, kOverspeed},
        {WM_ALARM_ONOFFLINE_ROW, kOnOffLine}, {WM_ALARM_HDD_ROW, kHdd}, {WM_ALARM_TYRE_ROW, kTyre}};
    for (const auto& [posted, panel] : kPanels) {
        if (posted != message) continue;
        if (panel == kGps) InsertGpsAlarmElement(element);
        else if (m_panels[panel]) m_panels[panel]->InsertElement(element);
        else delete element;
        return true;
    }
    return false;
}

void CKvPreview::AddOnOffLineRow(const std::wstring& name, const std::wstring& time, const std::wstring& state) {
    // While the on/off-line tab is hidden its rows go to the Other panel, so they still reach the
    // operator. The tab to be marked is chosen by the same flag and always matches the panel that
    // got the row.
    const bool toOnOffLine = IsTabShown(L"Preview_BtAlarmOnOffLine");
    CControlUI* tab = FindInWindow(toOnOffLine ? L"Preview_BtAlarmOnOffLine" : L"Preview_BtAlarmOther");
    if (CPreviewAlarmRows* panel = GetRowsPanel(toOnOffLine ? kOnOffLine : kOther))
        panel->AddRow(AlarmRow{name, time, state});
    MarkTabUnseen(tab);
}

// ---- notifications ----------------------------------------------------------

void CKvPreview::Notify(dui::TNotifyUI& msg) {
    // Notifications are ignored until the window has its vehicle tree.
    if (!FindInWindow(L"MainfrmTree")) return;
    // The first handler that returns true ends the routing, so the order counts: a click taken by
    // either of these two never reaches OnClick below.
    if (NotifyAlarmsAndMap(msg)) return;
    if (NotifyLiveVideo(msg)) return;
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        OnSelectTab(msg.pSender);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
        return;
    }
    // Layout-menu items arrive with their own name as the notification type, not as clicks:
    // "Preview_Wndnum_9" calls SetWndNum(9).
    for (const auto& [item, count] : kWndNums)
        if (msg.sType == item) {
            SetWndNum(count);
            return;
        }
}

// Selecting a tab changes the page, the header highlight and the text colour. For the tyre button
// that is page 2, header 6 and the kept colour in slot 1. Senders not in the table are ignored.
void CKvPreview::OnSelectTab(CControlUI* sender) {
    if (!sender) return;
    const std::wstring name = sender->GetName();
    for (const TabButton& b : kTabButtons) {
        if (name != b.name) continue;
        if (m_pTabLayout) m_pTabLayout->SelectItem(b.page);
        SelectTabHeader(b.header);
        // Opening the tab counts as having seen its alarms, so the button gets back the colour
        // Init kept for it.
        if (b.colour >= 0)
            if (dui::CLabelUI* label = AsLabel(sender)) label->SetTextColor(m_tabColors[b.colour]);
        return;
    }
}

void CKvPreview::OnClick(dui::TNotifyUI& msg) {
    // A click without a sender gives an empty name, which matches none of the buttons below.
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (name == L"Preview_BtRight") return OnBtRight();
    if (name == L"Preview_BtLeft") return OnBtLeft();
    if (name == L"Preview_btFullScreen") return SetFullScreen(true);
    if (name == L"Preview_btloopview") return ShowLoopView();
    for (const ClearButton& b : kClearButtons) {
        if (name != b.name) continue;
        CPreviewAlarm* panel = m_panels[b.panel];
        // A panel is cleared only while its own page is in view, so rows the operator is not
        // looking at are not lost.
        if (panel && panel->GetRoot() && panel->GetRoot()->IsVisible()) panel->Clear();
        return;
    }
}

void CKvPreview::ShowLoopView() {
    // The window is made on the first click and kept for the page's lifetime; later clicks only
    // show it again.
    if (!m_pLoopView) {
        m_pLoopView = new CLoopViewDlg(this, m_pMainFrm);
        if (!m_pLoopView->Create(nullptr, GetLangText(L"loopview_title").c_str(), 0x96C80000, 0, 0, 0, 0, 0)) {
            // After a failed creation the pointer returns to null, so the next click tries again
            // and the destructor finds nothing to remove.
            delete m_pLoopView;
            m_pLoopView = nullptr;
            return;
        }
        m_pLoopView->CenterWindow();
        // The matching call with null is in the destructor.
        MainWindowSetLoopView(m_pMainFrm, m_pLoopView);
    }
    m_pLoopView->ShowWindow(true, true);
}

void CKvPreview::SetWndNum(short count) {
    if (!m_pControl) return;
    m_pControl->SetWndNum(count);
    // The host window is repainted in full, background included, because the new pane layout
    // covers all of it.
    if (m_pAxControl && m_pAxControl->GetSafeHwnd()) win::InvalidateRect(m_pAxControl->GetSafeHwnd(), nullptr, TRUE);
}

// ---- layout switches ----------------------------------------------------------

void CKvPreview::SetFullScreen(bool on) {
    // Leaving is ignored unless full screen is on; otherwise a stray call would show areas that
    // are hidden for another reason.
    if ((!on && !m_bFullScreen) || !m_pMainFrm) return;
    MainWindowShowFrameParts(m_pMainFrm, on);
    bool first = true;
    for (LPCTSTR name : kFullScreenAreas) {
        // Entering hides every area. Leaving skips the first one, Preview_Vertical1, because Init
        // hides it as a popup and it would otherwise appear unasked.
        if (CControlUI* c = FindInWindow(name); c && (on || !first)) c->SetVisible(!on);
        first = false;
    }
    m_bFullScreen = on;
}

namespace {

int ClientWidth(HWND hwnd) {
    RECT rc{};
    // Width 0 for a missing window makes the callers' shifts do nothing.
    if (!hwnd || !win::GetClientRect(hwnd, &rc)) return 0;
    return rc.right - rc.left;
}

// Moves both edges by the same amount, so the width stays as it was; the rectangle is a copy and
// the control's own position is untouched until SetPos.
RECT Shifted(RECT rc, int dx) {
    rc.left += dx;
    rc.right += dx;
    return rc;
}

}  // namespace

void CKvPreview::OnBtLeft() {
    CControlUI* side = FindInWindow(L"Preview_VerticalLayoutPreview");
    CControlUI* info = FindInWindow(L"Preview_HorizontalLayoutUIInfo");
    CControlUI* arrows = FindInWindow(L"Preview_VerticalLayoutBt");
    CControlUI* area = FindInWindow(L"Preview_HorizontalLayoutAX");
    // With the side area already hidden there is no further step to the left.
    if (!side || !info || !arrows || !area || !side->IsVisible()) return;
    // The arrows step through three layouts: side only, both, area only. From side only, one click
    // left brings the area back and moves nothing.
    if (!area->IsVisible()) {
        area->SetVisible(true);
        return;
    }
    // Measured before the side area is hidden. With w = 400, arrows at 400 to 420 move to 0 to 20,
    // and an area from 420 to 1000 then runs from 20 to 1000.
    const int w = ClientWidth(m_pAxControl ? m_pAxControl->GetSafeHwnd() : nullptr);
    side->SetVisible(false);
    info->SetVisible(false);
    arrows->SetPos(Shifted(arrows->GetPos(), -w));
    RECT rc = area->GetPos();
    rc.left -= w;
    area->SetPos(rc);
}

// The mirror of OnBtLeft: from both areas it hides the right one, and from area only it brings the
// side back and undoes the shifts.
void CKvPreview::OnBtRight() {
    CControlUI* side = FindInWindow(L"Preview_VerticalLayoutPreview");
    CControlUI* info = FindInWindow(L"Preview_HorizontalLayoutUIInfo");
    CControlUI* arrows = FindInWindow(L"Preview_VerticalLayoutBt");
    CControlUI* area = FindInWindow(L"Preview_HorizontalLayoutAX");
    if (!side || !info || !arrows || !area || !area->IsVisible()) return;
    if (side->IsVisible()) {
        area->SetVisible(false);
        return;
    }
    const int w = ClientWidth(m_pAxControl ? m_pAxControl->GetSafeHwnd() : nullptr);
    side->SetVisible(true);
    info->SetVisible(true);
    // Adds what OnBtLeft took off: with w = 400, arrows at 0 to 20 return to 400 to 420, and the
    // area's left edge goes from 20 back to 420.
    arrows->SetPos(Shifted(arrows->GetPos(), w));
    RECT rc = area->GetPos();
    rc.left += w;
    area->SetPos(rc);
}

void CKvPreview::RestoreLayout() {
    CControlUI* side = FindInWindow(L"Preview_VerticalLayoutPreview");
    CControlUI* area = FindInWindow(L"Preview_HorizontalLayoutAX");
    const bool sideShown = side && side->IsVisible();
    const bool areaShown = area && area->IsVisible();
    // With both areas shown there is nothing to undo.
    if (sideShown && areaShown) return;
    // Each arrow is used in the one state where it brings the missing area back: side only needs
    // left, area only needs right. With neither shown nothing happens, since both handlers would
    // return at once.
    if (sideShown) OnBtLeft();
    else if (areaShown) OnBtRight();
}

void CKvPreview::HideLowerPanel(bool hide) {
    CControlUI* lower = FindInWindow(L"Preview_Vertical4");
    if (!lower) return;
    // Hiding and showing the lower panel both go on to show the info and side areas again if an
    // arrow had hidden them.
    lower->SetVisible(!hide);
    for (LPCTSTR name : {L"Preview_HorizontalLayoutUIInfo", L"Preview_VerticalLayoutPreview"})
        if (CControlUI* c = FindInWindow(name); c && !c->IsVisible()) c->SetVisible(true);
}

void CKvPreview::SelectTabHeader(int index) {
    // The index is a position in kHeaders, not a page number; one out of range leaves the present
    // highlight alone.
    if (index < 0 || index >= 8) return;
    // All eight headers are set on each call, so exactly one ends up highlighted whatever was
    // selected before. The page itself is switched separately by the caller.
    for (int i = 0; i < 8; ++i) {
        if (CControlUI* header = FindInWindow(kHeaders[i][0]))
            header->SetBkImage(i == index ? L"mainfrm_tabbar_pushed.png" : L"mainfrm_tabbar_normal.png");
        if (CControlUI* indicator = FindInWindow(kHeaders[i][1])) indicator->SetVisible(i == index);
    }
}

void CKvPreview::SetControlVisible(bool visible, LPCTSTR name) {
    // A name the window does not have is ignored.
    if (CControlUI* c = FindInWindow(name)) c->SetVisible(visible);
}
