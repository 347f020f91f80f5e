/*
 * Takes one update from file choice to result. StartUpdate checks the file, hands it to the
 * control and disables the button; from then on OnUpdateProgress moves the bars and restarts the
 * stall timer with each accepted event. A run ends when stage 2 completes, when an event carries
 * an error or when the timer fires, and each of these enables the button again.
 */
#include "devconfig/RemoteUpdate.h"

#include "control/Dravlink.h"
#include "dui/SystemDialogs.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Path.h"
#include "win/Window.h"

#include <filesystem>

namespace {

constexpr const wchar_t* kUpdateCaption = L"PathConfig_Message_ClueOn";
constexpr UINT_PTR kStallTimer = 206;
// Shared by all update windows. A new value takes effect the next time a timer is armed, not on
// one already running.
UINT g_stallMs = CRemoteUpdate::kDefaultStallMs;

}  // namespace

CRemoteUpdate::CRemoteUpdate(std::wstring deviceId, std::wstring vehicleName, CDravlink* control)
    : CSmallWindow(L"RemoteUpdate.xml"),
      m_deviceId(std::move(deviceId)),
      m_vehicleName(std::move(vehicleName)),
      m_pControl(control) {}

void CRemoteUpdate::InitWindow() {
    dui::CPaintManagerUI& pm = m_PaintManager;
    m_pLoad = dui::As<dui::CProgressUI>(pm.FindControl(L"RemoteUpdate_Progress_Load"), L"Progress");
    m_pUpdate = dui::As<dui::CProgressUI>(pm.FindControl(L"RemoteUpdate_Progress_Update"), L"Progress");
    m_pFile = pm.FindControl(L"RemoteUpdate_Edit_File");
    m_pButton = pm.FindControl(L"RemoteUpdate_Bt_Update");
    m_pType = dui::As<dui::CComboUI>(pm.FindControl(L"RemoteUpdate_Cmb_Type"), L"Combo");
    static const std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
        {L"RemoteUpdate_Text_Type", L"RemoteControl_text_updatetype"},
        {L"RemoteUpdate_Text_File", L"RemoteControl_text_UpdateFile"},
        {L"RemoteUpdate_Text_LoadState", L"RemoteControl_text_LoadState"},
        {L"RemoteUpdate_Text_Update", L"RemoteControl_text_UpdateState"},
        {L"RemoteUpdate_Bt_Update", L"RemoteControl_text_Upgrade"}};
    for (const auto& [name, id] : kTexts)
        if (dui::CControlUI* c = pm.FindControl(name)) c->SetText(GetLangText(id).c_str());
    if (dui::CControlUI* title = pm.FindControl(L"RemoteUpdate_Text_Title"))
        title->SetText((GetLangText(L"RemoteControl_text_Remoteupdate") + L" - " + m_vehicleName).c_str());
    // The order of the items matters: StartUpdate sends the selected position as the update type,
    // so type 0 must stay first and type 1 second.
    if (m_pType) {
        m_pType->RemoveAll();
        m_pType->AddItem(L"RemoteUpdate_Type0", GetLangText(L"RemoteControl_cmb_UpdateType0").c_str(), 0);
        m_pType->AddItem(L"RemoteUpdate_Type1", GetLangText(L"RemoteControl_cmb_UpdateType1").c_str(), 1);
        m_pType->SelectItem(0, false, false);
    }
    if (m_pFile) m_pFile->SetText(L"");
    SetBars(0, 0);
}

void CRemoteUpdate::SetStallTimeout(UINT ms) { g_stallMs = ms; }

UINT CRemoteUpdate::StallTimeout() { return g_stallMs; }

// Setting a timer under an id already in use replaces it, so each call starts the full wait again.
// With 120000 ms, an event 100 s into the run moves the deadline from 120 s to 220 s.
void CRemoteUpdate::ArmStallTimer() { win::SetTimer(m_hWnd, kStallTimer, g_stallMs, nullptr); }

LRESULT CRemoteUpdate::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER && wParam == kStallTimer) {
        win::KillTimer(m_hWnd, kStallTimer);
        // Killing a timer does not remove a tick already in the message queue. The check keeps
        // such a late tick from reporting a failure after the run has ended.
        if (IsRunning()) Fail();
        return 0;
    }
    return CSmallWindow::HandleMessage(uMsg, wParam, lParam);
}

// Puts the window back to idle before the box opens, so events that arrive while the box is up are
// dropped by OnUpdateProgress.
void CRemoteUpdate::Fail() {
    win::KillTimer(m_hWnd, kStallTimer);
    SetBars(0, 0);
    if (m_pButton) m_pButton->SetEnabled(true);
    kvui::ShowMessageDialog(m_hWnd, GetLangText(kUpdateCaption).c_str(), GetLangText(L"RemoteControl_msg_UpdateError").c_str(),
                            0, 48);
}

bool CRemoteUpdate::IsRunning() const { return m_pButton && !m_pButton->IsEnabled(); }

void CRemoteUpdate::SetBars(int load, int update) {
    if (m_pLoad) m_pLoad->SetValue(load);
    if (m_pUpdate) m_pUpdate->SetValue(update);
}

void CRemoteUpdate::Notify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::wstring name(msg.pSender->GetName());
    if (name == L"RemoteUpdate_Bt_Close") {
        if (!IsRunning()) Close(1);
    } else if (name == L"RemoteUpdate_Bt_File") {
        ChooseFile();
    } else if (name == L"RemoteUpdate_Bt_Update") {
        StartUpdate();
    }
}

void CRemoteUpdate::ChooseFile() {
    dui::FileDialogOptions options;
    options.owner = m_hWnd;
    options.filter = L"bin Files(*.bin)|*.bin||";
    options.overwritePrompt = false;
    std::wstring path;
    if (dui::ShowFileDialog(options, &path) && !path.empty() && m_pFile) m_pFile->SetText(path.c_str());
}

bool CRemoteUpdate::CheckFirmwareFile(HWND owner, const std::wstring& path) {
    std::error_code ec;
    // The error_code form does not throw: a missing or unreadable file sets ec and ends in the
    // same message as an empty one.
    const auto size = std::filesystem::file_size(win::MapPath(path), ec);
    if (!ec && size > 0) return true;
    kvui::ShowMessageDialog(owner, GetLangText(kUpdateCaption).c_str(), GetLangText(L"DvrUpdate_FileEmpty").c_str(), 0,
                            48);
    return false;
}

void CRemoteUpdate::StartUpdate() {
    const std::wstring path = m_pFile ? std::wstring(m_pFile->GetText()) : std::wstring();
    if (path.empty() || !CheckFirmwareFile(m_hWnd, path)) return;
    SetBars(0, 0);
    // Only position 1 gives type 1; a missing list or no selection gives type 0.
    const short type = m_pType && m_pType->GetCurSel() == 1 ? 1 : 0;
    const long r = m_pControl ? m_pControl->RemoteUpdateDevice(m_deviceId, path, type) : -1;
    // The button is disabled only once the control has accepted the start. Arming the timer here
    // covers a device that never sends a first event.
    if (r == 0 && m_pButton) {
        m_pButton->SetEnabled(false);
        ArmStallTimer();
    }
}

void CRemoteUpdate::OnUpdateProgress(const RemoteUpdateRecord& event) {
    if (!m_pLoad || !m_pUpdate || !IsRunning()) return;
    if (event.deviceId != m_deviceId) return;
    if (event.error != 0) return Fail();
    ArmStallTimer();
    if (event.stage == 1) {
        // A completed stage 1 fills the load bar but does not end the run; the button stays
        // disabled until stage 2 completes.
        m_pLoad->SetValue(event.current == event.total ? 100 : event.current);
    } else if (event.stage == 2) {
        if (event.current == event.total) {
            m_pUpdate->SetValue(100);
            // The run is closed before the success box opens. With the timer still armed, a box
            // left open past the stall time could be followed by a failure message.
            m_pButton->SetEnabled(true);
            win::KillTimer(m_hWnd, kStallTimer);
            kvui::ShowMessageDialog(m_hWnd, GetLangText(kUpdateCaption).c_str(),
                                    GetLangText(L"RemoteControl_msg_UpdateSuccess").c_str(), 0, 48);
        } else {
            m_pUpdate->SetValue(event.current);
        }
    }
}
