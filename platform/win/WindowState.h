// Internal state shared by the window, queue and registry units of the
// window layer. Not part of the layer's interface.
//
// Locking: State::mutex guards the window table, classes, focus, capture and
// screen; ThreadQueue::mutex guards one queue. A thread may take a queue's
// mutex and then State::mutex, never the other way round; no lock is held
// while a window procedure runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "win/Window.h"
#include "win/WindowStacking.h"

namespace win::detail {

struct ThreadQueue;

// Wakes the installed message waiter, if any (MessageQueue.cpp).
void WakeWaiter();

// Asks the owning thread to destroy its window (DestroyWindow from elsewhere).
constexpr UINT kMsgDestroyRequest = 0x03FE;

struct Region {
    RECT rect;
    int ellipseWidth = 0;
    int ellipseHeight = 0;
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    std::wstring className;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // WS_CHILD windows
    HWND owner = nullptr;   // owned top-level windows
    RECT rect;              // screen (top-level) or parent-client (child) coordinates
    RECT restoreRect;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool enabled = true;
    bool destroying = false;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::vector<std::pair<std::wstring, HANDLE>> props;
    bool hasUpdate = false;
    RECT update;
    std::optional<Region> region;
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<ThreadQueue> sender;
    bool done = false;
    LRESULT result = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    std::uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    std::set<HWND> paintPending;  // visible windows with an update area
    bool quit = false;
    int quitCode = 0;
    std::uint64_t wakes = 0;  // bumped on every change a waiter must look at
    bool alive = true;
    DWORD threadId = 0;
    int inSend = 0;  // depth of sent messages from other threads being handled

    void Wake() {
        ++wakes;
        cv.notify_all();
        WakeWaiter();
    }
};

struct State {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<Window>> windows;
    std::vector<HWND> zorder;  // top-level windows, topmost first
    std::map<std::wstring, WNDCLASS> classes;  // key: lower-case class name
    std::map<std::wstring, std::wstring> classNames;
    std::uint32_t nextId = 1;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    POINT cursor;
    RECT screen{0, 0, 1920, 1080};
    RECT work{0, 0, 1920, 1040};
    std::map<std::uintptr_t, Region> regions;
    std::uintptr_t nextRegion = 1;
    HWND mouseWindow = nullptr;  // window the cursor was last over
    // Caption drag in progress (mouse pressed on HTCAPTION).
    HWND dragWindow = nullptr;
    POINT dragStart;
    RECT dragRect;
};

State& GetState();
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);  // State::mutex held
std::shared_ptr<Window> Find(HWND hwnd);

// Per-user registry of top-level windows (WindowRegistry.cpp).
void RegistryPublish();
bool RegistryIsWindow(HWND hwnd);
std::optional<HANDLE> RegistryGetProp(HWND hwnd, const std::wstring& name);
// Top-level windows of other live processes, in registry order.
std::vector<HWND> RegistryForeignWindows();
// Class and title of a foreign window.
bool RegistryWindowInfo(HWND hwnd, std::wstring* className, std::wstring* title,
                        bool* visible = nullptr);
bool IsOwnHandle(HWND hwnd);
// Puts top-level `hwnd` first in the z-order and the windows it owns (at any
// depth) before it, in their order: owned windows stay above their owner.
// False when nothing moved.
bool BringToFrontLocked(State& st, HWND hwnd);  // State::mutex held
// The display back end's stacking hooks (WindowStacking.h); null when none.
StackingBackend* StackingHooks();
// Tells them that top-level `hwnd` came to the front (no lock held).
void NotifyRaised(HWND hwnd);
// Whether a client point lies inside the window's region (no region: yes).
bool WindowRegionContains(const Window& w, POINT client);

}  // namespace win::detail
