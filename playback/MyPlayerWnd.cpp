/*
 * Hosts the device control in a child window and carries state between it and the page. WndProc is
 * the entry for window messages: it offers them first to the executor, which holds work posted
 * from elsewhere, then handles the timer tick and resizing. The tick reads the current pane's
 * state text through ParsePaneState and moves the page's slider; SeekToSlider goes the other way,
 * with the slider value being the control's position times 1000. Events of the control enter at
 * OnControlEvent, which splits download progress by file extension.
 */
#include "playback/MyPlayerWnd.h"

#include <cmath>
#include <cwctype>

#include "playback/KvPlayBack.h"
#include "playback/PlayBackLoadPic.h"
#include "playback/PlayBackWnd.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

namespace {
constexpr wchar_t kPlayerClass[] = L"playback_playerwnd_class";
}

// With key "CHN:" and terminator "&", the text "PLAYSOURCE:1&CHN:3&" gives "3". A last field
// without its closing "&" gives an empty string, just as a missing key does.
std::wstring ExtractItemValue(const std::wstring& key, const std::wstring& terminator, const std::wstring& text) {
    const auto at = text.find(key);
    if (at == std::wstring::npos) return {};
    const auto from = at + key.size();
    const auto end = text.find(terminator, from);
    if (end == std::wstring::npos) return {};
    return text.substr(from, end - from);
}

bool IsJpgFileName(const std::wstring& name) {
    const auto dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring ext = name.substr(dot + 1);
    // The length test comes first, so the three index reads stay in range and "jpeg" is refused.
    return ext.size() == 3 && std::towlower(ext[0]) == L'j' && std::towlower(ext[1]) == L'p' &&
           std::towlower(ext[2]) == L'g';
}

PaneState ParsePaneState(const std::wstring& text) {
    PaneState s;
    // The prefix is 11 characters long, so the number starts right behind the colon, and wcstol
    // stops at the first character that is no digit: "PLAYSOURCE:1&CHN:3&" gives 1. Without the
    // prefix the source stays 0.
    if (text.rfind(L"PLAYSOURCE:", 0) == 0) s.playSource = static_cast<int>(std::wcstol(text.c_str() + 11, nullptr, 10));
    if (s.playSource != 1) return s;
    std::wstring device = ExtractItemValue(L"DEVICEID:", L"&", text);
    if (device.size() > 31) device.resize(31);
    s.deviceId = device;
    const std::wstring ch = ExtractItemValue(L"CHN:", L"&", text);
    if (!ch.empty()) s.channel = static_cast<int>(std::wcstol(ch.c_str(), nullptr, 10));
    const std::wstring audio = ExtractItemValue(L"HAVEAUDIO:", L"&", text);
    if (!audio.empty()) s.hasAudio = static_cast<int>(std::wcstol(audio.c_str(), nullptr, 10));
    return s;
}

MyPlayerWnd::MyPlayerWnd(CKvPlayBack* owner) : m_owner(owner) {}

// The control loses its host and the window its object pointer before either is destroyed.
// Messages that arrive during destruction then find no object in WndProc and go to DefWindowProc.
MyPlayerWnd::~MyPlayerWnd() {
    m_ctrl.GetControl().SetHost(nullptr, nullptr);
    m_executor.SetWindow(nullptr);
    if (m_hWnd) {
        win::KillTimer(m_hWnd, kPositionTimer);
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
    }
    m_ctrl.DestroyWindow();
    if (m_hWnd) win::DestroyWindow(m_hWnd);
}

bool MyPlayerWnd::Create(HWND parent) {
    // A second call on a living window returns false and leaves that window as it is.
    if (!win::EnsureClass(kPlayerClass, &MyPlayerWnd::WndProc) || m_hWnd) return false;
    m_hWnd = win::CreateWindowEx(0, kPlayerClass, L"playback_playerwnd", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kWindowId)), nullptr, nullptr);
    if (!m_hWnd) return false;
    // Messages sent while CreateWindowEx runs find no object and get default handling. The control
    // below is created with an empty rectangle and takes its size from a later WM_SIZE.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_ctrl.Create(m_hWnd, RECT{0, 0, 0, 0}, kControlId);
    // The executor gets its window before the control is given the executor, so work posted for an
    // event has a window to arrive at.
    m_executor.SetWindow(m_hWnd);
    m_ctrl.GetControl().SetHost(this, &m_executor);
    m_ctrl.SetWndNum(1);
    m_ctrl.SetFullScreenFlag(1);
    for (short i = 0; i <= 5; ++i) m_ctrl.SetUIText(i, L"");
    for (short i = 6; i <= 16; ++i) m_ctrl.SetUIText(i, GetLangText(L"Languge_index" + std::to_wstring(i)));
    m_ctrl.LoginServer(L"", 0, L"", L"");
    win::SetTimer(m_hWnd, kPositionTimer, 1000, nullptr);
    return true;
}

void MyPlayerWnd::PostToUi(std::function<void()> work) { m_executor.Post(std::move(work)); }

PaneState MyPlayerWnd::GetPaneState(int pane) { return ParsePaneState(m_ctrl.GetWndInfo(pane)); }

// Source 0 leaves the slider where it stands; live video puts it back to 0, as there is no
// position to show.
void MyPlayerWnd::OnTimer() {
    if (!m_ctrl.GetSafeHwnd() || !m_owner) return;
    CPlayBackWnd* bar = m_owner->GetControlBar();
    dui::CSliderUI* slider = bar ? bar->Slider() : nullptr;
    const PaneState s = GetPaneState(m_ctrl.GetCurWnd());
    if (s.playSource == 1) {
        if (bar && bar->PauseButton()) bar->PauseButton()->SetToolTip(GetLangText(L"PlayBackFrm_BtPlay").c_str());
        if (slider) slider->SetValue(0);
        return;
    }
    if (!slider) return;
    if (s.playSource == 3 || s.playSource == 4) {
        slider->SetValue(static_cast<int>(m_ctrl.GetRemotePlayPos() * 1000));
    } else if (s.playSource == 2) {
        const int mode = m_owner->GetPlaybackMode();
        const double p = m_ctrl.GetLocalPlayPos() * 1000.0;
        if (mode == 2 || mode == 3) slider->SetValue(static_cast<int>(p));
        // In mode 3 the next file starts once the position passes 98.5 percent: 0.99 gives 990,
        // which is over 985. The tick samples once a second, so the exact end could fall between
        // two ticks.
        if (mode == 3 && p > 985) m_owner->PlayNextQueued();
    }
}

// Reverses OnTimer's scaling: a slider value of 250 seeks to 0.25. Mode 3 hands the unscaled value
// to the owner, because the position there belongs to a list and not to one file.
void MyPlayerWnd::SeekToSlider() {
    if (!m_owner || !m_owner->GetControlBar() || !m_owner->GetControlBar()->Slider()) return;
    const PaneState s = GetPaneState(m_ctrl.GetCurWnd());
    const float x = static_cast<float>(m_owner->GetControlBar()->Slider()->GetValue()) / 1000.0f;
    if (s.playSource == 2) {
        if (m_owner->GetPlaybackMode() == 2) m_ctrl.SetLocalPlayPos(x);
        else if (m_owner->GetPlaybackMode() == 3) m_owner->SeekLocalList(m_owner->GetControlBar()->Slider()->GetValue());
    } else if (s.playSource == 3 || s.playSource == 4) {
        m_ctrl.SetRemotePlayPos(x);
    }
}

void MyPlayerWnd::OnDownloadProgress(const std::wstring& device, const std::wstring& file, long error, long done,
                                     long total) {
    if (!m_owner) return;
    // A picture's progress ends here even when there is no picture page, so it does not reach the
    // recording queue.
    if (IsJpgFileName(file)) {
        if (CPlayBackLoadPic* pic = m_owner->GetPicturePage()) pic->SetProgressPos(device, file, error, done, total);
        return;
    }
    m_owner->QueueDownloadProgress(device, file, static_cast<std::int32_t>(error), static_cast<std::int32_t>(done),
                                   static_cast<std::int32_t>(total));
}

void MyPlayerWnd::OnEvent27() { ReleaseAudioState(kAudioPlayback); }

// Arguments the event did not bring read as 0 or as an empty string. The answer is TRUE for
// unhandled events too.
int MyPlayerWnd::OnControlEvent(int eventId, const dravlink::Args& a) {
    auto num = [&a](std::size_t i) { return i < a.size() ? a[i].i : 0; };
    auto text = [&a](std::size_t i) { return i < a.size() ? a[i].s : std::wstring(); };
    if (eventId == dravlink::ev::PlaybackEvent1) OnDownloadProgress(text(0), text(1), num(2), num(3), num(4));
    else if (eventId == dravlink::ev::Event27) OnEvent27();
    return TRUE;
}

LRESULT MyPlayerWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MyPlayerWnd*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // The executor looks at the message before the switch does; true means it was posted work that
    // has now run.
    if (self && self->m_executor.RunPending(msg, wParam)) return 0;
    if (!self) return win::DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_TIMER:
        if (wParam == kPositionTimer) {
            self->OnTimer();
            return 0;
        }
        break;
    case WM_SIZE: {
        RECT client{};
        win::GetClientRect(hwnd, &client);
        if (HWND control = self->m_ctrl.GetSafeHwnd())
            win::MoveWindow(control, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
        return 0;
    }
    // Claims the background as erased, so the system paints none behind the control.
    case WM_ERASEBKGND: return TRUE;
    default: break;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}
