/*
 * Runs the confirmation from skin load to device write. InitWindow fills in the texts and the
 * login's user name, Notify routes the clicks, and OnOk checks the entries, writes the block and
 * reports the result. The mode given at construction picks the warning, the written text and the
 * result message, so the three agree.
 */
#include "devconfig/RemotePoweroff.h"

#include "devconfig/RemoteControl.h"

#include "control/Dravlink.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Window.h"

namespace {

constexpr UINT_PTR kShadowTimer = 205;
constexpr const wchar_t* kPowerCaption = L"PathConfig_Message_ClueOn";

}  // namespace

CRemotePoweroff::CRemotePoweroff(std::wstring deviceId, std::wstring vehicleName, CDravlink* control, int mode)
    : CSmallWindow(L"RemotePoweroff.xml"),
      m_deviceId(std::move(deviceId)),
      m_vehicleName(std::move(vehicleName)),
      m_pControl(control),
      m_mode(mode) {}

void CRemotePoweroff::InitWindow() {
    auto text = [&](const wchar_t* name, const wchar_t* id) {
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(GetLangText(id).c_str());
    };
    if (dui::CControlUI* warn = m_PaintManager.FindControl(L"RemotePoweroff_Warn"))
        warn->SetText(CRemoteControl::VehicleText(m_vehicleName, m_mode == 1 ? L"RemoteControl_msg_dydd"
                                                                              : L"RemoteControl_msg_sysd")
                          .c_str());
    text(L"RemotePoweroff_UserName", L"Login_StUserName");
    text(L"RemotePoweroff_PassWord", L"Login_StPassWord");
    text(L"RemotePoweroff_OK", L"SearchFilter_btn_ok");
    text(L"RemotePoweroff_Cancel", L"SearchFilter_btn_cancel");
    if (dui::CControlUI* warn = m_PaintManager.FindControl(L"RemotePoweroff_Warn")) warn->SetEnabled(false);
    if (dui::CControlUI* user = m_PaintManager.FindControl(L"RemotePoweroff_EtUserName"))
        user->SetText(program::GetLoginValues().user.c_str());
}

LRESULT CRemotePoweroff::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The shadow is made from a 1 ms timer, once the show message has been handled. The flag keeps
    // a later hide and show from making a second one.
    if (uMsg == WM_SHOWWINDOW && wParam && !m_bShadowCreated) {
        win::SetTimer(m_hWnd, kShadowTimer, 1, nullptr);
    } else if (uMsg == WM_TIMER && wParam == kShadowTimer) {
        // A window timer repeats until it is killed, so it is stopped on its first tick.
        win::KillTimer(m_hWnd, kShadowTimer);
        if (!m_bShadowCreated) {
            m_shadow.SetSize(4);
            m_shadow.SetPosition(1, 1);
            m_shadow.Create(m_hWnd);
            m_bShadowCreated = true;
        }
        return 0;
    }
    return CSmallWindow::HandleMessage(uMsg, wParam, lParam);
}

std::wstring CRemotePoweroff::EditText(const wchar_t* name) {
    dui::CControlUI* c = m_PaintManager.FindControl(name);
    return c ? std::wstring(c->GetText()) : std::wstring();
}

void CRemotePoweroff::Notify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::wstring name(msg.pSender->GetName());
    if (name == L"RemotePoweroff_Cancel" || name == L"RemotePoweroff_Close") Close(1);
    else if (name == L"RemotePoweroff_OK") OnOk();
}

void CRemotePoweroff::OnOk() {
    const program::LoginValues login = program::GetLoginValues();
    // Both texts must match in full, case included. On a mismatch nothing is written and the
    // window stays open for another try.
    if (EditText(L"RemotePoweroff_EtUserName") != login.user ||
        EditText(L"RemotePoweroff_EtPassWord") != login.password) {
        kvui::ShowMessageDialog(m_hWnd, GetLangText(kPowerCaption).c_str(), GetLangText(L"RemoteControl_msg_PassWord").c_str(),
                                0, 48);
        return;
    }
    // Without a control the result is -1 and takes the failure path; only 0 counts as done. Mode 1
    // with result 0 shows the "dyddok" text, mode 0 with -1 the "sysdfailed" text.
    const long r = m_pControl ? m_pControl->SetDeviceParam(m_deviceId, L"OILPOWERBREAK", WriteText(m_mode)) : -1;
    const wchar_t* text = m_mode == 1 ? (r == 0 ? L"PathConfig_Message_dyddok" : L"PathConfig_Message_dyddfailed")
                                      : (r == 0 ? L"PathConfig_Message_sysdok" : L"PathConfig_Message_sysdfailed");
    kvui::ShowMessageDialog(m_hWnd, GetLangText(kPowerCaption).c_str(), GetLangText(text).c_str(), 0, 16);
    // The window closes after a failed write too, so another try starts from a new window.
    Close(1);
}
