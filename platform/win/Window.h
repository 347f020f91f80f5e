// Windows, message queues, timers and window properties on POSIX.
//
// A window handle is an opaque id from the process's window table; the id
// carries the process id in its upper half, so handles of other processes
// (seen through EnumWindows) never collide with ours. Every thread that
// creates a window or calls a message function has one message queue; a
// window belongs to the thread that created it and its procedure only runs
// there.
//
// Threads: every function may be called from any thread. SendMessage to a
// window of another thread blocks until that thread has handled it, and while
// it waits the caller keeps handling messages sent to its own windows (so two
// UI threads that send to each other do not deadlock). Window procedures are
// called with no lock of the layer held.
//
// Geometry: positions are screen coordinates for top-level windows and
// parent-client coordinates for child windows; windows have no frame, so the
// client area is the whole window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/WinMessages.h"

namespace win {

// Window classes and windows.
bool RegisterClass(const WNDCLASS& wc);
// The Windows form; answers non-zero once the class is registered.
WORD RegisterClass(const WNDCLASS* wc);
bool UnregisterClass(LPCWSTR className, HINSTANCE instance);
// Registers the class `name` with `proc` unless a class of the name exists:
// true when the class of the name has `proc`, whoever registered it first.
// Controls call it before each creation instead of keeping a flag of their own.
bool EnsureClass(LPCWSTR name, WNDPROC proc, UINT style = 0);
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param);
BOOL DestroyWindow(HWND hwnd);
// True for windows of this process and, through the per-user registry, for
// top-level windows of other live processes of the user.
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Messages.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Blocks until a message arrives; FALSE on WM_QUIT, -1 on a bad filter window.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Blocks until the calling thread's queue has something to retrieve.
BOOL WaitMessage();
// The message being handled when it came through SendMessage from another thread.
BOOL InSendMessage();

// Timers: WM_TIMER is generated on the window's thread when the queue holds
// nothing else and the timer is due by win::GetClock(). hwnd 0 makes a thread
// timer whose id the call chooses.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Properties. Names compare exactly. GetProp works for windows of other
// processes too (their top-level windows, through the registry).
BOOL SetProp(HWND hwnd, LPCWSTR name, HANDLE value);
HANDLE GetProp(HWND hwnd, LPCWSTR name);
HANDLE RemoveProp(HWND hwnd, LPCWSTR name);

// Top-level windows of every live process of the user; this process's first,
// newest first.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
HWND FindWindow(LPCWSTR className, LPCWSTR title);

// Window state.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
BOOL SetWindowText(HWND hwnd, LPCWSTR text);
std::wstring GetWindowText(HWND hwnd);
std::wstring GetClassName(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND SetParent(HWND hwnd, HWND parent);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
// Ends a WM_PAINT: the window's update area becomes empty.
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);

// Focus, activation and capture (per process, as one desktop).
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);

// Screen: one monitor. The headless backend takes its size and work area from
// SetScreen (default 1920x1080 with a 40-pixel task bar at the bottom).
void SetScreen(const RECT& screen, const RECT& workArea);
int GetSystemMetrics(int index);
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);

// Rectangle helpers.
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL IsRectEmpty(const RECT* rect);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);

// Window regions: rectangles with optionally rounded corners (all a window
// shape needs here). Handles are owned by the caller until SetWindowRgn
// takes them.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL GetRgnBox(HRGN region, RECT* box);
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
BOOL DeleteObject(HRGN region);
// The window's region as a rounded rectangle (ellipse size 0 when square);
// false when the window has none.
bool GetWindowRoundRegion(HWND hwnd, RECT* rect, SIZE* ellipse);

// ---- Layer extensions (no Windows counterpart) -------------------------

// Input as a backend or the test driver delivers it: mouse positions are in
// screen coordinates and go to the capture window or to the window under the
// point (hit-tested with WM_NCHITTEST: caption presses move the window).
// Keys go to the focus window. Each call posts the resulting messages to the
// target's queue, as the system's input queue would.
enum class MouseButton { kNone, kLeft, kRight };
enum class MouseAction { kMove, kDown, kUp, kDoubleClick, kWheel };
bool InjectMouse(MouseAction action, MouseButton button, POINT screenPt, int wheelDelta = 0,
                 WPARAM keyState = 0);
bool InjectKey(UINT msg, WPARAM key, LPARAM flags = 0);
// The visible top-level window of this process under a screen point, topmost first.
HWND WindowFromPoint(POINT screenPt);

// Time of the calling thread's earliest timer on win::GetClock(), if any.
std::optional<std::uint64_t> NextTimerDue();
// Waits until the calling thread's queue has something to retrieve, the clock
// reaches `deadlineMs`, or `realMs` of real time pass. True when a message is ready.
bool WaitForMessages(std::uint64_t deadlineMs, std::uint64_t realMs);

// Native window back end: told about every window's life and looks, so that a
// display back end can mirror them. The default (headless) does nothing.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual const char* Name() const = 0;
    virtual void OnCreate(HWND) {}
    virtual void OnDestroy(HWND) {}
    virtual void OnShow(HWND, bool /*visible*/) {}
    virtual void OnMove(HWND, const RECT& /*rect*/) {}
    virtual void OnInvalidate(HWND, const RECT& /*rect*/) {}
    virtual void OnTextChanged(HWND) {}
};
WindowBackend& GetWindowBackend();
// Installs a back end for the process; nullptr restores the headless one.
void SetWindowBackend(WindowBackend* backend);

// A display back end's event loop. The thread that installs a waiter runs it
// wherever it would block for messages (GetMessage, WaitMessage, modal loops,
// WaitForMessages), so native events keep flowing; every change to any queue
// wakes it.
class MessageWaiter {
public:
    virtual ~MessageWaiter() = default;
    // On the installing thread, no lock held: handles native events until
    // woken or until `deadlineMs` on win::GetClock() passes.
    virtual void Wait(std::uint64_t deadlineMs) = 0;
    // Any thread: makes the current or the next Wait return.
    virtual void Wakeup() = 0;
};
// Installs `waiter` for the calling thread; nullptr removes it.
void SetMessageWaiter(MessageWaiter* waiter);
// Whether the calling thread is inside a waiter's Wait.
bool InMessageWait();

// Folder of the per-user window registry: $XDG_RUNTIME_DIR/norvane/windows or
// /tmp/norvane-<uid>/windows, created with mode 0700; empty when it cannot be
// made private (then only this process's windows are seen).
std::string WindowRegistryFolder();
// Uses another folder (tests that must not see the user's real windows); an
// empty text restores the default.
void SetWindowRegistryFolder(std::string folder);

}  // namespace win
