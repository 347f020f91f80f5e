/*
 * Drives a window with injected mouse and key input and turns what it shows into text that a test
 * can compare. An action by name pumps the queue, finds the control's centre and injects the input
 * there, then pumps again, so the handlers of queued messages have run before it returns. The bool
 * results mostly say that the input was accepted, not that the control reacted. PumpUntil waits
 * for anything that takes longer, moving a manual clock itself. The tree dump, the notification
 * recorder and the recording render back end supply the text.
 */
#include "dui/test/DuiTest.h"

#include <algorithm>
#include <chrono>

#include "dui/CairoRender.h"
#include "win/Clock.h"
#include "win/Window.h"

namespace dui::test {

namespace {

// Bounds one pump: a handler that posts a new message for each one it handles would otherwise keep
// PumpPending from returning. What is left stays queued for the next call.
constexpr int kMaxMessagesPerPump = 100000;

// Gives the centre in client coordinates, for example x = 20 for left 10 and right 31, since the
// division drops the half. The hit control may be a child of the wanted one, so the walk goes up
// the parents until it meets it. `client` is written only on success.
bool CentreOf(CPaintManagerUI& pm, LPCTSTR name, POINT* client) {
    CControlUI* c = pm.FindControl(name);
    if (!c || !c->IsVisible() || !pm.GetPaintWindow()) return false;
    RECT rc = c->GetPos();
    if (win::IsRectEmpty(&rc)) return false;
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // The user reaches the control only when nothing lies on top of it.
    for (CControlUI* hit = pm.FindControl(pt); hit; hit = hit->GetParent()) {
        if (hit == c) {
            *client = pt;
            return true;
        }
    }
    return false;
}

POINT ToScreen(HWND hwnd, POINT pt) {
    win::ClientToScreen(hwnd, &pt);
    return pt;
}

// Takes a client point and converts it at every call, so a window that moved between two steps is
// still hit at the same place. Pumping here lets one step take effect before the next is injected.
bool Mouse(HWND hwnd, POINT client, win::MouseAction action, win::MouseButton button,
           int wheel = 0) {
    bool ok = win::InjectMouse(action, button, ToScreen(hwnd, client), wheel);
    PumpPending();
    return ok;
}

}  // namespace

void PumpPending() {
    MSG msg;
    for (int i = 0; i < kMaxMessagesPerPump && win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // PeekMessage has already removed the quit message, so it is posted again for the outer
        // loop. The return must follow at once, or this loop would fetch the same message again.
        if (msg.message == WM_QUIT) {
            win::PostQuitMessage(static_cast<int>(msg.wParam));  // for the real loop
            return;
        }
        // The paint manager sees each message first, and one it takes is not dispatched to the
        // window.
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    }
}

// Calls `done` after every pump, so it may run many times and should have no side effects. The
// bound in real time is the time-out held between 20 s and 600 s: 5000 ms gives 20 s, 30000 ms
// gives 30 s.
bool PumpUntil(const std::function<bool()>& done, std::uint64_t timeoutMs) {
    win::Clock& clock = win::GetClock();
    auto* manual = dynamic_cast<win::ManualClock*>(&clock);
    std::uint64_t deadline = clock.NowMs() + timeoutMs;
    // On a manual clock the time-out is the clock's; real time is bounded
    // too, never below the asked time (a loaded machine is slow).
    auto realEnd = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(std::clamp<std::uint64_t>(timeoutMs, 20000, 600000));
    for (;;) {
        PumpPending();
        if (done()) return true;
        std::uint64_t now = clock.NowMs();
        // Asks once more at the end, so a change that another thread made since the last test
        // still counts.
        if (now >= deadline || std::chrono::steady_clock::now() >= realEnd) return done();
        auto due = win::NextTimerDue();
        if (manual) {
            // Other threads may still post; give them a moment of real time.
            if (win::WaitForMessages(win::Clock::kForever, due && *due <= deadline ? 2 : 200)) continue;
            // Steps to the next timer only, so timers fire in order. With now 1000, deadline 6000
            // and a timer due at 1200, the clock advances by 200 and the loop pumps again; with no
            // further timer it then jumps to 6000. A timer already due needs no step.
            std::uint64_t target = due && *due < deadline ? *due : deadline;
            if (target > now) manual->Advance(target - now);
        } else {
            std::uint64_t until = due && *due < deadline ? *due : deadline;
            win::WaitForMessages(until, 50);
        }
    }
}

CControlUI* Find(CPaintManagerUI& pm, LPCTSTR name) { return pm.FindControl(name); }

// The move comes first so that the control sees the pointer arrive before the press. The release
// is sent even if the press was refused, so the button is not left down.
bool ClickAt(HWND hwnd, POINT client) {
    Mouse(hwnd, client, win::MouseAction::kMove, win::MouseButton::kNone);
    bool down = Mouse(hwnd, client, win::MouseAction::kDown, win::MouseButton::kLeft);
    bool up = Mouse(hwnd, client, win::MouseAction::kUp, win::MouseButton::kLeft);
    return down && up;
}

// Pending messages are handled first, as they may still change the layout. `pt` is set only when
// CentreOf succeeds, so the order of the && matters.
bool Click(CPaintManagerUI& pm, LPCTSTR name) {
    PumpPending();
    POINT pt;
    return CentreOf(pm, name, &pt) && ClickAt(pm.GetPaintWindow(), pt);
}

// Sends down, up, double click, up: the second press is replaced by the double click message, as
// Windows does. The control therefore sees a full single click first.
bool DoubleClickAt(HWND hwnd, POINT client) {
    if (!ClickAt(hwnd, client)) return false;
    bool dbl = Mouse(hwnd, client, win::MouseAction::kDoubleClick, win::MouseButton::kLeft);
    bool up = Mouse(hwnd, client, win::MouseAction::kUp, win::MouseButton::kLeft);
    return dbl && up;
}

bool RightClickAt(HWND hwnd, POINT client) {
    Mouse(hwnd, client, win::MouseAction::kMove, win::MouseButton::kNone);
    bool down = Mouse(hwnd, client, win::MouseAction::kDown, win::MouseButton::kRight);
    bool up = Mouse(hwnd, client, win::MouseAction::kUp, win::MouseButton::kRight);
    return down && up;
}

bool DoubleClick(CPaintManagerUI& pm, LPCTSTR name) {
    PumpPending();
    POINT pt;
    return CentreOf(pm, name, &pt) && DoubleClickAt(pm.GetPaintWindow(), pt);
}

bool RightClick(CPaintManagerUI& pm, LPCTSTR name) {
    PumpPending();
    POINT pt;
    return CentreOf(pm, name, &pt) && RightClickAt(pm.GetPaintWindow(), pt);
}

bool MoveTo(CPaintManagerUI& pm, LPCTSTR name) {
    PumpPending();
    POINT pt;
    return CentreOf(pm, name, &pt) &&
           Mouse(pm.GetPaintWindow(), pt, win::MouseAction::kMove, win::MouseButton::kNone);
}

bool Wheel(CPaintManagerUI& pm, LPCTSTR name, int delta) {
    PumpPending();
    POINT pt;
    return CentreOf(pm, name, &pt) &&
           Mouse(pm.GetPaintWindow(), pt, win::MouseAction::kWheel, win::MouseButton::kNone, delta);
}

// `pm` plays no part: the key goes wherever the input layer's focus is, even to another window.
bool PressKey(CPaintManagerUI& pm, UINT vk) {
    PumpPending();
    (void)pm;
    bool ok = win::InjectKey(WM_KEYDOWN, vk) && win::InjectKey(WM_KEYUP, vk);
    PumpPending();
    return ok;
}

bool PressAltKey(CPaintManagerUI& pm, UINT vk) {
    PumpPending();
    (void)pm;
    // Alt's own release is a plain WM_KEYUP without the flag, because Alt is no longer held by
    // then.
    bool ok = win::InjectKey(WM_SYSKEYDOWN, VK_MENU, kAltDownFlag) &&
              win::InjectKey(WM_SYSKEYDOWN, vk, kAltDownFlag) &&
              win::InjectKey(WM_SYSKEYUP, vk, kAltDownFlag) && win::InjectKey(WM_KEYUP, VK_MENU);
    PumpPending();
    return ok;
}

bool Drag(HWND hwnd, POINT from, POINT to) {
    Mouse(hwnd, from, win::MouseAction::kMove, win::MouseButton::kNone);
    bool down = Mouse(hwnd, from, win::MouseAction::kDown, win::MouseButton::kLeft);
    // Calls InjectMouse directly because Mouse cannot pass the held-button flag. The pointer jumps
    // to `to` in one move, with no points between.
    bool moved = win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone,
                                  ToScreen(hwnd, to), 0, MK_LBUTTON);
    PumpPending();
    bool up = Mouse(hwnd, to, win::MouseAction::kUp, win::MouseButton::kLeft);
    return down && moved && up;
}

// Stops at the first refused character, leaving the earlier ones typed. Empty text succeeds.
bool Type(CPaintManagerUI& pm, const std::wstring& text) {
    PumpPending();
    for (wchar_t c : text) {
        bool ok;
        if (c == L'\n') {
            ok = PressKey(pm, VK_RETURN);
        } else if (c == L'\t') {
            ok = PressKey(pm, VK_TAB);
        } else {
            // As a keyboard does: key down, the character, key up (letters,
            // digits and space have a key code of their own).
            UINT vk = 0;
            if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L' ') {
                // Letter key codes are the capitals, so 'a' and 'A' both send the key code of 'A'
                // and only WM_CHAR carries the case; no Shift is pressed. A character such as '.'
                // keeps vk at 0 and is sent as WM_CHAR alone.
                vk = static_cast<UINT>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
            } else if (c == L'\b') {
                vk = VK_BACK;
            }
            ok = (!vk || win::InjectKey(WM_KEYDOWN, vk)) && win::InjectKey(WM_CHAR, static_cast<WPARAM>(c)) &&
                 (!vk || win::InjectKey(WM_KEYUP, vk));
            PumpPending();
        }
        if (!ok) return false;
    }
    return true;
}

// An option already selected is not clicked, since a click could switch a check box off. After a
// click the state is read again, so an option that ignored it gives false; for other controls the
// click is enough.
bool Select(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = pm.FindControl(name);
    if (!c) return false;
    auto* option = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    if (option && option->IsSelected()) return true;
    return Click(pm, name) && (!option || option->IsSelected());
}

bool SelectItem(CPaintManagerUI& pm, LPCTSTR containerName, int index) {
    CControlUI* c = pm.FindControl(containerName);
    auto* container = c ? static_cast<IContainerUI*>(c->GetInterface(L"IContainer")) : nullptr;
    auto* list = c ? static_cast<CListUI*>(c->GetInterface(L"List")) : nullptr;
    CControlUI* item = nullptr;
    if (list && list->IsVirtual()) {
        // Only the rows on screen exist: scroll the index-th into view and
        // click the row that shows it.
        PumpPending();
        list->EnsureVisible(index);
        PumpPending();
        for (int k = 0; k < list->GetCount() && !item; ++k) {
            CControlUI* row = list->GetItemAt(k);
            auto* li = row ? static_cast<IListItemUI*>(row->GetInterface(L"ListItem")) : nullptr;
            // A row's place among the children is not its list index: with rows 40 to 49 present
            // in order, index 42 is found at k = 2.
            if (li && li->GetIndex() == index) item = row;
        }
    } else {
        item = container ? container->GetItemAt(index) : nullptr;
    }
    if (!item) return false;
    PumpPending();
    RECT rc = item->GetPos();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // True from here on means that the click was injected; the selection itself is not checked.
    if (!item->IsVisible() || win::IsRectEmpty(&rc)) return false;
    return ClickAt(pm.GetPaintWindow(), pt);
}

namespace {
// Writes one line, then recurses into the children two spaces deeper, hidden ones included. Four
// 64-bit numbers of 20 characters plus punctuation need 87 places with the terminator, so `pos`
// holds any rectangle.
void DumpInto(CControlUI* c, int depth, std::wstring* out) {
    const RECT& rc = c->GetPos();
    wchar_t pos[96];
    std::swprintf(pos, 96, L" (%ld,%ld,%ld,%ld)", static_cast<long>(rc.left),
                  static_cast<long>(rc.top), static_cast<long>(rc.right),
                  static_cast<long>(rc.bottom));
    out->append(static_cast<size_t>(depth) * 2, L' ');
    out->append(c->GetClass());
    if (!c->GetName().empty()) out->append(L" name=\"" + c->GetName() + L"\"");
    if (!c->GetText().empty()) out->append(L" text=\"" + c->GetText() + L"\"");
    out->append(pos);
    if (!c->IsVisible()) out->append(L" hidden");
    if (!c->IsEnabled()) out->append(L" disabled");
    if (c->IsFocused()) out->append(L" focused");
    if (auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option")); o && o->IsSelected()) {
        out->append(L" selected");
    }
    out->append(L"\n");
    if (auto* box = static_cast<IContainerUI*>(c->GetInterface(L"IContainer"))) {
        for (int i = 0; i < box->GetCount(); ++i) DumpInto(box->GetItemAt(i), depth + 1, out);
    }
}
}  // namespace

std::wstring DumpTree(CControlUI* root) {
    std::wstring out;
    if (root) DumpInto(root, 0, &out);
    return out;
}

std::wstring DumpTree(CPaintManagerUI& pm) { return DumpTree(pm.GetRoot()); }

// Registers itself with the manager and leaves again in the destructor, so the manager must
// outlive the recorder.
NotifyRecorder::NotifyRecorder(CPaintManagerUI& pm, bool withHover) : pm_(pm), withHover_(withHover) {
    pm_.AddNotifier(this);
}

NotifyRecorder::~NotifyRecorder() { pm_.RemoveNotifier(this); }

void NotifyRecorder::Notify(TNotifyUI& msg) {
    // Timer notifications are dropped together with the hover ones, as both come at moments that
    // the test does not control.
    if (!withHover_ && (msg.sType == DUI_MSGTYPE_MOUSEENTER || msg.sType == DUI_MSGTYPE_MOUSELEAVE ||
                        msg.sType == DUI_MSGTYPE_TIMER)) {
        return;
    }
    // A notification without a sender still keeps the space after its type.
    events_.push_back(msg.sType + L" " + (msg.pSender ? msg.pSender->GetName() : CDuiString()));
}

namespace {
std::wstring Rect(const RECT& r) {
    wchar_t buf[96];
    std::swprintf(buf, 96, L"(%ld,%ld,%ld,%ld)", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right), static_cast<long>(r.bottom));
    return buf;
}
std::wstring Color(DWORD c) {
    wchar_t buf[16];
    std::swprintf(buf, 16, L"#%08X", static_cast<unsigned>(c));
    return buf;
}
}  // namespace

// Turns each drawing call into a line stored in the back end, so the lines outlive the engine but
// the back end must outlive it. Clips are ignored, so drawing outside the clip is recorded too.
class RecordingEngine final : public IRenderEngine {
public:
    explicit RecordingEngine(RecordingRenderBackend* owner) : owner_(owner) {}
    void PushClip(const RECT&, int, int) override {}
    void PopClip() override {}
    void FillRect(const RECT& rc, DWORD color) override { Add(L"fill " + Rect(rc) + L" " + Color(color)); }
    void FillGradient(const RECT& rc, DWORD c1, DWORD c2, bool) override {
        Add(L"gradient " + Rect(rc) + L" " + Color(c1) + L" " + Color(c2));
    }
    void DrawLine(const RECT& rc, int size, DWORD color) override {
        Add(L"line " + Rect(rc) + L" " + std::to_wstring(size) + L" " + Color(color));
    }
    void DrawRect(const RECT& rc, int size, DWORD color) override {
        Add(L"rect " + Rect(rc) + L" " + std::to_wstring(size) + L" " + Color(color));
    }
    void DrawRoundRect(const RECT& rc, int size, int w, int h, DWORD color) override {
        Add(L"round " + Rect(rc) + L" " + std::to_wstring(size) + L" " + std::to_wstring(w) + L"," +
            std::to_wstring(h) + L" " + Color(color));
    }
    // Reports success without loading anything, so a missing image file does not show here.
    bool DrawImage(const RECT& rc, const RECT&, const TDrawImage& image) override {
        Add(L"image " + Rect(rc) + L" " + image.sDrawString);
        return true;
    }
    void DrawText(const RECT& rc, const std::wstring& text, DWORD color, const TFontInfo& font,
                  UINT) override {
        std::wstring style = std::wstring(font.bBold ? L"+bold " : L"") +
                             (font.bUnderline ? L"+underline " : L"");
        Add(L"text " + Rect(rc) + L" " + Color(color) + L" " + style + text);
    }

private:
    void Add(std::wstring line) { owner_->lines_.push_back(std::move(line)); }
    RecordingRenderBackend* owner_;
};

std::unique_ptr<IRenderEngine> RecordingRenderBackend::BeginPaint(HWND, CPaintManagerUI*,
                                                                  const RECT&) {
    return std::make_unique<RecordingEngine>(this);
}

SIZE RecordingRenderBackend::MeasureText(const TFontInfo& font, const std::wstring& text,
                                         UINT style, int maxWidth) {
    return HeadlessMeasureText(font, text, style, maxWidth);
}

std::vector<std::wstring> RecordingRenderBackend::Take() {
    auto out = std::move(lines_);
    // Makes the moved-from vector certainly empty, so the next paint starts a new record.
    lines_.clear();
    return out;
}

bool SaveScreenshot(CPaintManagerUI& pm, const std::string& path) {
    return SaveWindowPng(pm, path);
}

}  // namespace dui::test
