// The main window's construction, layout and pages, its initialisation, the
// page switchers, the frameless frame and the order of destruction.
#include "mainwnd/MainFrmDlg.h"

#include <unistd.h>

#include <cstdio>

#include "control/AxControl.h"
#include "control/Dravlink.h"
#include "devconfig/AlarmLinkage.h"
#include "devconfig/KvConfig.h"
#include "devconfig/KvDvrUpdate.h"
#include "fences/KvRegion.h"
#include "mainwnd/DeviceGPSThread.h"
#include "mainwnd/MainFrmAlarmInfo.h"
#include "mainwnd/MainFrmDeviceInfo.h"
#include "mainwnd/MainFrmGPS.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/MainFrmSearchMenu.h"
#include "mainwnd/MainFrmStateInfo.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/RemoteSnapThread.h"
#include "playback/KvPlayBack.h"
#include "search/KvHistory.h"
#include "search/KvSearch.h"
#include "shell/KillProcessByName.h"
#include "shell/SystemDep.h"
#include "shell/net/KvAccessDatabase.h"
#include "shell/web/PreviewMapDlg.h"
#include "win/DebugOutput.h"
#include "win/Format.h"
#include "win/Path.h"
#include "win/SharedMemory.h"
#include "win/Window.h"

using dui::CControlUI;

namespace {

// The flow link runs for the life of the process, one per process; its
// threads are joined when the process ends normally.
CKvAccessDatabase* StartFlowLink() {
    // Static, so every call returns the same link, and it outlives the main window that asked for
    // it.
    static CKvAccessDatabase link;
    // Initialising a static from the lambda makes its body run on the first call only. The port is
    // set before the threads start.
    static const bool started = [] {
        link.SetPort(CKvAccessDatabase::ConfiguredPort());
        link.StartThreads();
        return true;
    }();
    (void)started;
    return &link;
}

}  // namespace

// ---- Layout -------------------------------------------------------------------

CControlUI* CDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    const std::wstring name = pstrClass;
    // Both tree names give the same control class; the skin tells them apart by name.
    if (name == L"MainfrmTree" || name == L"MainfrmMultiSelectTree") return new dui::CTreeListUI;
    if (name != L"ChildDialog") return nullptr;
    // Reached while OnCreate builds MainFrm.xml, so the pages are created inside the layout's own
    // build and exist before the root is attached.
    auto* container = new CChildPage;
    m_pMain->m_pChildPage = container;
    // The result is ignored on purpose of the layout: a window with some pages absent is still
    // returned as usable.
    m_pMain->CreatePages(container);
    return container;
}

// Each page is built with the main window's paint manager and its root
// joins the container, which owns it from then on. The first page whose
// skin cannot be built ends the building; the pages after it stay absent
// and every use checks for them.
bool CMainFrmDlg::CreatePages(CChildPage* container) {
    dui::CPaintManagerUI* pm = &m_PaintManager;
    HWND parent = m_hWnd;

    // Built first because search and region are handed the preview's control further down.
    m_pPreview = new CKvPreview(L"Preview.xml", parent, pm);
    if (!m_pPreview->BuildPage() || !m_pPreview->GetRoot()) {
        delete m_pPreview;
        // Nulling the pointer makes GetPreviewControl and PreviewRoot answer null, which is what
        // the later checks look for.
        m_pPreview = nullptr;
        return false;
    }
    m_pPreview->GetRoot()->SetVisible(true);
    container->Add(m_pPreview->GetRoot());

    m_pPlayBack = new CKvPlayBack(L"PlayBackFrm.xml", pm, parent);
    // Unlike the preview, the page object stays; its null root is what makes PlaybackRoot report
    // the page as absent.
    if (!m_pPlayBack->GetRoot()) return false;
    container->Add(m_pPlayBack->GetRoot());

    m_pHistory = new CKvHistory(L"HistroyFrm.xml", parent, pm);
    if (!m_pHistory->GetRoot()) return false;
    container->Add(m_pHistory->GetRoot());

    m_pSearch = new CKvSearch;
    if (!m_pSearch->CreateSearchDlg(L"Search.xml", parent, pm, m_pPreview->GetControl())) return false;
    container->Add(m_pSearch->GetSearchDlg()->GetRoot());
    // Called only once the container holds the root, because from that moment the container owns
    // it and the dialog does not.
    m_pSearch->GetSearchDlg()->RootAdopted();
    m_pSearch->GetSearchDlg()->GetRoot()->SetVisible(false);
    if (!m_pSearch->CreateStatisticsDlg(L"Statistics.xml", parent, pm)) return false;
    container->Add(m_pSearch->GetStatisticsDlg()->GetRoot());
    m_pSearch->GetStatisticsDlg()->RootAdopted();
    m_pSearch->GetStatisticsDlg()->GetRoot()->SetVisible(false);

    m_pRegion = new CKvRegion(L"Region.xml", parent, pm, m_hInstance);
    if (!m_pRegion->Create(m_pPreview->GetControl()) || !m_pRegion->GetRoot()) return false;
    container->Add(m_pRegion->GetRoot());
    return true;
}

CMainFrmDlg::CMainFrmDlg(HINSTANCE hInstance, std::wstring handOverBlockName)
    : m_hInstance(hInstance), m_handOver(std::move(handOverBlockName)) {
    m_handOver.Open();
    dui::CPaintManagerUI::SetInstance(hInstance);
}

LRESULT CMainFrmDlg::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = win::GetWindowLong(m_hWnd, GWL_STYLE);
    // The skin draws its own caption, so the system's is removed. The clip styles added below keep
    // the window's painting off its child windows.
    style &= ~static_cast<LONG>(WS_CAPTION);
    win::SetWindowLong(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_PaintManager.Init(m_hWnd);
    // The value is just a non-null marker, since a missing window property reads as null.
    win::SetProp(m_hWnd, program::kInstanceMarkerProperty, reinterpret_cast<HANDLE>(1));
    m_sSkinFolder = win::ProgramFolder() + L"SKin\\";

    // The callback is a local: it is needed only while Create runs, which is when it makes the
    // trees and the pages.
    CDialogBuilderCallbackEx callback(this, &m_PaintManager);
    dui::CDialogBuilder builder;
    CControlUI* root = builder.Create(L"MainFrm.xml", nullptr, &callback, &m_PaintManager);
    if (!root) {
        DebugLogA("MainFrmDlg:OnCreate", "MainFrm.xml: %s", builder.GetLastErrorMessage().c_str());
        // Answering -1 to WM_CREATE makes the creation of the window fail.
        return -1;  // no layout, no window
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    return 0;
}

CControlUI* CMainFrmDlg::Find(LPCTSTR name) const { return m_PaintManager.FindControl(name); }

// Null when the preview page could not be built, so callers have to test the result.
CDravlink* CMainFrmDlg::GetPreviewControl() const { return m_pPreview ? m_pPreview->GetControl() : nullptr; }

LPCTSTR CMainFrmDlg::GetItemText(CControlUI*, int, int) { return L""; }

// ---- Initialisation (first paint, after the login) ----------------------------

void CMainFrmDlg::InitWindow() {
    // The global pointer and window handle are published before the pages are initialised below;
    // the destructor withdraws them.
    pMainFrmDlg = this;
    program::MainWindow = m_hWnd;
    program::SetSelectDeviceHook(&SelectDeviceInTrees);
    for (LPCTSTR name : {L"Preview_HorizontalRegion", L"Preview_Horizontal30", L"Preview_BtSkin"})
        SetShown(Find(name), false);

    struct TextRow {
        LPCTSTR control;
        LPCTSTR textId;
        bool tooltip;
    };
    // Each row pairs a control with a language key; `tooltip` sends the text to the tooltip
    // instead of the face.
    static const TextRow kTexts[] = {
        {L"Preview_StTitle", L"MainFrm_StTitle", false},
        {L"Preview_BtMax", L"MainFrm_BtMax", true},
        {L"Preview_BtMin", L"MainFrm_BtMin", true},
        {L"Preview_BtClose", L"MainFrm_BtClose", true},
        {L"Preview_BtPreview", L"MainFrm_BtPreView", false},
        {L"Preview_BtHistory", L"MainFrm_BtHistory", false},
        {L"Preview_BtSearch", L"MainFrm_MenuSearch", false},
        {L"Preview_BtStatistics", L"MainFrm_MenuStatistics", false},
        {L"Preview_BtRegion", L"MainFrm_BtRegion", false},
        {L"Preview_BtVideodown", L"MainFrm_BtDownPlayBack", false},
        {L"Preview_Help", L"MainFrm_BtHelp", false},
        {L"Preview_BtConfig", L"MainFrm_BtConfig", false},
        {L"Preview_BtDvrUpdate", L"MainFrm_BtDvrUpdate", false},
        {L"Preview_StDeviceNumber", L"MainFrm_Count", false},
        {L"Preview_StOnLineCount", L"MainFrm_OnLineCount", false},
        {L"Preview_StUserName", L"MainFrm_UserName", false},
        {L"Preview_StVersion", L"MainFrm_SoftVersion", false},
        {L"Mainfrm_ServerConnect", L"MainFrm_Messagebox_ConnectServer", true},
        {L"Mainfrm_StateInfo", L"MainFrm_BtStateInfo", false},
        {L"Mainfrm_GPS", L"MainFrm_BtGPSInfo", false},
        {L"Mainfrm_Device", L"MainFrm_BtDeviceInfo", false},
        {L"Mainfrm_AlarmInfo", L"Mainfrm_BtAlarmInfo", false},
    };
    for (const TextRow& row : kTexts) {
        CControlUI* c = Find(row.control);
        // A skin may leave controls out; their rows are skipped.
        if (!c) continue;
        const std::wstring text = GetLangText(row.textId);
        if (row.tooltip) {
            c->SetToolTip(text.c_str());
        } else {
            c->SetText(text.c_str());
        }
    }
    SetShown(Find(L"Preview_Help"), false);
    SetShown(Find(L"Mainfrm_StateInfo"), false);
    m_pServerConnect = Find(L"Mainfrm_ServerConnect");
    if (m_pServerConnect) m_pServerConnect->SetBkImage(L"mainfrm_enable_server.png");

    // These lookups are kept for later use, and any of them may be null, so each use has to test
    // its pointer.
    m_pBtMax = Find(L"Preview_BtMax");
    m_pBtRestore = Find(L"Preview_BtRestore");
    m_pEtDeviceNumber = Find(L"Preview_EtDeviceNumber");
    m_pEtOnLineCount = Find(L"Preview_EtOnLineCount");
    m_pEtUserName = Find(L"Preview_EtUserName");
    m_pEtVersion = Find(L"Preview_EtVersion");
    m_pEditSearch = Find(L"Mainfrm_Edit_Search");
    m_pBtPicFind = Find(L"Mainfrm_BtPicFind");
    m_pBtHidePreview = Find(L"Preview_BtHidePreview");
    m_pBtShowPreview = Find(L"Preview_BtShowPreview");
    // static_cast does not check the type: the skin has to declare these two names as tab layouts.
    m_pTabDevice = static_cast<dui::CTabLayoutUI*>(Find(L"Mainfrm_TabDevice"));
    m_pTreeSwitch = static_cast<dui::CTabLayoutUI*>(Find(L"Mainfrm_tree_switch"));
    m_pLabelSchedule = Find(L"Mainfrm_Label_Schedule");
    if (m_pEditSearch) m_pEditSearch->SetFocus();

    // Has to come before the linkage is set below, which needs the alarm panel to exist.
    CreateInfoPanels();
    if (m_pTabDevice && m_pTabDevice->GetCount() > 0) m_pTabDevice->SelectItem(0);
    SetTreeTab(0);

    RefreshOnlineCount();
    if (m_pEtUserName) m_pEtUserName->SetText(m_sUser.c_str());
    if (m_pEtVersion) m_pEtVersion->SetText(ReadLangIni(L"Version", L"Static_About").c_str());
    if (CControlUI* tree = Find(L"MainfrmTree")) tree->SetContextMenuUsed(true);

    if (m_pPreview) {
        if (CDravlink* control = m_pPreview->GetControl()) {
            control->SetWndNum(4);
            if (CAxControl* host = m_pPreview->GetControlHost()) win::ShowWindow(host->GetSafeHwnd(), SW_SHOW);
        }
        if (kvweb::CPreviewMapDlg* map = m_pPreview->GetMapDlg()) map->ShowWindow(true, false);
        m_pPreview->Init(this);
    }
    StartGpsWorker();

    if (m_pRegion) {
        m_pRegion->InitPage(this);
        // This page and the others below are hidden once initialised, which leaves the preview as
        // the page shown at the start.
        SetShown(RegionRoot(), false);
        m_pRegion->OnPageHidden();
    }
    if (m_pSearch) {
        if (m_pSearch->GetSearchDlg()) m_pSearch->GetSearchDlg()->SetTabTexts(this);
        if (m_pSearch->GetStatisticsDlg()) m_pSearch->GetStatisticsDlg()->SetTabTexts(this);
    }
    if (m_pPlayBack) {
        m_pPlayBack->InitWindow();
        m_pPlayBack->SetMainWindow(this);
        m_pPlayBack->SetVoiceTalkHost(this);
        SetShown(PlaybackRoot(), false);
    }
    if (m_pHistory) {
        m_pHistory->InitWindow(this);
        SetShown(HistoryRoot(), false);
    }

    // An existing configuration object is reused, but Create runs on every call.
    if (!m_pConfig) m_pConfig = new CKvConfig;
    m_pConfig->Create(GetPreviewControl(), this, this);
    // Asked for only after Create. The alarm panel gets the pointer without owning it, as the
    // configuration is deleted by the destructor.
    if (CAlarmLinkage* linkage = m_pConfig->GetAlarmLinkage()) {
        linkage->SetHost(this);
        if (m_pAlarmInfo) m_pAlarmInfo->SetLinkage(linkage);
    }

    SwapMaxRestoreButtons();

    if (m_pEditSearch && !m_pSearchMenu) {
        // The popup is placed from the edit box's corner, 5 left and 5 up: a box with left 100 and
        // bottom 40 gives (95, 35) in the window, which is then converted to screen coordinates.
        RECT rc = m_pEditSearch->GetPos();
        POINT pt{rc.left - 5, rc.bottom - 5};
        win::ClientToScreen(m_hWnd, &pt);
        m_pSearchMenu = new CMainFrmSearchMenu;
        m_pSearchMenu->Init(m_pEditSearch, L"DeviceSearchWnd.xml", pt);
        m_pSearchMenu->Hide();
    }
    SetShown(m_pLabelSchedule, false);

    if (!m_pAccessDatabase) {
        m_pAccessDatabase = StartFlowLink();
        // Hands over whatever SetFlowReplyCallback stored before the link existed; later changes
        // go straight to the link.
        m_pAccessDatabase->SetReplyCallback(m_flowCallback, m_flowContext);
    }
    StartRemoteSnapshots();
}

int CMainFrmDlg::QueryFlowData(const std::string&, const void* body, int length) {
    // Answers -1 until InitWindow has started the link. The string argument is not used.
    return m_pAccessDatabase ? m_pAccessDatabase->QueueFlowRequest(body, length) : -1;
}

void CMainFrmDlg::SetFlowReplyCallback(FlowReplyCallback callback, void* context) {
    // Kept as well as passed on, so the order of this call and InitWindow does not matter.
    m_flowCallback = callback;
    m_flowContext = context;
    if (m_pAccessDatabase) m_pAccessDatabase->SetReplyCallback(callback, context);
}

void CMainFrmDlg::SetTreeTab(int index) {
    if (m_pTreeSwitch) m_pTreeSwitch->SelectItem(index);
}

// Exactly one of the maximise and restore buttons shows: restore while
// maximised.
void CMainFrmDlg::SwapMaxRestoreButtons() {
    const bool zoomed = win::IsZoomed(m_hWnd);
    SetShown(m_pBtRestore, zoomed);
    SetShown(m_pBtMax, !zoomed);
}

void CMainFrmDlg::SetNativeConfig(const LocalSettingsRecord& record) {
    // Compared before the new record is stored below, since that overwrites the old values. Only a
    // change of map type or of the conversion setting reloads the maps.
    const bool reload =
        record.MapType != m_nativeConfig.MapType || record.CheckConvertgps != m_nativeConfig.CheckConvertgps;
    if (reload) DebugLogA("MainFrmDlg:SetNativeConfig", "%s", "SetNativeConfig reload");
    m_nativeConfig = record;
    if (reload && m_pHistory) {
        // The loaded mark is cleared before the page is asked to load again.
        m_pHistory->ClearMapLoaded();
        m_pHistory->LoadMapPage();
    }
    if (m_pPreview) {
        m_pPreview->ApplyNativeConfig();
        if (reload) {
            m_pPreview->ClearMapLoaded();
            m_pPreview->LoadMapPage();
        }
    }
    ApplyRemoteSnapSettings(record);
    if (m_pHistory && m_pHistory->GetSpeedGraph()) {
        // The axis titles follow the program-wide unit and are set again on every call, not only
        // on a reload.
        if (program::SpeedInMiles) {
            CSpeedGraphWnd::SetAxisTitlesMph(m_pHistory->GetSpeedGraph());
        } else {
            CSpeedGraphWnd::SetAxisTitlesKmh(m_pHistory->GetSpeedGraph());
        }
    }
}

// ---- Pages ---------------------------------------------------------------------

CControlUI* CMainFrmDlg::PreviewRoot() const { return m_pPreview ? m_pPreview->GetRoot() : nullptr; }
CControlUI* CMainFrmDlg::PlaybackRoot() const { return m_pPlayBack ? m_pPlayBack->GetRoot() : nullptr; }
CControlUI* CMainFrmDlg::HistoryRoot() const { return m_pHistory ? m_pHistory->GetRoot() : nullptr; }
CControlUI* CMainFrmDlg::RegionRoot() const { return m_pRegion ? m_pRegion->GetRoot() : nullptr; }
// Null if either the search object or its dialog is missing, so one test of the root covers both.
CControlUI* CMainFrmDlg::SearchRoot() const {
    return m_pSearch && m_pSearch->GetSearchDlg() ? m_pSearch->GetSearchDlg()->GetRoot() : nullptr;
}
CControlUI* CMainFrmDlg::StatisticsRoot() const {
    return m_pSearch && m_pSearch->GetStatisticsDlg() ? m_pSearch->GetStatisticsDlg()->GetRoot() : nullptr;
}

void CMainFrmDlg::ShowOnlyPage(CControlUI* root) {
    // The region page is told it is being hidden while it is still visible; after the loop the
    // visibility test could no longer tell that it had been open.
    if (m_pRegion && RegionRoot() && root != RegionRoot() && RegionRoot()->IsVisible()) m_pRegion->OnPageHidden();
    for (CControlUI* page :
         {PreviewRoot(), PlaybackRoot(), HistoryRoot(), RegionRoot(), SearchRoot(), StatisticsRoot()}) {
        // Absent pages are null in the list and are skipped. The others are hidden before the new
        // one is shown, so two pages are not visible together.
        if (page && page != root) page->SetVisible(false);
    }
    SetShown(root, true);
}

void CMainFrmDlg::ShowPreviewPage() {
    CControlUI* root = PreviewRoot();
    // Does nothing for an absent page or one already showing, so asking again does not reset its
    // layout.
    if (!root || root->IsVisible()) return;
    ShowOnlyPage(root);
    m_pPreview->RestoreLayout();
    // The flag remembers whether the lower part was hidden, so the button pair matches it on
    // return from another page.
    SetShown(m_pBtHidePreview, !m_bPreviewLowerHidden);
    SetShown(m_pBtShowPreview, m_bPreviewLowerHidden);
}

void CMainFrmDlg::ShowPlaybackPage() {
    CControlUI* root = PlaybackRoot();
    if (!root || root->IsVisible()) return;
    ShowOnlyPage(root);
    // Selecting the option keeps the navigation bar in step with the page, whichever caller opened
    // it.
    if (auto* option = static_cast<dui::COptionUI*>(Find(L"Preview_BtVideodown"))) option->Selected(true);
    // The same two buttons serve the playback page's side panel here, so they are set from that
    // page's state and not from the preview's flag.
    const bool sidePanel = m_pPlayBack->IsSidePanelVisible();
    SetShown(m_pBtHidePreview, sidePanel);
    SetShown(m_pBtShowPreview, !sidePanel);
}

void CMainFrmDlg::ShowHistoryPage() {
    CControlUI* root = HistoryRoot();
    if (!root || root->IsVisible()) return;
    SetShown(m_pBtHidePreview, false);
    SetShown(m_pBtShowPreview, false);
    // The map is loaded before the page shows; the region page below does it the other way round.
    m_pHistory->LoadMapPage();
    ShowOnlyPage(root);
    if (auto* option = static_cast<dui::COptionUI*>(Find(L"Preview_BtHistory"))) option->Selected(true);
}

void CMainFrmDlg::ShowRegionPage() {
    CControlUI* root = RegionRoot();
    if (!root || root->IsVisible()) return;
    SetShown(m_pBtHidePreview, false);
    SetShown(m_pBtShowPreview, false);
    ShowOnlyPage(root);
    // The counterpart of OnPageHidden, which ShowOnlyPage calls when another page takes over. The
    // map is loaded after it.
    m_pRegion->OnPageShown();
    m_pRegion->LoadMap();
}

void CMainFrmDlg::ShowSearchPage() {
    CControlUI* root = SearchRoot();
    if (!root || root->IsVisible()) return;
    ShowOnlyPage(root);
    SetShown(m_pBtHidePreview, false);
    SetShown(m_pBtShowPreview, false);
}

void CMainFrmDlg::ShowStatisticsPage() {
    CControlUI* root = StatisticsRoot();
    if (!root || root->IsVisible()) return;
    ShowOnlyPage(root);
    SetShown(m_pBtHidePreview, false);
    SetShown(m_pBtShowPreview, false);
}

void CMainFrmDlg::OpenDvrUpdate() {
    // Created on first use and kept for later openings until the destructor deletes it.
    if (!m_pDvrUpdate) m_pDvrUpdate = new CKvDvrUpdate;
    m_pDvrUpdate->Show(this, m_hInstance);
}

void CMainFrmDlg::ShowFrameParts(int hide) {
    CControlUI* parts[] = {Find(L"Mainfrm_Horizontal1"), Find(L"Mainfrm_Horizontal2"), Find(L"Mainfrm_Vertical3"),
                           Find(L"Mainfrm_Horizontal14"), Find(L"Mainfrm_Container5")};
    // All of the first four parts must exist or nothing changes, so the frame is not left half
    // hidden by a skin that lacks one.
    for (int i = 0; i < 4; ++i)
        if (!parts[i]) return;
    for (CControlUI* c : parts) SetShown(c, hide == 0);
    // The device panel's column keeps its width without the panel: it goes
    // too, so that the pages get the whole window, and comes back only when
    // the operator had not hidden the panel.
    if (CControlUI* column = Find(L"Mainfrm_HorizontalLayout10")) {
        // The visible "show" button is the record that ShowDevicePanel hid the panel. With hide 0
        // and that button showing, the column therefore stays hidden.
        CControlUI* showButton = Find(L"Preview_BtShowWnd");
        SetShown(column, hide == 0 && !(showButton && showButton->IsVisible()));
    }
}

void CMainFrmDlg::ShowDevicePanel(int hide) {
    CControlUI* hideButton = Find(L"Preview_BtHideWnd");
    CControlUI* panel = Find(L"Mainfrm_HorizontalLayout10");
    CControlUI* showButton = Find(L"Preview_BtShowWnd");
    // All three are required, so the panel is not hidden without a button to bring it back.
    if (!hideButton || !panel || !showButton) return;
    hideButton->SetVisible(hide == 0);
    panel->SetVisible(hide == 0);
    showButton->SetVisible(hide != 0);
}

// ---- Frame ------------------------------------------------------------------------

LRESULT CMainFrmDlg::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // While minimised the message goes on to default handling. Otherwise it counts as handled,
    // which keeps the system from drawing its standard frame.
    if (win::IsIconic(m_hWnd)) bHandled = FALSE;
    // TRUE for wParam 0 lets the deactivation go ahead.
    return wParam == 0 ? TRUE : FALSE;
}

// Caption only inside the skin's caption strip and not on a button, option
// or text control; there are no sizing borders.
LRESULT CMainFrmDlg::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The message carries signed screen coordinates, which are negative on a monitor left of or
    // above the primary one; these macros keep the sign.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    win::ScreenToClient(m_hWnd, &pt);
    return dui::IsCaptionPoint(m_PaintManager, m_hWnd, pt) ? HTCAPTION : HTCLIENT;
}

LRESULT CMainFrmDlg::OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    MONITORINFO mi;
    win::GetMonitorInfo(win::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    RECT work = mi.rcWork;
    // The maximised position is measured from the monitor's own corner: on a monitor starting at x
    // 1920, a work area starting at 1920 becomes 0.
    win::OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
    mmi->ptMaxPosition = {work.left, work.top};
    mmi->ptMaxSize = {work.right, work.bottom};
    (void)uMsg;
    (void)wParam;
    bHandled = FALSE;
    return 0;
}

LRESULT CMainFrmDlg::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Repeated on each size change because the corner shape depends on the window's size.
    dui::ApplyRoundCorner(m_PaintManager, m_hWnd);
    bHandled = FALSE;
    return 0;
}

// The system's close command (Alt+F4, system menu) ends the message loop
// without the exit confirmation and without touching the instance state.
LRESULT CMainFrmDlg::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        win::PostQuitMessage(0);
        bHandled = TRUE;
        return 0;
    }
    // Taken before the default handling, which is where maximise and restore happen; comparing
    // before and after shows whether the state changed.
    const bool wasZoomed = win::IsZoomed(m_hWnd);
    LRESULT result = dui::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (wasZoomed != static_cast<bool>(win::IsZoomed(m_hWnd))) {
        SwapMaxRestoreButtons();
        if (m_pPreview && !m_pPreview->IsFullScreen()) {
            const bool restored = !win::IsZoomed(m_hWnd);
            // After maximising, the layout is restored whichever page shows; after restoring, only
            // if the preview is visible.
            if (!restored || IsShown(PreviewRoot())) m_pPreview->RestoreLayout();
        }
    }
    return result;
}

LRESULT CMainFrmDlg::OnDblClick(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

void CMainFrmDlg::OnFinalMessage(HWND hWnd) {
    dui::WindowImplBase::OnFinalMessage(hWnd);
    // The window must have been made with new, and nothing may touch the object after this call.
    delete this;
}

void CMainFrmDlg::ReleaseAtExit() {
    // Linked recordings end with their files complete.
    if (CAlarmLinkage* linkage = GetAlarmLinkage()) linkage->StopAllRecords();
    ReleaseHandOverBlock();
    // Closed last, after the recordings and the hand-over block have been dealt with.
    program::InstanceLockFile().Close();
}

void CMainFrmDlg::EndProcess() {
    // The tool goes first, so that no block it shares with this program is
    // held any more when the blocks are let go.
    KillProcessByName(L"KvFTPClient.exe");
    win::ReleaseSharedMemoryAtExit();
    // _exit skips the flushing of stdio buffers, exit handlers and static destructors, so open
    // output streams are flushed here. The flow link's destructor does not run on this path.
    std::fflush(nullptr);
    ::_exit(0);
}

// ---- Destruction ---------------------------------------------------------------------

CMainFrmDlg::~CMainFrmDlg() {
    // The workers reach the pages and the window: they end before any of them goes.
    StopWorkers();
    // Comes after the workers have ended, so none of them can add a record behind it.
    DropPendingLiveRecords();
    int step = 1;
    // Each step prints the next number to the debug output, so the last one seen shows how far the
    // destruction got.
    auto trace = [&step] { win::OutputDebugStringA(win::Format("%d\n", step++).c_str()); };
    // The remote-snapshot worker uses the preview page's control.
    delete m_pRemoteSnapThread;
    m_pRemoteSnapThread = nullptr;
    trace();
    // The container owns the page roots, so they are taken out of it before the page objects are
    // deleted below.
    if (m_pChildPage) m_pChildPage->RemoveAll();
    trace();
    delete m_pPlayBack;
    trace();
    // Goes before the preview, whose control it was given in InitWindow.
    delete m_pConfig;
    m_pConfig = nullptr;
    // The linkage workers have stopped: what they posted and nobody handled
    // still owns its vehicle name.
    if (m_hWnd) {
        MSG pending{};
        // The filter is this one message, and its lParam is a heap string whose ownership travels
        // with the message. Draining after the configuration is deleted catches the last ones
        // posted.
        while (win::PeekMessage(&pending, m_hWnd, WM_ALARM_LINKAGE, WM_ALARM_LINKAGE, PM_REMOVE))
            delete reinterpret_cast<std::wstring*>(pending.lParam);
    }
    trace();
    delete m_pGPS;
    trace();
    delete m_pDeviceInfo;
    trace();
    delete m_pStateInfo;
    trace();
    delete m_pAlarmInfo;
    trace();
    delete m_pDvrUpdate;
    trace();
    delete m_pRegion;
    trace();
    delete m_pHistory;
    trace();
    delete m_pSearch;
    trace();
    // The last page to go, because configuration, search and region were all created with its
    // control.
    delete m_pPreview;
    trace();
    ReleaseAtExit();
    delete m_pGpsThread;
    // Cleared only if it still points here, so the pointer of another main window is left alone.
    if (pMainFrmDlg == this) pMainFrmDlg = nullptr;
    if (program::MainWindow.load() == m_hWnd) program::MainWindow = nullptr;
    // A window that outlives its object (the object deleted by its holder)
    // is destroyed without reaching this object again; the search popup
    // goes with it.
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        HWND hwnd = m_hWnd;
        // With the user data zeroed, the messages sent during destruction find no object to call.
        win::SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        // Cleared before the window is destroyed, which is why the handle was copied first.
        m_hWnd = nullptr;
        win::DestroyWindow(hwnd);
    }
}
