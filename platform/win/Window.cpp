// Window table, window classes, creation and destruction, window state,
// geometry, focus, capture and the screen.
#include "win/Window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "win/Thread.h"
#include "win/WindowState.h"

namespace win {
namespace detail {

State& GetState() {
    static State* state = new State;  // leaked: window procedures may run during exit
    return *state;
}

namespace {

// Runs when a thread ends: windows of a gone thread cannot be served, so they
// leave the table, and threads blocked sending to them get 0.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) {
            return;
        }
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            // alive falls and the sent list is emptied under one lock, so no message can slip in
            // between the two steps and be left without an answer.
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->alive = false;
            pending.swap(queue->sent);
        }
        // The queue's own lock is free again here: holding two queue locks at once could deadlock
        // against a thread that takes them in the opposite order. done is set under the sender's
        // lock, so the sender cannot test it and then sleep past the wake.
        for (auto& sm : pending) {
            std::lock_guard<std::mutex> lock(sm->sender->mutex);
            sm->done = true;
            sm->sender->Wake();
        }
        bool published = false;
        {
            State& st = GetState();
            std::lock_guard<std::mutex> lock(st.mutex);
            // These windows go without WM_DESTROY or WM_NCDESTROY, as no thread is left to run
            // their procedures. Focus, activation and capture are cleared so that none of the
            // three names a missing window.
            for (auto it = st.windows.begin(); it != st.windows.end();) {
                if (it->second->queue == queue) {
                    HWND h = it->second->hwnd;
                    st.zorder.erase(std::remove(st.zorder.begin(), st.zorder.end(), h),
                                    st.zorder.end());
                    if (st.focus == h) st.focus = nullptr;
                    if (st.active == h) st.active = nullptr;
                    if (st.capture == h) st.capture = nullptr;
                    it = st.windows.erase(it);
                    published = true;
                } else {
                    ++it;
                }
            }
        }
        // Called with the state lock released, because publishing takes the registry's lock first
        // and this one second.
        if (published) {
            RegistryPublish();
        }
    }
};

thread_local QueueHolder tlsQueue;

// Makes the key for class lookups: "Button" and "BUTTON" both become "button", so class names
// match whatever their case. The spelling used at registration is kept apart in classNames.
std::wstring Lower(std::wstring_view s) {
    std::wstring out(s);
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

class HeadlessBackend final : public WindowBackend {
public:
    const char* Name() const override { return "headless"; }
};

HeadlessBackend headless;
// Starts at &headless, and SetWindowBackend swaps null for it, so GetWindowBackend can dereference
// the pointer without a check.
std::atomic<WindowBackend*> backend{&headless};

}  // namespace

// The first call on a thread creates its queue, later calls answer the same one. The thread-local
// holder keeps a reference until the thread ends and windows keep their own, so a window's queue
// pointer stays valid even after that.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!tlsQueue.queue) {
        tlsQueue.queue = std::make_shared<ThreadQueue>();
        tlsQueue.queue->threadId = GetCurrentThreadId();
    }
    return tlsQueue.queue;
}

// The caller must hold State::mutex. That mutex is not recursive, so code under it uses this
// function and not Find. Null and handles of other processes give nullptr, because the keys here
// carry this process's id in their upper half.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
    auto& st = GetState();
    auto it = st.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == st.windows.end() ? nullptr : it->second;
}

namespace {
// Whether top-level `hwnd` is owned by `owner` (through any chain of owners;
// an owner that is a child window stands for its top-level window).
bool OwnedByLocked(HWND hwnd, HWND owner) {
    auto w = FindWindowLocked(hwnd);
    // The limit of 64 ends the walk if owners form a ring. The owner is lifted to its top-level
    // window before the comparison, so a menu opened from a button counts as owned by the button's
    // dialog.
    for (int depth = 0; w && w->owner && depth < 64; ++depth) {
        auto o = FindWindowLocked(w->owner);
        while (o && o->parent) o = FindWindowLocked(o->parent);
        if (!o) return false;
        if (o->hwnd == owner) return true;
        w = o;
    }
    return false;
}
}  // namespace

// The z-order runs from front to back. Owned windows move along and stay in front of their owner,
// and both groups keep their inner order: for [A, D, B] with D owned by B, raising B gives [D, B,
// A]. The answer is false for a window that is not in the list and when nothing moved. The caller
// must hold State::mutex.
bool BringToFrontLocked(State& st, HWND hwnd) {
    if (std::find(st.zorder.begin(), st.zorder.end(), hwnd) == st.zorder.end()) return false;
    std::vector<HWND> front, rest;
    for (HWND h : st.zorder) {
        if (h != hwnd && OwnedByLocked(h, hwnd)) front.push_back(h);
        else if (h != hwnd) rest.push_back(h);
    }
    front.push_back(hwnd);
    front.insert(front.end(), rest.begin(), rest.end());
    if (front == st.zorder) return false;
    st.zorder = std::move(front);
    return true;
}

namespace {
std::atomic<StackingBackend*> stacking{nullptr};
}  // namespace

StackingBackend* StackingHooks() { return stacking.load(); }

void NotifyRaised(HWND hwnd) {
    // One load serves both the test and the call, so a backend unset by another thread in between
    // cannot turn the pointer null. The callers have released State::mutex by then.
    if (StackingBackend* b = stacking.load()) b->OnRaise(hwnd);
}

// The shared_ptr keeps the object alive if the window is destroyed meanwhile; DestroyWindow relies
// on that to read the owner after the table entry has gone.
std::shared_ptr<Window> Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return FindWindowLocked(hwnd);
}

// CreateWindowEx puts the process id into the upper 32 bits: process 1234 and number 7 make
// 0x4D200000007, and the shift gives 1234 back. The answer tells whose handle it is, not whether
// the window still exists.
bool IsOwnHandle(HWND hwnd) {
    return (reinterpret_cast<std::uintptr_t>(hwnd) >> 32) ==
           static_cast<std::uintptr_t>(::getpid());
}

}  // namespace detail

using namespace detail;

namespace {

// Top-level windows alone are published, so a change to a child costs no registry update.
// State::mutex must be free here.
void NotifyRegistry(const std::shared_ptr<Window>& w) {
    if (w && !(w->style & WS_CHILD)) {
        RegistryPublish();
    }
}

// The screen position of a window's client origin.
POINT OriginLocked(const Window& w) {
    // A child's rect counts from its parent's corner, so the corners add up: a child at (10, 20)
    // in a top-level window at (100, 50) begins at (110, 70). A parent missing from the table ends
    // the sum.
    POINT p{w.rect.left, w.rect.top};
    HWND parent = w.parent;
    while (parent) {
        auto pw = FindWindowLocked(parent);
        if (!pw) break;
        p.x += pw->rect.left;
        p.y += pw->rect.top;
        parent = pw->parent;
    }
    return p;
}

// The four state bits are kept as separate fields. Masking them out of style first keeps a
// leftover creation bit such as WS_MAXIMIZE from showing up in the answer.
DWORD ComposedStyle(const Window& w) {
    DWORD s = w.style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
    if (w.visible) s |= WS_VISIBLE;
    if (w.minimized) s |= WS_MINIMIZE;
    if (w.maximized) s |= WS_MAXIMIZE;
    if (!w.enabled) s |= WS_DISABLED;
    return s;
}

// Queues or drops a WM_PAINT for the window by its visibility and update area.
void SyncPaint(const std::shared_ptr<Window>& w) {
    bool want;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        want = w->visible && !w->minimized && w->hasUpdate && !w->destroying;
    }
    std::lock_guard<std::mutex> lock(w->queue->mutex);
    if (want) {
        // insert tells whether the entry is new, so a second invalidation before the paint does
        // not wake the thread again.
        if (w->queue->paintPending.insert(w->hwnd).second) w->queue->Wake();
    } else {
        w->queue->paintPending.erase(w->hwnd);
    }
}

// A window counts as within itself, so DropFocusWithin also catches the case where the window
// holds the focus and not one of its children.
bool IsWithin(HWND hwnd, HWND ancestor) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    while (hwnd) {
        if (hwnd == ancestor) return true;
        auto w = FindWindowLocked(hwnd);
        if (!w) return false;
        hwnd = w->parent;
    }
    return false;
}

void ApplyRect(HWND hwnd, const RECT& rc, WPARAM sizeKind, bool forceSize = false) {
    auto w = Find(hwnd);
    if (!w) return;
    bool moved, sized;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        moved = rc.left != w->rect.left || rc.top != w->rect.top;
        sized = (rc.right - rc.left) != (w->rect.right - w->rect.left) ||
                (rc.bottom - rc.top) != (w->rect.bottom - w->rect.top);
        // Stored before the messages go out, and the lock ends with this block: a WM_MOVE or
        // WM_SIZE handler that asks for the rectangle gets the new one and can take the lock
        // itself.
        w->rect = rc;
    }
    if (moved) {
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    }
    // forceSize covers state changes that leave the rectangle as it was. Minimizing is one: the
    // stored rect keeps its full size while WM_SIZE reports 0 by 0.
    if (sized || forceSize) {
        int cx = sizeKind == SIZE_MINIMIZED ? 0 : rc.right - rc.left;
        int cy = sizeKind == SIZE_MINIMIZED ? 0 : rc.bottom - rc.top;
        SendMessage(hwnd, WM_SIZE, sizeKind, MAKELPARAM(cx, cy));
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (moved || sized) {
        GetWindowBackend().OnMove(hwnd, rc);
    }
}

void DropFocusWithin(HWND hwnd) {
    HWND focus = GetFocus();
    if (focus && IsWithin(focus, hwnd)) {
        SetFocus(nullptr);
    }
}

// An active window that goes away hands the activation to its owner, as the
// system does (a closed menu gives the keys back to the window it opened on).
void ActivateOwnerOf(HWND owner) {
    // An owner may be a child control, so the activation goes to its top-level window. If that one
    // is hidden or disabled, nothing is activated.
    owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
}

}  // namespace

WindowBackend& GetWindowBackend() { return *backend.load(); }
void SetWindowBackend(WindowBackend* b) { backend.store(b ? b : &headless); }
void SetStackingBackend(StackingBackend* b) { stacking.store(b); }

bool RegisterClass(const WNDCLASS& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc) return false;
    auto& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    std::wstring key = Lower(wc.lpszClassName);
    if (st.classes.count(key)) return false;
    st.classes[key] = wc;
    st.classNames[key] = wc.lpszClassName;
    // The copied class still points at the caller's text, which may be gone later; pointing it at
    // the string in classNames ties it to the table instead.
    st.classes[key].lpszClassName = st.classNames[key].c_str();
    return true;
}

bool EnsureClass(LPCWSTR name, WNDPROC proc, UINT style) {
    if (!name || !proc) return false;
    auto& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    const std::wstring key = Lower(name);
    // A repeated call with the same procedure succeeds, so callers may ensure a class before each
    // creation. Another procedure under that name gives false; the style is not compared.
    if (auto it = st.classes.find(key); it != st.classes.end()) return it->second.lpfnWndProc == proc;
    WNDCLASS& wc = st.classes[key];
    wc.style = style;
    wc.lpfnWndProc = proc;
    st.classNames[key] = name;
    wc.lpszClassName = st.classNames[key].c_str();
    return true;
}

WORD RegisterClass(const WNDCLASS* wc) {
    return wc && RegisterClass(*wc) ? 1 : 0;  // 0 also for a class registered before
}

// Windows already created go on working, since CreateWindowEx copied the procedure and the class
// style into them.
bool UnregisterClass(LPCWSTR className, HINSTANCE) {
    if (!className) return false;
    auto& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    std::wstring key = Lower(className);
    st.classNames.erase(key);
    return st.classes.erase(key) > 0;
}

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param) {
    auto queue = CurrentQueue();
    auto w = std::make_shared<Window>();
    auto& st = GetState();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        auto cls = st.classes.find(Lower(className ? className : L""));
        if (cls == st.classes.end()) return nullptr;
        // An unknown parent is refused before anything is registered, so nothing has to be undone.
        // The lookup covers this process alone, so another process's window is not accepted as a
        // parent.
        if (parent && !FindWindowLocked(parent)) return nullptr;
        w->proc = cls->second.lpfnWndProc;
        w->classStyle = cls->second.style;
        w->className = cls->second.lpszClassName;
        std::uintptr_t id = (static_cast<std::uintptr_t>(::getpid()) << 32) | st.nextId++;
        w->hwnd = reinterpret_cast<HWND>(id);
        w->queue = queue;
        w->title = title ? title : L"";
        // WS_VISIBLE is held back so that the window starts hidden and the ShowWindow at the end
        // makes a real change, with its messages.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        if (style & WS_CHILD) {
            w->parent = parent;
        } else {
            w->owner = parent;
        }
        // One default replaces both values of its pair, whatever the second one says. For a work
        // area of 1920 by 1080 at the origin the position is (40, 40) and the size 1440 by 810.
        if (x == CW_USEDEFAULT) {
            x = st.work.left + 40;
            y = st.work.top + 40;
        }
        if (width == CW_USEDEFAULT) {
            width = (st.work.right - st.work.left) * 3 / 4;
            height = (st.work.bottom - st.work.top) * 3 / 4;
        }
        w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->restoreRect = w->rect;
        // The window enters the table before its first message, so a procedure handling
        // WM_NCCREATE can already use the handle with the calls here.
        st.windows[id] = w;
        if (!w->parent) st.zorder.insert(st.zorder.begin(), w->hwnd);
    }
    HWND hwnd = w->hwnd;
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    GetWindowBackend().OnCreate(hwnd);
    // 0 from WM_NCCREATE or -1 from WM_CREATE refuses the window. DestroyWindow then runs the
    // regular teardown, so the procedure still sees WM_DESTROY and WM_NCDESTROY.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // A handler may have destroyed its own window during WM_CREATE and still answered 0.
    if (!IsWindow(hwnd)) return nullptr;
    RECT rc;
    GetClientRect(hwnd, &rc);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    NotifyRegistry(w);
    if (style & WS_VISIBLE) {
        ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
    return hwnd;
}

// Works from the outside in: owned windows, hiding, focus and capture, WM_DESTROY, children,
// WM_NCDESTROY, and the table entry last, so that handlers can still use the handle. FALSE means
// an unknown handle or a window whose destruction is already under way.
BOOL DestroyWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->queue != CurrentQueue()) {
        // Only the owning thread may destroy a window; ask it.
        return SendMessage(hwnd, kMsgDestroyRequest, 0, 0) ? TRUE : FALSE;
    }
    std::vector<HWND> owned, children;
    bool wasActive = false;
    {
        auto& st = GetState();
        std::lock_guard<std::mutex> lock(st.mutex);
        // A procedure that calls DestroyWindow again while handling WM_DESTROY gets FALSE here
        // instead of starting a second teardown.
        if (w->destroying) return FALSE;
        w->destroying = true;
        // Handles are collected now and destroyed later, because destroying a window erases from
        // st.windows and takes this mutex itself.
        for (auto& [id, other] : st.windows) {
            if (other->owner == hwnd) owned.push_back(other->hwnd);
            if (other->parent == hwnd) children.push_back(other->hwnd);
        }
    }
    for (HWND o : owned) DestroyWindow(o);
    bool wasVisible;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        wasVisible = w->visible;
        w->visible = false;
    }
    if (wasVisible) {
        SyncPaint(w);
        GetWindowBackend().OnShow(hwnd, false);
    }
    // Comes before the removal from the table, so the window losing the focus can still be sent
    // its WM_KILLFOCUS.
    DropFocusWithin(hwnd);
    if (GetCapture() == hwnd) ReleaseCapture();
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyWindow(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    {
        // Cleared after the last message, so timers and posts that a WM_DESTROY handler added go
        // as well; left behind, they would name a window that no longer exists.
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        auto& q = *w->queue;
        q.paintPending.erase(hwnd);
        q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(),
                                      [&](const Timer& t) { return t.hwnd == hwnd; }),
                       q.timers.end());
        q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                      [&](const MSG& m) { return m.hwnd == hwnd; }),
                       q.posted.end());
    }
    {
        auto& st = GetState();
        std::lock_guard<std::mutex> lock(st.mutex);
        st.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
        st.zorder.erase(std::remove(st.zorder.begin(), st.zorder.end(), hwnd), st.zorder.end());
        if (st.focus == hwnd) st.focus = nullptr;
        // Remembered before it is cleared. The owner is activated once the window is out of the
        // table, so no deactivation messages go to the destroyed window.
        wasActive = st.active == hwnd;
        if (wasActive) st.active = nullptr;
        if (st.capture == hwnd) st.capture = nullptr;
        if (st.dragWindow == hwnd) st.dragWindow = nullptr;
        if (st.mouseWindow == hwnd) st.mouseWindow = nullptr;
    }
    GetWindowBackend().OnDestroy(hwnd);
    if (wasActive) ActivateOwnerOf(w->owner);
    NotifyRegistry(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (IsOwnHandle(hwnd)) return Find(hwnd) ? TRUE : FALSE;
    return RegistryIsWindow(hwnd) ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE: return static_cast<LONG_PTR>(ComposedStyle(*w));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_USERDATA: return w->userData;
        case GWLP_ID: return w->id;
        default: return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWL_STYLE:
            old = static_cast<LONG_PTR>(ComposedStyle(*w));
            // Visibility, min/max and enabling change only through their calls.
            w->style = static_cast<DWORD>(value) &
                       ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG_PTR>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            if (value) w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            break;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            break;
        default: break;
    }
    return old;
}

// Cuts the value to 32 bits, so a procedure address or a pointer in GWLP_USERDATA needs
// GetWindowLongPtr.
LONG GetWindowLong(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    LONG_PTR v = value;
    // Styles are widened without a sign: WS_POPUP is negative as a LONG, and this passes
    // 0x80000000 on, not 0xFFFFFFFF80000000.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) v = static_cast<LONG_PTR>(static_cast<DWORD>(value));
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, v));
}

// Stores the title directly and sends no WM_SETTEXT. A null text empties the title.
BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        w->title = text ? text : L"";
    }
    GetWindowBackend().OnTextChanged(hwnd);
    NotifyRegistry(w);
    return TRUE;
}

std::wstring GetWindowText(HWND hwnd) {
    if (hwnd && !IsOwnHandle(hwnd)) {
        std::wstring cls, title;
        RegistryWindowInfo(hwnd, &cls, &title);
        return title;
    }
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    return w ? w->title : std::wstring();
}

std::wstring GetClassName(HWND hwnd) {
    if (hwnd && !IsOwnHandle(hwnd)) {
        std::wstring cls, title;
        RegistryWindowInfo(hwnd, &cls, &title);
        return cls;
    }
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    return w ? w->className : std::wstring();
}

// For an owned top-level window this is the owner; GetAncestor with GA_PARENT gives the parent
// alone.
HWND GetParent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w || cmd != GW_OWNER) return nullptr;
    return w->owner;
}

// Flags other than GA_PARENT and GA_ROOTOWNER act as GA_ROOT. A link to a window missing from the
// table ends the climb at the last one found.
HWND GetAncestor(HWND hwnd, UINT flags) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return w->parent;
    while (w->parent) {
        auto p = FindWindowLocked(w->parent);
        if (!p) break;
        w = p;
    }
    if (flags == GA_ROOTOWNER) {
        while (w->owner) {
            auto o = FindWindowLocked(w->owner);
            if (!o) break;
            w = o;
        }
    }
    return w->hwnd;
}

HWND SetParent(HWND hwnd, HWND parent) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    HWND old = w->parent;
    w->parent = parent;
    return old;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (hwnd && !IsOwnHandle(hwnd)) {
        // The process id is read out of the handle without a lookup, so it is filled in even for a
        // window that has gone. The thread is not known and answered as 0.
        if (processId) *processId = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hwnd) >> 32);
        return 0;
    }
    auto w = Find(hwnd);
    if (!w) return 0;
    if (processId) *processId = static_cast<DWORD>(::getpid());
    return w->queue->threadId;
}

// Changes the state under the lock and sends the messages after it: WM_GETMINMAXINFO,
// WM_SHOWWINDOW, then move and size, focus and activation. The answer is the visibility before the
// call, not success, so showing a hidden window gives FALSE.
BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    auto& st = GetState();
    bool wasVisible, visible, activate = false;
    bool sizeChange = false;
    WPARAM sizeKind = SIZE_RESTORED;
    RECT target;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        wasVisible = w->visible;
        target = w->rect;
        switch (cmd) {
            case SW_HIDE:
                w->visible = false;
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
                w->visible = true;
                if (!w->minimized) {
                    // The rectangle is saved from the normal state alone: a window maximized and
                    // then minimized keeps the one it had before maximizing, and SW_RESTORE
                    // returns to that.
                    if (!w->maximized) w->restoreRect = w->rect;
                    w->minimized = true;
                    sizeChange = true;
                    sizeKind = SIZE_MINIMIZED;
                }
                break;
            case SW_SHOWMAXIMIZED:
                w->visible = true;
                activate = true;
                if (!w->maximized) {
                    if (!w->minimized) w->restoreRect = w->rect;
                    sizeChange = true;
                    sizeKind = SIZE_MAXIMIZED;
                }
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                w->visible = true;
                activate = true;
                if (w->minimized || w->maximized) {
                    w->minimized = false;
                    w->maximized = false;
                    target = w->restoreRect;
                    sizeChange = true;
                }
                break;
            case SW_SHOW:
                activate = true;
                [[fallthrough]];
            // SW_SHOWNA and SW_SHOWNOACTIVATE land here: the window is shown and may come to the
            // front, but is not activated.
            default:
                w->visible = true;
                break;
        }
        visible = w->visible;
    }
    if (sizeKind == SIZE_MAXIMIZED) {
        MINMAXINFO mmi;
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            mmi.ptMaxPosition = {st.work.left, st.work.top};
            mmi.ptMaxSize = {st.work.right - st.work.left, st.work.bottom - st.work.top};
            mmi.ptMaxTrackSize = mmi.ptMaxSize;
        }
        // The work area is an offer that the handler may change before it is read below. maximized
        // is set after this call, so the handler still sees the earlier state.
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                  mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
        std::lock_guard<std::mutex> lock(st.mutex);
        w->maximized = true;
        w->minimized = false;
    }
    if (visible != wasVisible) {
        SendMessage(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
        GetWindowBackend().OnShow(hwnd, visible);
        // A window that appears lies over the others, as the display shows it.
        bool raised = false;
        if (visible && !(w->style & WS_CHILD)) {
            std::lock_guard<std::mutex> lock(st.mutex);
            raised = BringToFrontLocked(st, hwnd);
        }
        if (raised) NotifyRaised(hwnd);
    }
    if (sizeChange) {
        ApplyRect(hwnd, sizeKind == SIZE_MINIMIZED ? w->rect : target, sizeKind, true);
    }
    if (!visible || sizeKind == SIZE_MINIMIZED) {
        DropFocusWithin(hwnd);
        // A hidden active window hands the activation on; a minimized one loses the focus but
        // stays active.
        if (!visible && GetActiveWindow() == hwnd) ActivateOwnerOf(w->owner);
    }
    if (visible && !wasVisible) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Needed without a visibility change too: minimizing drops a waiting WM_PAINT, and restoring
    // queues it again.
    SyncPaint(w);
    if (activate && !(w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOACTIVATE)) {
        SetActiveWindow(hwnd);
    }
    if (visible != wasVisible) NotifyRegistry(w);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    if (hwnd && !IsOwnHandle(hwnd)) {
        // No lock held here: the registry publisher takes its lock, then ours.
        bool visible = false;
        return RegistryWindowInfo(hwnd, nullptr, nullptr, &visible) && visible ? TRUE : FALSE;
    }
    std::lock_guard<std::mutex> lock(GetState().mutex);
    // A window counts as visible when it and its parents up to the top-level one are. A parent
    // missing from the table ends the loop and gives FALSE.
    for (auto w = FindWindowLocked(hwnd); w; w = FindWindowLocked(w->parent)) {
        if (!w->visible) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd) {
    auto w = Find(hwnd);
    return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    auto w = Find(hwnd);
    return w && w->maximized ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool was;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        was = w->enabled;
        w->enabled = enable != FALSE;
    }
    if (was != (enable != FALSE)) {
        SendMessage(hwnd, WM_ENABLE, enable, 0);
        if (!enable) {
            DropFocusWithin(hwnd);
            // A disabled window loses the mouse capture, as the cancel-mode
            // message ends it on Windows (a modal box over a pressed button).
            HWND capture = GetCapture();
            if (capture && IsWithin(capture, hwnd)) ReleaseCapture();
        }
    }
    // TRUE means the window was disabled before the call, not that the call succeeded; an unknown
    // handle gives FALSE as well.
    return was ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Find(hwnd);
    return w && w->enabled ? TRUE : FALSE;
}

// SWP_NOZORDER makes the null insertAfter harmless; without it null is HWND_TOP, and a move would
// also raise a top-level window.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    RECT rc;
    WPARAM kind;
    bool raised = false;
    {
        auto& st = GetState();
        std::lock_guard<std::mutex> lock(st.mutex);
        rc = w->rect;
        // A move keeps the size, and a resize counts from the moved corner: {10, 10, 110, 60}
        // moved to (0, 0) is {0, 0, 100, 50}, and sized to 30 by 40 it becomes {0, 0, 30, 40}.
        if (!(flags & SWP_NOMOVE)) {
            int width = rc.right - rc.left, height = rc.bottom - rc.top;
            rc = {x, y, x + width, y + height};
        }
        if (!(flags & SWP_NOSIZE)) {
            rc.right = rc.left + std::max(cx, 0);
            rc.bottom = rc.top + std::max(cy, 0);
        }
        kind = w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        if (!(flags & SWP_NOZORDER) && !w->parent) {
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            if (insertAfter != HWND_BOTTOM) {
                BringToFrontLocked(st, hwnd);
                raised = true;  // also when only the display's order differs
            }
        }
    }
    if (raised) NotifyRaised(hwnd);
    ApplyRect(hwnd, rc, kind, (flags & SWP_FRAMECHANGED) != 0);
    // Showing comes after the placement, so a hidden window appears at its new position.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// Answers screen coordinates, for a child too. GetClientRect gives the same size starting at (0,
// 0), since no frame is subtracted.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w || !rect) return FALSE;
    POINT o = OriginLocked(*w);
    *rect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w || !rect) return FALSE;
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = OriginLocked(*w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

// Undoes ClientToScreen: for a child that begins at (110, 70) on the screen, the screen point
// (115, 75) becomes (5, 5).
BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = OriginLocked(*w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    RECT area;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        area = rect ? *rect : client;
        // The update area is a single rectangle: {0, 0, 10, 10} joined with {20, 20, 30, 30}
        // becomes {0, 0, 30, 30}, so the space between is repainted as well. The backend is told
        // the new area alone.
        if (w->hasUpdate) {
            UnionRect(&w->update, &w->update, &area);
        } else {
            w->update = area;
            w->hasUpdate = true;
        }
    }
    GetWindowBackend().OnInvalidate(hwnd, area);
    SyncPaint(w);
    return TRUE;
}

// Sends WM_PAINT at once, past the queue, if the window has an update area and can show it.
// hasUpdate is not cleared here, so the paint stays pending until something validates the window.
BOOL UpdateWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool paint;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        paint = w->visible && !w->minimized && w->hasUpdate;
    }
    if (paint) SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// Clears the whole update area whatever rectangle is passed; SyncPaint then takes the waiting
// WM_PAINT back.
BOOL ValidateRect(HWND hwnd, const RECT*) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        w->hasUpdate = false;
    }
    SyncPaint(w);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->hasUpdate ? w->update : RECT{};
    return w->hasUpdate ? TRUE : FALSE;
}

// The focus is stored before the messages go out, so GetFocus inside a WM_KILLFOCUS handler
// already names the new window. nullptr can mean a refused window, unknown or disabled, or that
// nothing had the focus before. Focusing the same window again sends nothing.
HWND SetFocus(HWND hwnd) {
    auto& st = GetState();
    HWND old;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (hwnd) {
            auto w = FindWindowLocked(hwnd);
            if (!w || !w->enabled) return nullptr;
        }
        old = st.focus;
        if (old == hwnd) return old;
        st.focus = hwnd;
    }
    if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    auto& st = GetState();
    HWND old;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (hwnd && !FindWindowLocked(hwnd)) return nullptr;
        old = st.active;
        // Activating the active window again sends nothing and does not raise it either.
        if (old == hwnd) return old;
        st.active = hwnd;
        if (hwnd) BringToFrontLocked(st, hwnd);
    }
    if (hwnd) {
        NotifyRaised(hwnd);
        if (StackingBackend* b = StackingHooks()) b->OnActivate(hwnd);
    }
    // The lock was free in the meantime, so the old window may have been destroyed.
    if (old && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    if (hwnd) {
        SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
        SendMessage(hwnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
        HWND focus = GetFocus();
        // A WM_ACTIVATE handler may have put the focus on a child already; it is then left there.
        if (!focus || !IsWithin(focus, hwnd)) SetFocus(hwnd);
    }
    return old;
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().active;
}

// A child handle activates its top-level window. TRUE says that the window was found, not that it
// became active.
BOOL SetForegroundWindow(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    SetActiveWindow(GetAncestor(hwnd, GA_ROOT));
    return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    if (hwnd && !FindWindowLocked(hwnd)) return nullptr;
    HWND old = GetState().capture;
    GetState().capture = hwnd;
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        old = GetState().capture;
        GetState().capture = nullptr;
    }
    // Sent after the capture is cleared and the lock released, so the handler sees no capture and
    // may set a new one.
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().capture;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    std::lock_guard<std::mutex> lock(GetState().mutex);
    *pt = GetState().cursor;
    return TRUE;
}

// Stores the position for GetCursorPos and does nothing more: no mouse message is sent and the
// backend is not told.
BOOL SetCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    GetState().cursor = {x, y};
    return TRUE;
}

}  // namespace win
