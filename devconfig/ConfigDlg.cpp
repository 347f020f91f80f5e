/*
 * Builds the configuration window from its layout, keeps a device part and a client part together
 * in one container, and routes messages and notifications to them. While the base class builds the
 * layout, the "ConfigChild" element makes the builder callback construct both parts and add their
 * roots to the container. A part that cannot be built leaves its pointer null, so callers test the
 * pointers before use. The active part is not stored: it is read from the visibility of the two
 * roots. Two timers finish work that is delayed after a show or a search.
 */
#include "devconfig/ConfigDlg.h"

#include "devconfig/AlarmLinkage.h"
#include "devconfig/ClientConfig.h"
#include "devconfig/ConfigIds.h"
#include "devconfig/DeviceConfig.h"
#include "devconfig/IOWarningDlg.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

namespace {

// The shadow timer is started at most once in the process.
bool g_shadowTimerStarted = false;

}  // namespace

// ---- Layout -------------------------------------------------------------------

dui::CControlUI* CConfigDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    // Answers for the container element alone and returns null for other class names.
    if (std::wstring(pstrClass) != L"ConfigChild") return nullptr;
    auto* child = new CConfigChildPage;
    m_pDlg->m_pChild = child;
    CDravlink* control = m_pDlg->m_pControl;
    IPageHost* main = m_pDlg->m_pMainFrm;
    dui::CPaintManagerUI* pm = &m_pDlg->m_PaintManager;

    auto* device = new CDeviceConfig(L"Config_Device.xml", control, pm, main);
    // The root is added only when the page was built, and the dialog's pointer is set only when
    // both steps succeeded. A null m_pDeviceConfig therefore means that the window runs without a
    // device part.
    if (device->CreatePage() && child->Add(device->GetRoot())) {
        m_pDlg->m_pDeviceConfig = device;
    } else {
        delete device;
    }
    // The client part gets the paint manager in CreatePage, while the device part takes it in its
    // constructor. Failure is handled the same way: the object is deleted and m_pClientConfig
    // stays null.
    auto* client = new CClientConfig(L"Config_Client.xml", m_pDlg->m_pSettingsOwner);
    if (client->CreatePage(pm) && child->Add(client->GetRoot())) {
        m_pDlg->m_pClientConfig = client;
    } else {
        delete client;
    }
    return child;
}

CConfigDlg::CConfigDlg(CDravlink* control, IPageHost* pMainFrm, ISettingsOwner* settingsOwner)
    : m_pControl(control), m_pMainFrm(pMainFrm), m_pSettingsOwner(settingsOwner) {}

CConfigDlg::~CConfigDlg() {
    // The executor lets go of the window first, before the parts that posted work may reach are
    // deleted.
    m_executor.SetWindow(nullptr);
    delete m_pDeviceConfig;
    m_pDeviceConfig = nullptr;
    delete m_pClientConfig;
    m_pClientConfig = nullptr;
    // Deleted by its holder while the window lives: the window goes without
    // reaching this object again.
    DestroyDetached();
}

// When the window is destroyed, the object deletes itself here, so a holder must not use or delete
// its pointer afterwards. Nothing may touch a member after the delete.
void CConfigDlg::OnFinalMessage(HWND hWnd) {
    dui::WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

LRESULT CConfigDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Set before the base class builds the layout, so that the executor already has its window
    // while the parts are being constructed.
    m_executor.SetWindow(m_hWnd);
    return dui::WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
}

dui::CControlUI* CConfigDlg::CreateControl(LPCTSTR pstrClass) {
    // A temporary callback is enough for each element, because it holds nothing but the dialog
    // pointer; what it builds is stored in the dialog.
    return CConfigDialogBuilderCallbackEx(this).CreateControl(pstrClass);
}

void CConfigDlg::StartShadowOnce() {
    // m_bShadowCreated turns true only when the timer fires. The process-wide flag is set at once
    // and so also stops a second call made during the 5 ms in between.
    if (m_bShadowCreated || g_shadowTimerStarted) return;
    g_shadowTimerStarted = true;
    win::SetTimer(m_hWnd, configids::kTimerShadow, configids::kTimerMs, nullptr);
}

LRESULT CConfigDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Work posted through RunOnUiThread is run here before the message is looked at; a message the
    // executor takes goes no further.
    if (m_executor.RunPending(uMsg)) return 0;
    switch (uMsg) {
    // Returning here keeps the close from reaching the base class, so the window and its parts
    // stay alive for the next show.
    case WM_CLOSE:
        ShowWindow(false, false);
        return 0;
    case WM_TIMER:
        // A window timer repeats until it is killed, hence the KillTimer after the shadow is made.
        // The m_bShadowCreated test keeps a timer message that was already queued from creating a
        // second shadow.
        if (wParam == configids::kTimerShadow && !m_bShadowCreated) {
            m_shadow.ShowShadow(true);
            m_shadow.Create(&m_PaintManager);
            m_shadow.SetSize(4);
            m_shadow.SetPosition(1, 1);
            win::KillTimer(m_hWnd, configids::kTimerShadow);
            m_bShadowCreated = true;
            return 0;
        }
        // Used as a one-shot timer: Search in the device part starts it on this window, and it is
        // killed before the row is selected.
        if (wParam == configids::kTimerFoundRow) {
            win::KillTimer(m_hWnd, configids::kTimerFoundRow);
            if (m_pDeviceConfig) m_pDeviceConfig->SelectFoundRow();
            return 0;
        }
        break;
    default:
        break;
    }
    return dui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- Parts ----------------------------------------------------------------------

bool CConfigDlg::IsDeviceShown() const { return m_pDeviceConfig && IsShown(m_pDeviceConfig->GetRoot()); }
bool CConfigDlg::IsClientShown() const { return m_pClientConfig && IsShown(m_pClientConfig->GetRoot()); }

// Marks a left-hand button as chosen when the page was opened by code instead of by a click. A
// missing control, or one without the Option interface, is skipped.
void CConfigDlg::CheckOption(const wchar_t* name) {
    if (auto* c = m_PaintManager.FindControl(name)) {
        if (auto* option = static_cast<dui::COptionUI*>(c->GetInterface(L"Option"))) option->Selected(true);
    }
}

void CConfigDlg::HideIOWarningPage() {
    if (m_pDeviceConfig && m_pDeviceConfig->GetIOWarningDlg())
        SetShown(m_pDeviceConfig->GetIOWarningDlg()->GetRoot(), false);
}

// Both parts must exist, since neither pointer is tested here; Notify checks this first. The page,
// the tree and the flag are set together because Search picks its tree by the alarm-linkage state:
// false gives 0, 0 and false, true gives 1, 1 and true.
void CConfigDlg::ShowDevicePart(bool alarmLinkage) {
    SetShown(m_pDeviceConfig->GetRoot(), true);
    SetShown(m_pClientConfig->GetRoot(), false);
    m_pDeviceConfig->ShowAlarmLinkage(alarmLinkage ? 1 : 0);
    m_pDeviceConfig->SelectTree(alarmLinkage ? 1 : 0);
    m_pDeviceConfig->SetAlarmLinkageFlag(alarmLinkage);
}

// Does the work of ShowDevicePart(true), but also runs without a client part, and checks the
// button itself because no click has done so.
void CConfigDlg::ShowAlarmLinkagePage() {
    if (!m_pDeviceConfig) return;
    SetShown(m_pDeviceConfig->GetRoot(), true);
    if (m_pClientConfig) SetShown(m_pClientConfig->GetRoot(), false);
    m_pDeviceConfig->ShowAlarmLinkage(1);
    m_pDeviceConfig->SelectTree(1);
    m_pDeviceConfig->SetAlarmLinkageFlag(true);
    CheckOption(L"Config_AlarmLinkConfig");
}

// Opens the client part on its path page, whereas a click on the client button only swaps the two
// roots and leaves the inner page as it was.
void CConfigDlg::ShowClientConfigPage() {
    if (!m_pClientConfig) return;
    if (m_pDeviceConfig) SetShown(m_pDeviceConfig->GetRoot(), false);
    SetShown(m_pClientConfig->GetRoot(), true);
    m_pClientConfig->ShowPathPage();
    CheckOption(L"Config_ClientConfig");
}

// Alarms are passed on even while the window is hidden or the client part is shown.
void CConfigDlg::OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount,
                         int alarmType, int alarmState) {
    if (m_pDeviceConfig) m_pDeviceConfig->OnAlarm(deviceId, vehicleName, channelCount, alarmType, alarmState);
}

void CConfigDlg::OnDeviceOffline(const std::wstring& vehicleName) {
    if (m_pDeviceConfig) m_pDeviceConfig->OnDeviceOffline(vehicleName);
}

// Control names and language keys differ here: the title, for one, borrows the text of the main
// window's configuration button.
void CConfigDlg::InitTexts() {
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"Config_StTitle", L"MainFrm_BtConfig"},
        {L"Config_DeviceConfig", L"Config_Device"},
        {L"Config_ClientConfig", L"Config_Client"},
        {L"Config_AlarmLinkConfig", L"Config_AlarmLink"},
    };
    for (const auto& [name, id] : texts)
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(GetLangText(id).c_str());
}

// ---- Notifications ---------------------------------------------------------------

void CConfigDlg::OnTreeRowClick(dui::TNotifyUI& msg, dui::CTreeListUI* tree, bool multi) {
    // The sender is the clicked label; its node gives the row against which the mouse position is
    // measured.
    dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
    if (!node || !node->row) return;
    POINT pt{};
    win::GetCursorPos(&pt);
    win::ScreenToClient(m_hWnd, &pt);
    // Makes the cursor position relative to the row's left edge, as the ranges are compared with
    // it. With the cursor at client x 130 and a row starting at 100, x is 30, which lies in an
    // expander range of 20 to 36; both ends count as hits.
    const int x = pt.x - node->row->GetPos().left;
    const dui::TreeListRange expander = tree->GetExpanderRange(node);
    if (x >= expander.left && x <= expander.right) tree->ExpandNode(node, !node->expanded);
    if (!multi) return;
    const dui::TreeListRange check = tree->GetCheckBoxRange(node);
    if (x >= check.left && x <= check.right) {
        // The node is switched to the opposite mark first, then its checked state is read again,
        // so that the whole branch below takes the state the node ended with.
        node->ToggleCheck(node->checked ? TREELIST_UNCHECKED : TREELIST_CHECKED);
        tree->SetSubtreeCheck(node, node->checked);
    }
}

// The branches run from specific to general: the named buttons come before the general click
// branch, which would otherwise pass them to the part shown.
void CConfigDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    const bool bothParts = m_pDeviceConfig && m_pClientConfig;

    if (type == DUI_MSGTYPE_WINDOWINIT) {
        InitTexts();
        // Both roots sit in the same container, so the client part is hidden at the start if the
        // device part is visible.
        if (IsDeviceShown() && m_pClientConfig) SetShown(m_pClientConfig->GetRoot(), false);
    } else if (type == DUI_MSGTYPE_KILLFOCUS) {
        // Sent on whichever part is shown, because the device part hides its search popup when the
        // search box loses the focus.
        if (m_pDeviceConfig) m_pDeviceConfig->Notify(msg);
    } else if (type == DUI_MSGTYPE_CLICK && name == L"Config_BtClose") {
        ShowWindow(false, false);
    } else if (type == DUI_MSGTYPE_CLICK && name == L"Config_DeviceConfig") {
        // ShowDevicePart uses both pointers untested, so the click is dropped when either part is
        // missing.
        if (!bothParts) return;
        ShowDevicePart(false);
        HideIOWarningPage();
    } else if (type == DUI_MSGTYPE_CLICK && name == L"Config_ClientConfig") {
        if (bothParts && !IsClientShown()) {
            SetShown(m_pClientConfig->GetRoot(), true);
            SetShown(m_pDeviceConfig->GetRoot(), false);
        }
        HideIOWarningPage();
    } else if (type == DUI_MSGTYPE_CLICK && name == L"Config_AlarmLinkConfig") {
        if (!bothParts) return;
        ShowDevicePart(true);
        HideIOWarningPage();
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        // Only labels inside tree rows count. The row index then tells which tree owns the sender:
        // it is zero or more in the owning tree.
        if (!m_pDeviceConfig || !msg.pSender || std::wstring(msg.pSender->GetClass()) != L"ListLabelElementUI") return;
        dui::CTreeListUI* multi = m_pDeviceConfig->GetMultiTree();
        dui::CTreeListUI* single = m_pDeviceConfig->GetTree();
        if (multi && multi->GetItemIndex(msg.pSender) >= 0) {
            OnTreeRowClick(msg, multi, true);
        } else if (single && single->GetItemIndex(msg.pSender) >= 0) {
            OnTreeRowClick(msg, single, false);
        } else {
            return;
        }
        // Expanding and ticking are done by now, so a page that reads the tree on this click finds
        // the new state.
        if (IsDeviceShown()) m_pDeviceConfig->Notify(msg);
    } else if (type == DUI_MSGTYPE_CLICK || type == DUI_MSGTYPE_ITEMSELECT || type == DUI_MSGTYPE_TEXTCHANGED) {
        // The device part is asked first, so it alone gets the notification if both roots are
        // visible.
        if (IsDeviceShown()) {
            m_pDeviceConfig->Notify(msg);
        } else if (IsClientShown()) {
            m_pClientConfig->Notify(msg);
        }
    }
}
