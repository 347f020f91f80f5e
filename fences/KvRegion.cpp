/*
 * Turns button clicks on the fence page into map scripts or modal fence dialogs, and turns
 * finished drawings into the drawn-fence dialog. A drawing arrives either straight from the bound
 * native function or through a locked queue whose own thread polls for messages; both paths end in
 * OnRegionDrawn. CurrentRegionPage leads the static callback to the live page, and CurrentEfShape
 * carries the chosen shape over to the dialog that stores it. InitPage has to come before LoadMap,
 * which loads no map without a host.
 */
#include "fences/KvRegion.h"

#include "fences/EfRecords.h"
#include "fences/RegionAddDlg.h"
#include "fences/RegionDashAlarmDlg.h"
#include "fences/RegionManageDlg.h"
#include "fences/RegionAdd_define_Dlg.h"
#include "fences/RegionGlobals.h"
#include "fences/UIProcessThread.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/control/Dravlink.h"
#include "shell/host/PageHost.h"
#include "shell/web/WkeWebkit.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Sync.h"
#include "win/Window.h"
#include "wke/WebView.h"

namespace {

constexpr DWORD kDialogStyle = 0x96C80000u;  // popup, visible, clip siblings and children, caption, system menu
// Push sends no signal, so a new message can wait up to this long. One message is taken per round.
constexpr DWORD kQueueRoundMs = 100;

// `button` is the control's name in the skin; `text` is a key for GetLangText, not the shown
// words.
struct ButtonText {
    const wchar_t* button;
    const wchar_t* text;
};
constexpr ButtonText kButtonTexts[] = {
    {L"region_newef", L"Region_newef"},       {L"region_newef_defined", L"RegionDashShip_defined"},
    {L"region_manageef", L"Region_manageef"}, {L"region_distance", L"Region_distance"},
    {L"region_refresh", L"Region_refresh"},   {L"region_log", L"Region_log"},
};

}  // namespace

std::vector<std::wstring> RegionScripts(int kind, const std::string& xys) {
    if ((kind != kEfRound && kind != kEfRectangle) || !IsEfShapeComplete(kind, xys)) return {};
    // Checked numbers only: digits, one point, a sign and commas.
    const std::wstring numbers = win::Cp936ToWide(xys);
    // Clearing comes first, or it would wipe the shape just drawn. A round fence with point text T
    // gives deleteAllOverlays() and then showCircle("T").
    return {L"deleteAllOverlays()", (kind == kEfRound ? L"showCircle(\"" : L"FillRegion(\"") + numbers + L"\")"};
}

// ---- message queue --------------------------------------------------------------

SThreadRegionMsg::~SThreadRegionMsg() { StopQueue(); }

// Runs from the page's destructor and again from the base's, where the queue is already empty. The
// flag goes up first so that the thread takes no further round.
void SThreadRegionMsg::StopQueue() {
    m_stop = true;
    {
        CLockerGuard guard(m_lock);
        for (RegionMsg* msg : m_msgs) delete msg;
        m_msgs.clear();
    }
    // Called with the lock released: Run takes the same lock, and waiting for it while holding the
    // lock would block both sides.
    Stop(2000);
}

// Takes ownership of the message: Run deletes it after handling, or StopQueue deletes it
// unhandled.
void SThreadRegionMsg::Push(RegionMsg* msg) {
    if (!msg) return;
    {
        CLockerGuard guard(m_lock);
        m_msgs.push_back(msg);
    }
    std::call_once(m_startOnce, [this] { Start(1); });
}

size_t SThreadRegionMsg::QueuedCount() {
    CLockerGuard guard(m_lock);
    return m_msgs.size();
}

void SThreadRegionMsg::Run() {
    while (!m_stop && !IsStopping()) {
        RegionMsg* msg = nullptr;
        {
            CLockerGuard guard(m_lock);
            if (!m_msgs.empty()) {
                // The message leaves the queue under the lock but is handled after it is released.
                // The handler can sit in a modal dialog for a long time, and Push would block for
                // all of it.
                msg = m_msgs.front();
                m_msgs.pop_front();
            }
        }
        if (msg) {
            // Other kinds are dropped and freed without a handler.
            if (msg->kind == 1) OnRegionDrawn(msg->text.c_str());
            delete msg;
        }
        // Serves as the pause between rounds and also ends early when the stop event is set.
        win::WaitForSingleObject(StopEvent(), kQueueRoundMs);
    }
}

// ---- menu and control factory ------------------------------------------------------

void RegionMenuWnd::InitMenuText() {
    if (dui::CControlUI* c = m_pm.FindControl(L"regionadd_label_round")) c->SetText(GetLangText(L"Region_typeRound").c_str());
    if (dui::CControlUI* c = m_pm.FindControl(L"regionadd_label_rectangle"))
        c->SetText(GetLangText(L"Region_typeRectangle").c_str());
}

dui::CControlUI* RegionDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && dui::CompareNoCase(pstrClass, L"MyWebBrowser2") == 0) return new kvweb::CWkeWebkitUI;
    return nullptr;
}

// ---- page -------------------------------------------------------------------------------

CKvRegion::CKvRegion(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, HINSTANCE instance)
    : m_hInstance(instance), m_skinFile(skinFile ? skinFile : L""), m_hParent(parent), m_pPM(pm) {
    CurrentRegionPage = this;
}

CKvRegion::~CKvRegion() {
    // The queue's thread may open dialogs: it ends before anything it uses goes.
    StopQueue();
    // The dialogs were given a pointer to this page, so they go while it is still whole.
    delete m_pDefineDlg;
    m_pDefineDlg = nullptr;
    delete m_pManageDlg;
    m_pManageDlg = nullptr;
    delete ZoneAlarmWindow.load();
    delete m_pAddDlg.exchange(nullptr);
    // The pointer is taken out of the global before the delete, so later readers find null instead
    // of a dying thread object.
    if (CUIProcessThread* notice = FenceNoticeThread.exchange(nullptr)) {
        notice->SetStop();
        delete notice;
    }
    // Clears the global only if it still names this page; a page created since then stays
    // registered.
    CKvRegion* self = this;
    CurrentRegionPage.compare_exchange_strong(self, nullptr);
}

bool CKvRegion::Create(CDravlink* control) {
    dui::CDialogBuilder builder;
    RegionDialogBuilderCallbackEx callback;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &callback);
    if (!m_pRoot) return false;
    m_pControl = control;
    SetUserGroupText(control ? control->GetUserGroup() : 0);
    return true;
}

void CKvRegion::FindButtons() {
    if (!m_pPM) return;
    m_pBtNewEf = m_pPM->FindControl(L"region_newef");
    m_pBtNewEfDefined = m_pPM->FindControl(L"region_newef_defined");
    m_pBtManageEf = m_pPM->FindControl(L"region_manageef");
    m_pBtDistance = m_pPM->FindControl(L"region_distance");
    m_pBtRefresh = m_pPM->FindControl(L"region_refresh");
    if (m_pBtDistance) m_pBtDistance->SetVisible(false);
}

void CKvRegion::SetButtonTexts() {
    if (!m_pPM) return;
    for (const ButtonText& b : kButtonTexts)
        if (dui::CControlUI* c = m_pPM->FindControl(b.button)) c->SetText(GetLangText(b.text).c_str());
}

void CKvRegion::InitPage(IPageHost* host) {
    m_pHost = host;
    FindButtons();
    SetButtonTexts();
    auto* notice = new CUIProcessThread;
    // Stored before the start, so code on the new thread already finds itself in the global.
    FenceNoticeThread = notice;
    notice->Start(1);
    win::Sleep(100);
}

void CKvRegion::LoadMap() {
    // The group number is the logged-in user's: known only after the login.
    if (m_pControl && program::LoggedIn) SetUserGroupText(m_pControl->GetUserGroup());
    // The group text above is refreshed on each call, but the map loads once. The count rises only
    // when the map control was found, so a call that came too early can be repeated.
    if (m_mapLoads > 0 || !m_pHost) return;
    m_mapUrl = L"map\\amapMap.html";
    m_pMap = m_pPM ? static_cast<kvweb::CWkeWebkitUI*>(m_pPM->FindControl(L"regionmap")) : nullptr;
    if (m_pMap) {
        m_pMap->LoadUrl(m_mapUrl);
        ++m_mapLoads;
        // The script's flag is the reverse of the setting: a nonzero CheckConvertgps sends 0, and
        // zero sends 1.
        const bool convert = m_pHost->NativeConfig().CheckConvertgps != 0;
        m_pMap->SetReadyScript(convert ? L"SetConvertCoorFlag(0)" : L"SetConvertCoorFlag(1)");
    }
    wke::BindFunction("InsertRegionData2", 1, &CKvRegion::OnInsertRegionData2);
}

void CKvRegion::OnPageHidden() { SetFenceNoticePageShown(false); }
void CKvRegion::OnPageShown() { SetFenceNoticePageShown(true); }

// Buttons are told apart by sender name, while the two shape choices arrive as message types of
// their own. A missing sender gives an empty name, which matches no button.
void CKvRegion::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"region_newef") ShowNewFenceMenu(msg.pSender);
        else if (name == L"region_newef_defined") OpenTypedFenceDialog();
        else if (name == L"region_manageef") OpenManageDialog();
        else if (name == L"region_distance") MeasureDistance();
        else if (name == L"region_refresh") ReloadMap();
        else if (name == L"region_log") OpenZoneAlarmWindow();
    } else if (type == L"regionadd_round") {
        DrawCircle();
    } else if (type == L"regionadd_rectangle") {
        DrawRectangle();
    }
}

void CKvRegion::RunScript(const std::wstring& script) {
    if (m_pMap) m_pMap->RunJs(script);
}

void CKvRegion::DrawCircle() {
    // Recorded before drawing starts, because the map reports only the points. RegionAddDlg reads
    // this value when it copies its request.
    CurrentEfShape = kEfRound;
    RunScript(L"drawCircle()");
}

void CKvRegion::DrawRectangle() {
    CurrentEfShape = kEfRectangle;
    RunScript(L"drawRectangle()");
}

void CKvRegion::MeasureDistance() { RunScript(L"getDistance()"); }

void CKvRegion::ReloadMap() {
    if (m_pMap) m_pMap->LoadUrl(m_mapUrl);
}

void CKvRegion::ShowNewFenceMenu(dui::CControlUI* sender) {
    if (!m_pBtNewEf || !sender) return;
    const RECT rc = m_pBtNewEf->GetPos();
    // The menu opens at the button's lower left corner: a button with left 10 and bottom 40 gives
    // (10, 40) in the parent's client area, then turned into screen coordinates.
    POINT pt{rc.left, rc.bottom};
    win::ClientToScreen(m_hParent, &pt);
    auto* menu = new RegionMenuWnd;
    menu->Init(sender, L"region_newefmenu.xml", pt);
}

void CKvRegion::OpenTypedFenceDialog() {
    if (m_pDefineDlg && !win::IsWindow(m_pDefineDlg->GetHWND())) {
        delete m_pDefineDlg;  // its window went without a close: made anew
        m_pDefineDlg = nullptr;
    }
    if (!m_pDefineDlg) {
        auto* dlg = new RegionAdd_define_Dlg;
        dlg->SetPage(this);
        if (!dlg->Create(nullptr, L"regionmanage", kDialogStyle, 0, 0, 0, 0, 0)) {
            delete dlg;
            return;
        }
        m_pDefineDlg = dlg;
    } else {
        m_pDefineDlg->ShowRoundForm();
    }
    // ForgetTypedDialog can clear the member during the modal loop, so this copy is then the last
    // pointer to the dialog. If the member is unchanged, the dialog is kept for the next opening.
    RegionAdd_define_Dlg* dlg = m_pDefineDlg;
    dlg->RunModal();
    // A closed dialog was forgotten by its close: it goes once its add has ended.
    if (m_pDefineDlg != dlg) delete dlg;
}

void CKvRegion::OpenManageDialog() {
    if (!m_pManageDlg) {
        auto* dlg = new RegionManageDlg(this);
        if (!dlg->Create(nullptr, L"regionmanage", kDialogStyle, 0, 0, 0, 0, 0)) {
            delete dlg;
            return;
        }
        // Kept only after a successful Create, so a failed one is tried again at the next click.
        // Later openings reuse the hidden dialog.
        m_pManageDlg = dlg;
    }
    m_pManageDlg->RunUntilHidden();
}

void CKvRegion::OpenZoneAlarmWindow() {
    // One window for the program: made at the first opening, shown again later.
    RegionDashAlarmDlg* dlg = ZoneAlarmWindow.load();
    if (!dlg) {
        dlg = new RegionDashAlarmDlg(this);
        if (!dlg->Create(nullptr, L"RegionDashShip", kDialogStyle, 0, 0, 0, 0, 0)) {
            delete dlg;
            return;
        }
    }
    dlg->RunUntilHidden();
}

void CKvRegion::ShowRegion(int kind, const char* xys) {
    // A refused fence gives an empty list, so not even the clearing script runs and the map keeps
    // what it shows.
    for (const std::wstring& script : RegionScripts(kind, xys ? xys : "")) RunScript(script);
}

void CKvRegion::OnInsertRegionData2(const std::vector<std::wstring>& args) {
    CKvRegion* page = CurrentRegionPage.load();
    if (!page || args.empty()) return;
    // Bypasses the queue: the dialog runs inside the callback, which returns once it is closed.
    page->OnRegionDrawn(win::WideToCp936(args[0]).c_str());
}

void CKvRegion::InsertRegionData(const char* text) {
    if (!text || !*text) return;
    auto* msg = new RegionMsg;
    msg->kind = 1;
    // The text is copied, so the caller's buffer need not outlive the call.
    msg->text = text;
    Push(msg);
}

// Creates, runs and deletes one dialog per drawing. The points are set before the window exists,
// so they are in place when the user can first press add.
void CKvRegion::OnRegionDrawn(const char* text) {
    if (!text || !*text) return;
    auto* dlg = new RegionAddDlg(m_hInstance);
    dlg->SetPage(this);
    dlg->SetPoints(text);
    m_pAddDlg = dlg;
    if (dlg->Create(nullptr, L"regionadd", kDialogStyle, 0, 0, 0, 0, 0)) dlg->RunModal();
    RegionAddDlg* expected = dlg;
    // The UI thread and the queue's thread can each have a dialog open, so the member is cleared
    // only if it still names this one.
    m_pAddDlg.compare_exchange_strong(expected, nullptr);
    delete dlg;
}
