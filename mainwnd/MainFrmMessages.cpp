// The main window's message table (control events, worker results, timers,
// frame messages, the end of the program) and its notification table (page
// switches, exit, device search box, trees, information tabs, forwarding to
// the page shown).
//
// Each private message has one case in HandlePrivateMessage: a feature that
// adds a handler adds its case there.
#include <bit>
#include <memory>
#include <utility>

#include "control/Dravlink.h"
#include "devconfig/ConfigDlg.h"
#include "devconfig/DeviceConfig.h"
#include "devconfig/KvConfig.h"
#include "devconfig/RemoteControl.h"
#include "devconfig/RemoteUpdate.h"
#include "fences/KvRegion.h"
#include "mainwnd/DeviceGPSThread.h"
#include "mainwnd/MainFrmAlarmInfo.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/MainFrmSearchMenu.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PreviewAlarm.h"
#include "playback/KvPlayBack.h"
#include "search/KvHistory.h"
#include "search/KvSearch.h"
#include "search/SearchEvent.h"
#include "search/SearchGPS.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "shell/web/JsText.h"
#include "win/Window.h"

using dui::CControlUI;
using dui::CTreeListUI;
using dui::TNotifyUI;
using dui::TreeListNode;

namespace {

// The tree a row belongs to, or null when the sender is no tree row.
CTreeListUI* TreeOfRow(CControlUI* row, CTreeListUI* a, CTreeListUI* b) {
    // The class name is tested first, then membership: a label row of some other list passes the
    // first test but gets an index below 0 from both trees, so the answer is null. The first tree
    // that knows the row wins, and a null tree is skipped.
    if (!row || std::wstring(row->GetClass()) != L"ListLabelElementUI") return nullptr;
    for (CTreeListUI* tree : {a, b})
        if (tree && tree->GetItemIndex(row) >= 0) return tree;
    return nullptr;
}

}  // namespace

// ---- Messages ----------------------------------------------------------------

LRESULT CMainFrmDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A call that arrives once the window handle is no longer valid ends with 1, before a page or
    // the base class is touched.
    if (!win::IsWindow(m_hWnd)) return 1;
    switch (uMsg) {
    // The release comes before the end of the process, and the break still hands the message to
    // the base class afterwards.
    case WM_DESTROY:
        ReleaseAtExit();
        EndProcess();
        break;
    case WM_STOP_SIGNAL:
        // SIGTERM or SIGINT: the operator's exit without its question.
        ExitConfirmed();
        return 0;
    // Answered with 0 whatever HandleLiveMessage returns, so the base class does not see this
    // request.
    case WM_GEOCODE_REQUEST:
        HandleLiveMessage(uMsg, wParam, lParam);
        return 0;
    // Esc ends here with 0 and does not reach the base class. Other keys break out of the switch
    // and go on to it.
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            if (m_pPreview) m_pPreview->SetFullScreen(false);
            // Typing stays in the search box, so its popup hears Esc from here.
            if (m_pSearchMenu) m_pSearchMenu->Hide();
            return 0;
        }
        break;
    // A timer id that HandleTimer does not know goes on to the base class, which may own it.
    case WM_TIMER:
        if (HandleTimer(wParam)) return 0;
        break;
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDBLCLK: {
        // The flag starts as TRUE, so OnDblClick has to clear it for the base class to get the
        // double click as well.
        BOOL handled = TRUE;
        LRESULT r = OnDblClick(uMsg, wParam, lParam, handled);
        if (handled) return r;
        break;
    }
    default:
        // Both ends of the range count, which gives 51 ids from WM_USER + 200 to WM_USER + 250. A
        // private message with an id outside it does not reach HandlePrivateMessage from here,
        // even if it has a case there. When the answer is false, the message falls through to the
        // base class.
        if (uMsg >= WM_USER + 200 && uMsg <= WM_USER + 250 && HandlePrivateMessage(uMsg, wParam, lParam)) return 0;
        break;
    }
    return dui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// Walks from the settings window to its dialog, the device part and the page. A link that is
// missing on the way gives null, so callers must test the result.
CRemoteControl* CMainFrmDlg::RemoteControlPage() const {
    CConfigDlg* dlg = m_pConfig ? m_pConfig->GetConfigDlg() : nullptr;
    CDeviceConfig* part = dlg ? dlg->GetDeviceConfig() : nullptr;
    return part ? part->GetRemoteControl() : nullptr;
}

// True means the message is used up, which holds even when the page it was meant for does not
// exist. Ownership of pointers differs by case: the format record and the row elements are taken
// over here, while the texts and the other records are read in place and not freed. A new case has
// to follow the rule its sender expects.
bool CMainFrmDlg::HandlePrivateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_DEVICE_INFO:
        OnDeviceInfo(reinterpret_cast<const wchar_t*>(wParam));
        return true;
    case WM_SERVER_STATE:
        OnServerState(reinterpret_cast<const wchar_t*>(wParam));
        return true;
    case WM_FORMAT_RESULT: {
        // The posted record is freed here in every case.
        std::unique_ptr<FormatResultRecord> record(reinterpret_cast<FormatResultRecord*>(wParam));
        if (CRemoteControl* page = RemoteControlPage(); page && record) page->OnFormatProgress(*record);
        return true;
    }
    case WM_REMOTE_UPDATE_EVENT: {
        CRemoteControl* page = RemoteControlPage();
        CRemoteUpdate* wnd = page ? page->GetRemoteUpdate() : nullptr;
        // The record is borrowed for the length of this call, unlike the format record above, so
        // it has to stay alive until the handler returns.
        if (wnd && wParam) wnd->OnUpdateProgress(*reinterpret_cast<const RemoteUpdateRecord*>(wParam));
        return true;
    }
    // These two are used up without any action, which keeps them from reaching HandleLiveMessage
    // through the default case.
    case WM_CONTROL_EVENT29:
    case WM_CONTROL_EVENT26:
        return true;
    case WM_ALARM_GPS_ROW:
    case WM_ALARM_OTHER_ROW:
    case WM_ALARM_EXIGENCE_ROW:
    case WM_ALARM_TRACK_ROW:
    case WM_ALARM_OVERSPEED_ROW:
    case WM_ALARM_ONOFFLINE_ROW:
    case WM_ALARM_HDD_ROW:
    case WM_ALARM_TYRE_ROW:
    case WM_HISTORY_GPS_ROW:
    case WM_SEARCH_ALARM_ROW:
    case WM_SEARCH_ALARM_ROW2:
    case WM_SEARCH_GPS_ROW:
    case WM_SEARCH_IO_ROW:
    case WM_SEARCH_LOG_ROW:
    case WM_MILEAGE_ROW:
        // The element travels in lParam and InsertPostedRow takes ownership of it, so nothing here
        // may use the pointer afterwards.
        InsertPostedRow(uMsg, reinterpret_cast<CControlUI*>(lParam));
        return true;
    // The seconds pass through a signed type, so a negative value keeps its sign. bit_cast
    // requires LPARAM to be as wide as a double. For example, wParam 90 with the bits of 45.5 in
    // lParam adds the point (90.0, 45.5).
    case WM_SPEED_GRAPH_POINT:
        // (elapsed seconds, the speed's bits): the point travels in the
        // message, so none is lost or doubled while the worker moves on.
        if (m_pHistory && m_pHistory->GetSpeedGraph())
            m_pHistory->GetSpeedGraph()->AddSpeedPoint(static_cast<double>(static_cast<long long>(wParam)),
                                                       std::bit_cast<double>(lParam));
        return true;
    case WM_SEARCHGPS_PROGRESS:
        if (m_pSearch && m_pSearch->GetSearchDlg() && m_pSearch->GetSearchDlg()->GetGpsPage())
            m_pSearch->GetSearchDlg()->GetGpsPage()->RequestRowPosition(static_cast<int>(wParam));
        return true;
    case WM_CREATE_GEO_VIEW:
        if (m_pPreview) m_pPreview->CreateGetGEOWebView();
        return true;
    case WM_EVENT_DOWNLOAD_PROGRESS:
        if (CSearchEvent* page = EventPage(); page && wParam) {
            const auto* r = reinterpret_cast<const EventDownloadProgressRecord*>(wParam);
            // A record with an error goes to the same page call that reports a finished file, with
            // the error number first and the language text where a success passes the path. Only a
            // record with error 0 moves the progress display.
            if (r->error != 0) page->OnEventFileDownloaded(r->error, r->deviceId, GetLangText(L"SearchEvent_DownloadError"));
            else page->SetDownloadProgress(r->deviceId, r->done, r->total, r->countFirst, r->countSecond);
        }
        return true;
    case WM_EVENT_DOWNLOAD_STATE:
        if (CSearchEvent* page = EventPage(); page && wParam) {
            const auto* r = reinterpret_cast<const EventDownloadStateRecord*>(wParam);
            page->OnEventFileDownloaded(0, r->text, r->path);
        }
        return true;
    case WM_WEBSERVICE_UNREACHABLE:
        ShowWebServiceFailure(m_hWnd);
        return true;
    // Shows the settings window first and then turns it to the client settings page, if its dialog
    // exists.
    case WM_WEBSERVICE_FAILED:
        if (m_pConfig) {
            m_pConfig->Show();
            if (m_pConfig->GetConfigDlg()) m_pConfig->GetConfigDlg()->ShowClientConfigPage();
        }
        return true;
    default:
        // Ids without a case above get a second chance in HandleLiveMessage, and its false sends
        // them on to the base class.
        return HandleLiveMessage(uMsg, wParam, lParam);
    }
}

// A posted row element goes to the list its message names, which owns it
// from then on. An element whose list is missing is freed.
void CMainFrmDlg::InsertPostedRow(UINT uMsg, CControlUI* posted) {
    // The pointer holds the element until a list has taken it, so each way out that does not call
    // release() frees it.
    std::unique_ptr<CControlUI> element(posted);
    if (!element) return;
    // The preview is offered every row first and gets a plain pointer. Its true means it has taken
    // the element, and only then is the ownership given up; releasing before the answer would leak
    // a refused row.
    if (m_pPreview && m_pPreview->InsertPostedElement(uMsg, element.get())) {
        element.release();
        return;
    }
    switch (uMsg) {
    case WM_HISTORY_GPS_ROW:
        // release() runs only when the page exists. Without the page the element stays with the
        // smart pointer and is freed on return, and the cases below work the same way.
        if (m_pHistory) m_pHistory->InsertPostedRow(element.release());
        break;
    case WM_SEARCH_ALARM_ROW:
    case WM_SEARCH_ALARM_ROW2:
        if (m_pSearch) m_pSearch->InsertAlarmRow(element.release());
        break;
    case WM_SEARCH_GPS_ROW:
        if (m_pSearch) m_pSearch->InsertGpsRow(element.release());
        break;
    case WM_SEARCH_LOG_ROW:
        if (m_pSearch) m_pSearch->InsertLogRow(element.release());
        break;
    case WM_SEARCH_IO_ROW:
        if (m_pSearch) m_pSearch->InsertIORow(element.release());
        break;
    case WM_MILEAGE_ROW:
        if (m_pSearch) m_pSearch->InsertMileageRow(element.release());
        break;
    // A row that belongs to the preview's lists but was not taken by it ends here and is freed.
    default:
        break;
    }
}

CSearchEvent* CMainFrmDlg::EventPage() const {
    return m_pSearch && m_pSearch->GetSearchDlg() ? m_pSearch->GetSearchDlg()->GetEventPage() : nullptr;
}

// Window timers repeat, so each case kills its timer to make it fire once. The kill comes before
// the work: if the work starts the same id again, the new timer survives.
bool CMainFrmDlg::HandleTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_TREE_SYNC:
        win::KillTimer(m_hWnd, id);
        SyncTreeSelection();
        return true;
    case TIMER_EVENT_DOWNLOAD:
        win::KillTimer(m_hWnd, id);
        if (CSearchEvent* page = EventPage()) page->OnDownloadTimeout();
        return true;
    case TIMER_HISTORY_MAP_INIT:
        win::KillTimer(m_hWnd, id);
        if (m_pHistory) m_pHistory->InitMapScript();
        return true;
    default:
        return false;
    }
}

// ---- Notifications -----------------------------------------------------------

void CMainFrmDlg::Notify(TNotifyUI& msg) {
    // Picks one branch by the notification's type, then passes the message on to the playback and
    // region pages if they are shown. playbackDone records that playback has already had this
    // message, so that it does not act on it twice.
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    bool playbackDone = false;

    if (type == DUI_MSGTYPE_WINDOWINIT) {
        InitWindow();
    } else if (type == DUI_MSGTYPE_KILLFOCUS) {
        if (name == L"Mainfrm_RichFind") {
            msg.pSender->SetVisible(false);
        } else if (name == L"Mainfrm_Edit_Search" && m_pSearchMenu) {
            m_pSearchMenu->Hide();
        }
    } else if (type == DUI_MSGTYPE_CLICK) {
        // False skips the forwarding at the end, because after an exit click the pages may no
        // longer exist.
        if (!HandleClick(msg)) return;
    } else if (type == DUI_MSGTYPE_VALUECHANGED) {
        // The history page comes first, and playback gets the change only when history is hidden.
        // The forwarding below would reach playback a second time without the flag.
        if (IsShown(HistoryRoot())) {
            m_pHistory->Notify(msg);
        } else if (IsShown(PlaybackRoot())) {
            m_pPlayBack->Notify(msg);
            playbackDone = true;
        }
    } else if (type == DUI_MSGTYPE_ITEMEXPAND || type == DUI_MSGTYPE_ITEMCOLLAPSE || type == DUI_MSGTYPE_DROPDOWN ||
               type == DUI_MSGTYPE_MOUSEENTER || type == DUI_MSGTYPE_MOUSELEAVE) {
        // nothing
    } else if (type == DUI_MSGTYPE_ITEMSELECT && name == L"Mainfrm_Edit_Search") {
        OnSearchItemSelect();
    } else if (type == DUI_MSGTYPE_TIMEINVALID) {
        ShowRefusedTime(msg.pSender);
    } else if (type == DUI_MSGTYPE_TEXTCHANGED && name == L"Mainfrm_Edit_Search") {
        OnSearchTextChanged();
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        // Item clicks arrive from other lists too. A row outside both trees leaves the node null,
        // and the click then goes only through the forwarding at the end.
        CTreeListUI* tree = TreeOfRow(msg.pSender, m_pTree, m_pMultiTree);
        TreeListNode* node = tree ? CTreeListUI::NodeOf(msg.pSender) : nullptr;
        if (node && tree == m_pTree) {
            OnTreeItemClick(msg, node);
            // OnTreeItemClick passes the message to playback itself, whether or not that page is
            // shown.
            playbackDone = true;
        } else if (node && tree == m_pMultiTree) {
            OnMultiTreeItemClick(msg, node);
        }
    } else if (type == DUI_MSGTYPE_HEADERCLICK) {
        if (m_pSearch && (IsShown(SearchRoot()) || IsShown(StatisticsRoot()))) m_pSearch->Notify(msg, m_pSearch, nullptr);
    } else if (type == DUI_MSGTYPE_ITEMACTIVATE || type.rfind(L"Mainfrm_Menu_", 0) == 0 ||
               type.rfind(L"Preview_Wndnum_", 0) == 0 || type.rfind(L"Preview_Menu_", 0) == 0) {
        // The menu commands arrive as the type itself. Searching with rfind from position 0
        // matches only at the start, so the type Preview_Menu_X passes and X_Preview_Menu_ does
        // not.
        if (IsShown(PreviewRoot())) m_pPreview->Notify(msg);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // The position in this table is also the page index in m_pTabDevice, so its order has to
        // match the order of the panels there: Mainfrm_Device selects page 1. A name that is not
        // listed leaves tab at -1, and the change belongs to the page shown.
        static const wchar_t* const kTabs[] = {L"Mainfrm_GPS", L"Mainfrm_Device", L"Mainfrm_StateInfo",
                                               L"Mainfrm_AlarmInfo"};
        int tab = -1;
        for (int i = 0; i < 4; ++i)
            if (name == kTabs[i]) tab = i;
        if (tab >= 0) {
            if (m_pTabDevice && tab < m_pTabDevice->GetCount()) m_pTabDevice->SelectItem(tab);
        } else {
            ForwardToVisiblePage(msg);
        }
    } else if (type == DUI_MSGTYPE_MENU) {
        if (!OnTreeMenu()) return;
    } else if (type == L"Search_Menu_Filter") {
        if (m_pSearch) m_pSearch->Notify(msg, m_pSearch, nullptr);
    }

    // These two pages are served here rather than in ForwardToVisiblePage, which does not know
    // them.
    if (!playbackDone && IsShown(PlaybackRoot())) m_pPlayBack->Notify(msg);
    if (IsShown(RegionRoot())) m_pRegion->Notify(msg);
}

// The page shown gets what the main window does not handle itself.
void CMainFrmDlg::ForwardToVisiblePage(TNotifyUI& msg) {
    // The first page found visible gets the message and the rest do not. Search and statistics
    // share one object, which is also given the main tree to work with.
    if (IsShown(PreviewRoot())) {
        m_pPreview->Notify(msg);
    } else if (IsShown(HistoryRoot())) {
        m_pHistory->Notify(msg);
    } else if (m_pSearch && (IsShown(SearchRoot()) || IsShown(StatisticsRoot()))) {
        m_pSearch->Notify(msg, m_pSearch, m_pTree);
    }
}

// Answers false when the handling ends without the forwarding that follows
// every notification.
bool CMainFrmDlg::HandleClick(TNotifyUI& msg) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    // The page is shown before the tree tab is chosen, and the sync timer is started last so that
    // the selection is matched once both have changed. Tree tab 1 goes with the search page and
    // tab 0 with the other pages.
    auto switchPage = [this](void (CMainFrmDlg::*show)(), int treeTab) {
        (this->*show)();
        SetTreeTab(treeTab);
        RestartTreeSyncTimer(100);
    };
    if (name == L"MainFrm_ClearAlarm") {
        if (m_pAlarmInfo) m_pAlarmInfo->ClearAlarm();
    } else if (name == L"Mainfrm_Label_Schedule") {
        if (m_pConfig) {
            m_pConfig->StopAlarmLinkageActions();
            msg.pSender->SetVisible(false);
        }
    } else if (name == L"Preview_BtClose") {
        OnExitClicked();
        return false;  // the window may be gone
    } else if (name == L"Preview_BtPreview") {
        switchPage(&CMainFrmDlg::ShowPreviewPage, 0);
    } else if (name == L"Preview_BtHistory" || name == L"pewview_bthistory") {
        switchPage(&CMainFrmDlg::ShowHistoryPage, 0);
    } else if (name == L"Preview_BtVideodown" || name == L"pewview_btplayback") {
        switchPage(&CMainFrmDlg::ShowPlaybackPage, 0);
    } else if (name == L"Preview_BtConfig") {
        // The settings open without a page switch, so the tree tab stays as it is and the sync is
        // put off longer than after a switch.
        if (m_pConfig) m_pConfig->Show();
        RestartTreeSyncTimer(3000);
    } else if (name == L"Preview_BtDvrUpdate") {
        OpenDvrUpdate();
        RestartTreeSyncTimer(100);
    } else if (name == L"Preview_BtRegion") {
        switchPage(&CMainFrmDlg::ShowRegionPage, 0);
    } else if (name == L"Preview_BtHideWnd" || name == L"Preview_BtShowWnd") {
        ShowDevicePanel(name == L"Preview_BtHideWnd" ? 1 : 0);
    } else if (name == L"Preview_BtHidePreview" || name == L"Preview_BtShowPreview") {
        // The same pair of buttons serves two pages. On the preview page the button's name sets
        // the state outright, while elsewhere the playback side panel is toggled from its present
        // state.
        const bool hide = name == L"Preview_BtHidePreview";
        if (IsShown(PreviewRoot())) {
            m_bPreviewLowerHidden = hide;
            m_pPreview->HideLowerPanel(hide);
            SetShown(m_pBtHidePreview, !hide);
            SetShown(m_pBtShowPreview, hide);
        } else if (m_pPlayBack) {
            // Read before the toggle, so the buttons are set for the state that follows. With the
            // panel visible, the hide button goes, the show button appears, and the toggle then
            // closes the panel.
            const bool panelShown = m_pPlayBack->IsSidePanelVisible();
            SetShown(m_pBtHidePreview, !panelShown);
            SetShown(m_pBtShowPreview, panelShown);
            m_pPlayBack->ToggleSidePanel();
        }
    } else if (name == L"pewview_btsearch") {
        // Does nothing when the search page is already open. The click came from a button with
        // another name, so the Preview_BtSearch option has to be marked by hand to match the page.
        if (SearchRoot() && !SearchRoot()->IsVisible()) {
            SetTreeTab(1);
            RestartTreeSyncTimer(100);
            ShowOnlyPage(SearchRoot());
            SetShown(m_pBtHidePreview, false);
            SetShown(m_pBtShowPreview, false);
            if (auto* option = static_cast<dui::COptionUI*>(Find(L"Preview_BtSearch"))) option->Selected(true);
        }
    } else if (name == L"pewview_btlinkage") {
        if (m_pConfig) {
            m_pConfig->Show();
            if (m_pConfig->GetConfigDlg()) m_pConfig->GetConfigDlg()->ShowAlarmLinkagePage();
        }
    } else if (name == L"pewview_btremotecontrol") {
        // Without a settings window the click ends here and is not forwarded either.
        if (!m_pConfig) return false;
        m_pConfig->Show();
        m_pConfig->ShowRemoteControlPage();
    } else if (name == L"Mainfrm_btFind") {
        msg.pSender->SetVisible(false);
    } else if (name == L"Mainfrm_BtPicFind") {
        SelectVehicleFromSearchBox();
    } else if (name == L"Preview_BtMin" || name == L"Preview_BtMax" || name == L"Preview_BtRestore") {
        const WPARAM command = name == L"Preview_BtMin" ? SC_MINIMIZE : name == L"Preview_BtMax" ? SC_MAXIMIZE : SC_RESTORE;
        // SendMessage returns after the command has been handled, so the preview restores its
        // layout for the new window state.
        SendMessage(WM_SYSCOMMAND, command, 0);
        if (m_pPreview) m_pPreview->RestoreLayout();
    } else if (name == L"Preview_BtSearch") {
        switchPage(&CMainFrmDlg::ShowSearchPage, 1);
    } else if (name == L"Preview_BtStatistics") {
        switchPage(&CMainFrmDlg::ShowStatisticsPage, 0);
    } else {
        // A click on a control not named above belongs to the page shown.
        ForwardToVisiblePage(msg);
    }
    return true;
}

void CMainFrmDlg::ShowRefusedTime(CControlUI* sender) {
    // The sender is cast only after GetInterface has confirmed that it is a date and time box;
    // other senders show no message.
    auto* box = sender ? static_cast<dui::CDateTimeUI*>(sender->GetInterface(L"DateTime")) : nullptr;
    if (!box) return;
    std::wstring text = GetLangText(L"DateTime_Invalid");
    const size_t at = text.find(L"{text}");
    // The placeholder {text} is 6 characters long and is replaced once. "Invalid: {text}" with the
    // refused text "25:70" becomes "Invalid: 25:70", and a language text without the placeholder
    // is shown unchanged.
    if (at != std::wstring::npos) text.replace(at, 6, box->RefusedText().c_str());
    kvui::ShowMessageDialog(m_hWnd, GetLangText(L"PathConfig_Message_ClueOn").c_str(), text.c_str(), 0,
                            kvui::MB_ICONKIND_EXCLAMATION);
}

void CMainFrmDlg::OnExitClicked() {
    const UINT answer = kvui::ShowMessageDialog(m_hWnd, GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                                                GetLangText(L"MainFrm_MessageboxConfirmExit").c_str(), 1,
                                                kvui::MB_ICONKIND_HAND);
    // Only the answer 1 leads to the exit; any other result leaves the program running.
    if (answer == 1) ExitConfirmed();
}

void CMainFrmDlg::ExitConfirmed() {
    // The exiting state is written before the busy test, so it already stands while the close is
    // still waiting for the replay.
    WriteInstanceState(program::InstanceBlock(), kInstanceExiting);
    if (m_pHistory && m_pHistory->IsBusy()) {
        // The GPS worker closes the window once the history replay has ended.
        m_bClosePending = true;
        // The flag must be set before the wake, or the worker could look at it too early and go
        // back to waiting.
        if (m_pGpsThread) m_pGpsThread->Wake();
        return;
    }
    Close(1);
}

// Where the operator's click lies in the node's row: the cursor's x less
// the row's left edge. A click made by the sync lies nowhere (-1).
int CMainFrmDlg::ClickOffsetInRow(const TNotifyUI& msg, const TreeListNode* node) const {
    // The position comes from the cursor at the time of handling, not from the message. With the
    // cursor at client x 130 and a row starting at 100, the result is 30. A result of -1 misses
    // every range whose left edge is 0 or more, so a click made by the sync does not toggle
    // anything there.
    if (msg.wParam == kSyncItemClick || !node->row) return -1;
    POINT pt{};
    win::GetCursorPos(&pt);
    win::ScreenToClient(m_hWnd, &pt);
    return pt.x - node->row->GetPos().left;
}

// Handles a click in the main tree in a fixed order: the selection is carried to the trees and the
// map, the node is expanded or collapsed, the pages get the click, and the information panels
// follow last.
void CMainFrmDlg::OnTreeItemClick(TNotifyUI& msg, TreeListNode* node) {
    if (node->kind == dui::TREENODE_VEHICLE) {
        SelectDeviceInTrees(std::wstring(node->text), m_pTree);
        // The vehicle name is quoted for the script, so a quote or backslash in it stays part of
        // the string and cannot break the call.
        if (m_pPreview) m_pPreview->RunMapScript(L"ShowCarInfo(" + kvweb::JsQuote(node->text) + L")");
    }
    const int x = ClickOffsetInRow(msg, node);
    const dui::TreeListRange expander = m_pTree->GetExpanderRange(node);
    // Both edges count as a hit. With a range of 4 to 20, an offset of 12 flips the node between
    // open and closed.
    if (x >= expander.left && x <= expander.right) m_pTree->ExpandNode(node, !node->expanded);

    ForwardToVisiblePage(msg);
    // Playback hears of the click even while hidden. Notify marks it as done, so it is not sent
    // again.
    if (m_pPlayBack) m_pPlayBack->Notify(msg);

    // The information tabs follow the kind of node: channel state for a
    // channel, device information for a vehicle.
    CControlUI* stateTab = Find(L"Mainfrm_StateInfo");
    CControlUI* deviceTab = Find(L"Mainfrm_Device");
    // The open panel changes only when its own tab is about to be hidden: 1 becomes 2 for a
    // channel and 2 becomes 1 for a vehicle. An operator who is looking at panel 0 or 3 stays
    // there, and just the tab buttons are exchanged.
    const int panel = m_pTabDevice ? m_pTabDevice->GetCurSel() : -1;
    if (node->kind == dui::TREENODE_CHANNEL && stateTab && !stateTab->IsVisible()) {
        stateTab->SetVisible(true);
        SetShown(deviceTab, false);
        if (panel == 1) {
            if (auto* option = static_cast<dui::COptionUI*>(stateTab)) option->Selected(true);
            if (m_pTabDevice && m_pTabDevice->GetCount() > 2) m_pTabDevice->SelectItem(2);
        }
    } else if (node->kind == dui::TREENODE_VEHICLE && deviceTab && !deviceTab->IsVisible()) {
        deviceTab->SetVisible(true);
        SetShown(stateTab, false);
        if (panel == 2) {
            if (auto* option = static_cast<dui::COptionUI*>(deviceTab)) option->Selected(true);
            if (m_pTabDevice && m_pTabDevice->GetCount() > 1) m_pTabDevice->SelectItem(1);
        }
    }
    OnTreeNodeChosen(node);
    RefreshPanelsForNode(node);
}

// Works like the main tree's click, with check boxes added. The click goes on to the search page
// alone, and only while that page is shown.
void CMainFrmDlg::OnMultiTreeItemClick(TNotifyUI& msg, TreeListNode* node) {
    if (node->kind == dui::TREENODE_VEHICLE) {
        SelectDeviceInTrees(std::wstring(node->text), m_pMultiTree);
        if (m_pPreview) m_pPreview->RunMapScript(L"ShowCarInfo(" + kvweb::JsQuote(node->text) + L")");
    }
    const int x = ClickOffsetInRow(msg, node);
    const dui::TreeListRange expander = m_pMultiTree->GetExpanderRange(node);
    const dui::TreeListRange check = m_pMultiTree->GetCheckBoxRange(node);
    if (x >= expander.left && x <= expander.right) m_pMultiTree->ExpandNode(node, !node->expanded);
    if (x >= check.left && x <= check.right) {
        // The node's own state is changed first, because the next line reads it back and gives it
        // to the whole subtree. Clicking a checked node clears it and everything below it.
        node->ToggleCheck(node->checked ? TREELIST_UNCHECKED : TREELIST_CHECKED);
        m_pMultiTree->SetSubtreeCheck(node, node->checked);
    }
    if (m_pSearch && IsShown(SearchRoot())) m_pSearch->Notify(msg, m_pSearch, m_pMultiTree);
}

void CMainFrmDlg::OnSearchItemSelect() {
    // Without a chosen match or a search box, the text and the selection stay as they are.
    const kvui::CSearchDeviceWnd::Device* chosen = m_pSearchMenu ? m_pSearchMenu->GetChosen() : nullptr;
    if (!chosen || !m_pEditSearch) return;
    m_bIgnoreNextSearchChange = true;
    m_pEditSearch->SetText(chosen->name.c_str());
    // This layer's edits report typed changes only: no change notice follows
    // the copy, and the flag must not swallow the operator's next key.
    m_bIgnoreNextSearchChange = false;
    // The chosen match is the vehicle the operator was looking for.
    SelectVehicleFromSearchBox();
}

void CMainFrmDlg::OnSearchTextChanged() {
    // The flag covers one change only and is cleared by it, so the following change searches
    // again.
    if (m_bIgnoreNextSearchChange) {
        m_bIgnoreNextSearchChange = false;
        return;
    }
    if (!m_pSearchMenu || !m_pEditSearch) return;
    RECT rc = m_pEditSearch->GetPos();
    // The popup's corner lies 6 pixels left of the box and 6 above its lower edge. A box with left
    // 200 and bottom 40 gives (194, 34) in the window, which is then turned into screen
    // coordinates for ShowAt.
    POINT pt{rc.left - 6, rc.bottom - 6};
    win::ClientToScreen(m_hWnd, &pt);
    m_pSearchMenu->ShowAt(pt);
    m_pSearchMenu->AdjustPosition();
    SearchTree(std::wstring(m_pEditSearch->GetText()));
}
