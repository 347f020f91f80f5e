// dui::test: drives windows of the UI layer the way a user does. Clicks and
// keys go through the win layer's input path (hit test, capture, focus) and
// the paint manager's routing, so the window sees what it would see from a
// real mouse and keyboard. Everything runs on the calling (UI) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dui/UIlib.h"

namespace dui::test {

// Handles every message queued for the calling thread now; no waiting.
void PumpPending();
// Pumps until `done` holds or `timeoutMs` pass on win::GetClock() (and at
// most that long, or 20 s, of real time). With a
// ManualClock installed, an idle loop moves the clock on to the next timer
// (so timers fire without waiting), and to the deadline when no timer is due.
bool PumpUntil(const std::function<bool()>& done, std::uint64_t timeoutMs = 5000);

CControlUI* Find(CPaintManagerUI& pm, LPCTSTR name);

// Mouse actions at the centre of the named control (or a client point).
// False when the control is missing, hidden, not laid out, or another
// control lies on top of it.
bool Click(CPaintManagerUI& pm, LPCTSTR name);
bool DoubleClick(CPaintManagerUI& pm, LPCTSTR name);
bool RightClick(CPaintManagerUI& pm, LPCTSTR name);
bool ClickAt(HWND hwnd, POINT client);
bool DoubleClickAt(HWND hwnd, POINT client);
bool RightClickAt(HWND hwnd, POINT client);
bool MoveTo(CPaintManagerUI& pm, LPCTSTR name);
bool Wheel(CPaintManagerUI& pm, LPCTSTR name, int delta);
// Types into the focused control as a keyboard does (key down, character,
// key up); '\n' is the Return key, '\t' the Tab key and '\b' Backspace.
bool Type(CPaintManagerUI& pm, const std::wstring& text);
bool PressKey(CPaintManagerUI& pm, UINT vk);
// Presses the key with Alt held, as a keyboard does: system key messages
// (WM_SYSKEYDOWN/WM_SYSKEYUP with the Alt bit) between Alt's down and up.
bool PressAltKey(CPaintManagerUI& pm, UINT vk);
// Presses the left button at `from`, moves with it held to `to` and
// releases it there (client points).
bool Drag(HWND hwnd, POINT from, POINT to);
// Selects an option or check box (clicks it unless already selected) or the
// index-th item of a container (clicks that item; a virtual list is first
// scrolled to show it).
bool Select(CPaintManagerUI& pm, LPCTSTR name);
bool SelectItem(CPaintManagerUI& pm, LPCTSTR containerName, int index);

// One line per control: class, name, text, position and states, indented
// by depth.
std::wstring DumpTree(CControlUI* root);
std::wstring DumpTree(CPaintManagerUI& pm);

// Saves what the window shows as a PNG file: the display's drawing of it in
// the GTK back end, the render engine's picture of its controls headless.
bool SaveScreenshot(CPaintManagerUI& pm, const std::string& path);

// Records the notifications of a window as "type name" texts.
class NotifyRecorder : public INotifyUI {
public:
    explicit NotifyRecorder(CPaintManagerUI& pm, bool withHover = false);
    ~NotifyRecorder() override;
    void Notify(TNotifyUI& msg) override;
    const std::vector<std::wstring>& Events() const { return events_; }
    void Clear() { events_.clear(); }

private:
    CPaintManagerUI& pm_;
    bool withHover_;
    std::vector<std::wstring> events_;
};

// Records what controls paint, one line per drawing call ("fill", "rect",
// "round", "line", "gradient", "image", "text" with the rectangle, colour,
// image attribute or text; text lines mark "+bold" and "+underline" fonts
// before the text), so tests check paint code with no display.
// Install it with dui::SetRenderBackend; text metrics are the headless ones.
class RecordingRenderBackend : public IRenderBackend {
public:
    const char* Name() const override { return "recording"; }
    std::unique_ptr<IRenderEngine> BeginPaint(HWND hwnd, CPaintManagerUI* manager,
                                              const RECT& paintRect) override;
    void EndPaint(HWND, IRenderEngine*) override {}
    SIZE MeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                     int maxWidth) override;
    // The lines recorded since the last call.
    std::vector<std::wstring> Take();

private:
    friend class RecordingEngine;
    std::vector<std::wstring> lines_;
};

}  // namespace dui::test
