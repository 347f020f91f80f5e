// Message queues: sent and posted messages, the retrieval loop, timers,
// default handling, input injection, properties and window enumeration.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <mutex>

#include "win/Clock.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace win {

using namespace detail;

namespace {

// Windows never lets a timer run faster than this.
constexpr UINT kMinTimerMs = 10;

// A depth, not a flag: the handler of a sent message may itself serve another one, and
// InSendMessage has to stay true until the outermost handler returns.
thread_local int tlsInSend = 0;
thread_local MessageWaiter* tlsWaiter = nullptr;
thread_local int tlsInWait = 0;
// Unlike the thread-local pointer, this one can be read from threads that did not install the
// waiter, which is what WakeWaiter needs.
std::atomic<MessageWaiter*> wakeWaiter{nullptr};

// Blocks the calling thread until its queue changes or `deadline` passes:
// in the installed waiter's event loop, or on the queue's condition.
void Block(ThreadQueue& q, std::unique_lock<std::mutex>& lock, std::uint64_t deadline) {
    if (tlsWaiter) {
        // The waiter runs without q.mutex, so other threads can queue messages meanwhile. The
        // queue may have changed by the time the lock is back, so callers look at it afresh.
        lock.unlock();
        ++tlsInWait;
        tlsWaiter->Wait(deadline);
        --tlsInWait;
        lock.lock();
        return;
    }
    // The count is read while the lock is still held. A later change differs from it and ends the
    // wait, while a spurious wake-up of the condition leaves it equal and the thread sleeps on.
    std::uint64_t gen = q.wakes;
    GetClock().WaitUntil(lock, q.cv, deadline,
                         [&] { return q.wakes != gen || !q.sent.empty(); });
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Turned into a plain call here, so the window is destroyed on the thread that handles the
    // message and its procedure never sees this private number.
    if (msg == kMsgDestroyRequest) return DestroyWindow(hwnd);
    WNDPROC proc;
    {
        // Only the pointer is fetched under the state mutex. The procedure runs after the release,
        // because it may call functions here that lock the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(GetState().mutex);
        auto w = FindWindowLocked(hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Runs on the receiving thread with no queue lock held. The result and the done flag are written
// under the sender's queue mutex, the one SendMessage holds while testing the flag, so the sender
// cannot miss the reply.
void HandleSent(const std::shared_ptr<SentMessage>& sm) {
    ++tlsInSend;
    LRESULT r = CallProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
    --tlsInSend;
    std::lock_guard<std::mutex> lock(sm->sender->mutex);
    sm->done = true;
    sm->result = r;
    sm->sender->Wake();
}

// Handles every message sent to this thread's windows; `lock` holds q.mutex.
void ProcessSent(ThreadQueue& q, std::unique_lock<std::mutex>& lock) {
    while (!q.sent.empty()) {
        // The message leaves the queue before the lock is dropped. Its handler may run a nested
        // message loop, which would otherwise find the same message again.
        auto sm = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        HandleSent(sm);
        lock.lock();
    }
}

POINT Cursor() {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().cursor;
}

// Empty when the queue has no timers. Timers due at 500 and 300 give 300.
std::optional<std::uint64_t> EarliestDue(const ThreadQueue& q) {
    std::optional<std::uint64_t> due;
    for (const auto& t : q.timers) {
        if (!due || t.due < *due) due = t.due;
    }
    return due;
}

// Finds the next message in Windows' order: posted (and input), quit, paint,
// timers. q.mutex is held.
bool Retrieve(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    // A range of 0 to 0 means no filter; otherwise both ends are included.
    auto inRange = [&](UINT m) { return (min == 0 && max == 0) || (m >= min && m <= max); };
    auto match = [&](HWND h, UINT m) { return (!filter || h == filter) && inRange(m); };
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (match(it->hwnd, it->message)) {
            *out = *it;
            if (remove) q.posted.erase(it);
            return true;
        }
    }
    // Quit is a flag rather than a queued message, so matching posted messages go first, even ones
    // posted after PostQuitMessage. It obeys the message range but not the window filter.
    if (q.quit && inRange(WM_QUIT)) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quitCode);
        if (remove) q.quit = false;
        return true;
    }
    // The remove argument has no effect here: the window stays in paintPending, and WM_PAINT is
    // reported again until something takes it off that list.
    for (HWND h : q.paintPending) {
        if (match(h, WM_PAINT)) {
            *out = MSG{};
            out->hwnd = h;
            out->message = WM_PAINT;
            return true;
        }
    }
    std::uint64_t now = GetClock().NowMs();
    Timer* best = nullptr;
    for (auto& t : q.timers) {
        // Among the timers that are due and match, the one waiting longest wins; on a tie, the
        // earlier one in the list.
        if (t.due <= now && match(t.hwnd, WM_TIMER) && (!best || t.due < best->due)) best = &t;
    }
    if (best) {
        *out = MSG{};
        out->hwnd = best->hwnd;
        out->message = WM_TIMER;
        out->wParam = best->id;
        out->lParam = reinterpret_cast<LPARAM>(best->proc);
        // The next tick counts from now, not from the missed due time, so late ticks are dropped
        // rather than made up. A 100 ms timer due at 1000 but fetched at 1250 is next due at 1350.
        // Without remove the timer simply stays due.
        if (remove) best->due = now + std::max(best->elapse, kMinTimerMs);
        return true;
    }
    return false;
}

// Reads the cursor under the state mutex, so the callers run it while they do not hold a queue
// mutex. GetMessage and PeekMessage stamp again on retrieval, which replaces the time and point
// set by PostMessage.
void Stamp(MSG* msg) {
    msg->time = GetTickCount();
    if (msg->message != WM_QUIT) msg->pt = Cursor();
}

// No window means the calling thread's own queue; an unknown window gives nullptr.
std::shared_ptr<ThreadQueue> QueueOf(HWND hwnd) {
    if (!hwnd) return CurrentQueue();
    auto w = Find(hwnd);
    return w ? w->queue : nullptr;
}

HWND DeepestChildAt(HWND top, POINT screen) {
    auto& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    HWND found = top;
    for (;;) {
        auto parent = FindWindowLocked(found);
        if (!parent) break;
        POINT origin{0, 0};
        // Window rectangles are relative to the parent, so adding them up the chain gives the
        // screen origin. A top window at (100,50), a child at (10,20) and a grandchild at (5,5)
        // put the grandchild's origin at (115,75), which is then added to the rectangles of its
        // children.
        for (auto pw = parent; pw; pw = pw->parent ? FindWindowLocked(pw->parent) : nullptr) {
            origin.x += pw->rect.left;
            origin.y += pw->rect.top;
        }
        HWND next = nullptr;
        for (auto& [id, w] : st.windows) {
            // A hidden child is skipped together with everything below it, since the descent
            // continues only through a child that was hit.
            if (w->parent != found || !w->visible) continue;
            RECT rc = w->rect;
            OffsetRect(&rc, origin.x, origin.y);
            if (PtInRect(&rc, screen)) next = w->hwnd;  // later children lie above
        }
        if (!next) break;
        found = next;
    }
    return found;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hwnd || !IsOwnHandle(hwnd)) return 0;
    auto w = Find(hwnd);
    if (!w) return 0;
    auto me = CurrentQueue();
    // On the window's own thread the procedure is called directly, with no queue involved and
    // without raising the depth InSendMessage reads.
    if (w->queue == me) return CallProc(hwnd, msg, wParam, lParam);
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->msg = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = me;
    {
        // The alive test and the push share one lock, so no message is added to a queue already
        // marked as dead.
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        if (!w->queue->alive) return 0;
        w->queue->sent.push_back(sm);
        w->queue->Wake();
    }
    // Keep serving messages sent to our own windows while we wait: the target
    // thread may itself be sending to us.
    std::unique_lock<std::mutex> lock(me->mutex);
    while (!sm->done) {
        if (!me->sent.empty()) {
            // Only sent messages are served during this wait; posted messages, paints and timers
            // stay for the thread's next retrieval.
            auto in = me->sent.front();
            me->sent.pop_front();
            lock.unlock();
            HandleSent(in);
            lock.lock();
            continue;
        }
        // Replies are recorded and sent messages queued under this mutex, so neither can slip in
        // between the tests above and the wait.
        me->cv.wait(lock);
    }
    return sm->result;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsOwnHandle(hwnd)) return FALSE;
    auto q = QueueOf(hwnd);
    if (!q) return FALSE;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // Stamped before the queue is locked, because Stamp takes the state mutex.
    Stamp(&m);
    std::lock_guard<std::mutex> lock(q->mutex);
    if (!q->alive) return FALSE;
    q->posted.push_back(m);
    q->Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    // A second call before the flag is fetched only replaces the exit code; one WM_QUIT comes out.
    q->quit = true;
    q->quitCode = exitCode;
    q->Wake();
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // The error value -1 is not zero, so a loop that tests only for truth takes it as a message.
    if (!msg) return -1;
    if (hwnd && !Find(hwnd)) return -1;
    auto q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        // Sent messages are handled before each look at the queue and are not returned to the
        // caller, so window procedures can run inside this call.
        ProcessSent(*q, lock);
        if (Retrieve(*q, msg, hwnd, filterMin, filterMax, true)) {
            lock.unlock();
            Stamp(msg);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Sleeps until the earliest timer is due, or without limit when there is none, then starts
        // over with the sent messages.
        Block(*q, lock, EarliestDue(*q).value_or(Clock::kForever));
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    auto q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q->mutex);
    ProcessSent(*q, lock);
    // Without PM_REMOVE a posted message, the quit flag and a due timer all stay as they are, so
    // the next retrieval can find them again.
    if (!Retrieve(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) {
        return FALSE;
    }
    lock.unlock();
    Stamp(msg);
    return TRUE;
}

BOOL TranslateMessage(const MSG*) {
    // Back ends deliver WM_CHAR themselves; nothing to derive from key downs.
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // Retrieve puts the timer's procedure into lParam, and such a timer bypasses the window
    // procedure. This precedes the window test because thread timers have no window.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // Messages posted to a thread rather than a window have no procedure to go to.
    if (!msg->hwnd) return 0;
    if (msg->message == WM_PAINT) {
        LRESULT r = CallProc(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
        return r;
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage() {
    auto q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        ProcessSent(*q, lock);
        MSG m;
        // Looks without removing, so the message that ends the wait is still there for the
        // caller's GetMessage or PeekMessage.
        if (Retrieve(*q, &m, nullptr, 0, 0, false)) return TRUE;
        Block(*q, lock, EarliestDue(*q).value_or(Clock::kForever));
    }
}

BOOL InSendMessage() { return tlsInSend > 0 ? TRUE : FALSE; }

std::optional<std::uint64_t> NextTimerDue() {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    return EarliestDue(*q);
}

// Two limits apply: deadlineMs is a reading of GetClock(), realMs a length of steady-clock time,
// so the wait ends even if the first clock stands still. Sent messages are noticed but not
// handled, and nothing is taken from the queue.
bool WaitForMessages(std::uint64_t deadlineMs, std::uint64_t realMs) {
    auto q = CurrentQueue();
    auto realEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        MSG m;
        if (!q->sent.empty() || Retrieve(*q, &m, nullptr, 0, 0, false)) return true;
        if (GetClock().NowMs() >= deadlineMs) return false;
        if (std::chrono::steady_clock::now() >= realEnd) return false;
        if (tlsWaiter) {
            // Waits in steps of about 1 ms so that both limits are tested again. At clock 5000
            // with a deadline of 5200, this step ends at 5001.
            Block(*q, lock, std::min<std::uint64_t>(deadlineMs, GetClock().NowMs() + 1));
        } else {
            q->cv.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
}

void SetMessageWaiter(MessageWaiter* waiter) {
    // Block uses the waiter only on the thread that installs it, while the shared pointer keeps
    // the last one set by any thread. Passing nullptr sends this thread back to waiting on the
    // queue's condition.
    tlsWaiter = waiter;
    wakeWaiter.store(waiter);
}

// Also true for code the waiter calls back on this thread while it waits.
bool InMessageWait() { return tlsInWait > 0; }

namespace detail {
void WakeWaiter() {
    // Loaded once, so the pointer that is tested is the one that is called.
    if (auto* w = wakeWaiter.load()) w->Wakeup();
}
}  // namespace detail

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    static std::atomic<UINT_PTR> nextThreadTimer{0x7F00};
    auto q = QueueOf(hwnd);
    if (!q) return 0;
    // A timer without a window ignores the caller's id and gets a fresh one, the first being
    // 0x7F01; the caller needs the returned id for KillTimer.
    if (!hwnd) id = ++nextThreadTimer;
    // Short intervals are raised to the minimum, so 1 ms becomes 10 ms.
    std::uint64_t due = GetClock().NowMs() + std::max(elapseMs, kMinTimerMs);
    std::lock_guard<std::mutex> lock(q->mutex);
    // Window and id together name a timer. Setting the same pair again replaces its interval, due
    // time and procedure instead of adding a second timer.
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        q->timers.push_back(Timer{hwnd, id, elapseMs, due, proc});
    } else {
        *it = Timer{hwnd, id, elapseMs, due, proc};
    }
    // A thread already asleep chose its deadline from the old timer list and has to work it out
    // again.
    q->Wake();
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto q = QueueOf(hwnd);
    if (!q) return FALSE;
    std::lock_guard<std::mutex> lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) return FALSE;
    // WM_TIMER is made from this list at retrieval and not queued beforehand, so once the entry is
    // gone no further tick is generated.
    q->timers.erase(it);
    q->Wake();
    return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // Windows treats FALSE here as a refusal to create the window.
        case WM_NCCREATE: return TRUE;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_NCACTIVATE: return TRUE;
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT:
            // Marks the window as painted; on Windows an unvalidated window keeps receiving
            // WM_PAINT.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_SETTEXT:
            SetWindowText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits internally, so they are masked off first: 0xF032 is
            // handled as 0xF030, SC_MAXIMIZE.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                default: break;
            }
            return 0;
        case WM_NCLBUTTONDBLCLK:
            if (wParam == static_cast<WPARAM>(HTCAPTION)) {
                // A double click on the caption toggles between zoomed and restored. It goes
                // through WM_SYSCOMMAND, so the window's own procedure can step in before the
                // default handling does.
                if (IsZoomed(hwnd)) {
                    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
                } else if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX) {
                    SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, lParam);
                }
            }
            return 0;
        case WM_RBUTTONUP: {
            // The button message carries client coordinates but WM_CONTEXTMENU carries screen
            // ones. The GET_X and GET_Y macros keep the sign, which matters while the mouse is
            // captured outside the window.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &pt);
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                        MAKELPARAM(pt.x, pt.y));
            return 0;
        }
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL:
            // A child hands the message to its parent, whose default handling does the same, so it
            // climbs until a procedure handles it or a window without WS_CHILD is reached.
            if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
                return SendMessage(GetParent(hwnd), msg, wParam, lParam);
            }
            return 0;
        case WM_SYSKEYDOWN:
            // Bit 29 is set while Alt is held. The close command goes to the root window, even
            // when a child has the focus.
            if (wParam == VK_F4 && (lParam & (1 << 29))) {
                SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        default: return 0;
    }
}

HWND WindowFromPoint(POINT pt) {
    auto& st = GetState();
    HWND top = nullptr;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        // The first pass looks at topmost windows only and the second at the rest, so a topmost
        // window wins wherever it stands in the list. Within a pass the first hit counts.
        for (int pass = 0; pass < 2 && !top; ++pass) {
            for (HWND h : st.zorder) {
                auto w = FindWindowLocked(h);
                if (!w || !w->visible || w->minimized || (w->exStyle & WS_EX_TRANSPARENT)) continue;
                bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
                if ((pass == 0) != topmost) continue;
                if (!PtInRect(&w->rect, pt)) continue;
                // The region is tested in coordinates relative to the window: point (130,90) over
                // a window at (100,50) becomes (30,40).
                POINT client{pt.x - w->rect.left, pt.y - w->rect.top};
                if (!WindowRegionContains(*w, client)) continue;
                top = h;
                break;
            }
        }
    }
    // Called after the block above has released the state mutex, which DeepestChildAt locks
    // itself.
    return top ? DeepestChildAt(top, pt) : nullptr;
}

bool InjectMouse(MouseAction action, MouseButton button, POINT pt, int wheelDelta, WPARAM keyState) {
    return InjectShownMouse(nullptr, action, button, pt, wheelDelta, keyState);
}

bool InjectShownMouse(HWND shownTop, MouseAction action, MouseButton button, POINT pt, int wheelDelta,
                      WPARAM keyState) {
    auto& st = GetState();
    HWND drag;
    POINT start;
    RECT dragRect;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.cursor = pt;
        drag = st.dragWindow;
        start = st.dragStart;
        dragRect = st.dragRect;
    }
    if (drag) {
        if (action == MouseAction::kMove) {
            // The position is the starting rectangle plus the whole cursor travel since the press,
            // so errors do not add up over many moves. With left 200, a press at x 250 and the
            // cursor now at 270, the new left is 220.
            SetWindowPos(drag, nullptr, dragRect.left + pt.x - start.x,
                         dragRect.top + pt.y - start.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return true;
        }
        if (action == MouseAction::kUp && button == MouseButton::kLeft) {
            {
                std::lock_guard<std::mutex> lock(st.mutex);
                // Ended before WM_EXITSIZEMOVE is sent, so its handler no longer finds a drag in
                // progress, and with the mutex released before the handler runs.
                st.dragWindow = nullptr;
            }
            SendMessage(drag, WM_EXITSIZEMOVE, 0, 0);
            return true;
        }
    }
    // A capturing window receives the mouse wherever the cursor is; it also skips the hit test
    // below and counts as client area.
    HWND target = GetCapture();
    bool captured = target != nullptr;
    // What the operator clicks is what the display shows there.
    if (!target && shownTop && IsWindowVisible(shownTop)) {
        RECT shown{};
        if (GetWindowRect(shownTop, &shown) && PtInRect(&shown, pt)) target = DeepestChildAt(shownTop, pt);
    }
    if (!target) target = WindowFromPoint(pt);
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        // Capture leaves the tracked window unchanged. Otherwise the target may be null here, so
        // moving off all windows also produces a WM_MOUSELEAVE for the last one.
        if (st.mouseWindow != target && !captured) {
            previous = st.mouseWindow;
            st.mouseWindow = target;
        }
    }
    // What mouse tracking would report: the cursor left that window.
    if (previous) PostMessage(previous, WM_MOUSELEAVE, 0, 0);
    if (!target) return false;
    HWND root = GetAncestor(target, GA_ROOT);
    // Both are tested because a disabled top-level window also blocks input to its enabled
    // children.
    if (!IsWindowEnabled(target) || !IsWindowEnabled(root)) return false;
    bool press = action == MouseAction::kDown || action == MouseAction::kDoubleClick;
    const bool activates = !(static_cast<DWORD>(GetWindowLongPtr(root, GWL_EXSTYLE)) & WS_EX_NOACTIVATE);
    // Activation comes before the press is posted, so it is requested before the target can
    // retrieve the click.
    if (press && activates && GetActiveWindow() != root) SetActiveWindow(root);
    // Sent rather than posted because the answer is needed now: it decides between the client and
    // non-client messages below.
    LRESULT hit = captured ? HTCLIENT
                           : SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    POINT client = pt;
    ScreenToClient(target, &client);
    LPARAM lp = MAKELPARAM(client.x, client.y);
    LPARAM sp = MAKELPARAM(pt.x, pt.y);
    bool left = button == MouseButton::kLeft;
    auto targetWindow = Find(target);
    bool dblclks = targetWindow && (targetWindow->classStyle & CS_DBLCLKS);
    if (action == MouseAction::kWheel) {
        // The cast through short keeps the sign of the delta in the high word: -120 becomes
        // 0xFF88. Wheel messages carry screen coordinates, unlike the other client messages below.
        return PostMessage(target, WM_MOUSEWHEEL,
                           MAKEWPARAM(keyState, static_cast<WORD>(static_cast<short>(wheelDelta))),
                           sp);
    }
    if (hit != HTCLIENT) {
        switch (action) {
            case MouseAction::kMove: return PostMessage(target, WM_NCMOUSEMOVE, hit, sp);
            case MouseAction::kDown:
                if (!left) return false;
                // Records the start of a move; later calls are then caught by the drag branch near
                // the top until the left button is released. A zoomed window is not dragged.
                if (hit == HTCAPTION && !IsZoomed(root)) {
                    std::lock_guard<std::mutex> lock(st.mutex);
                    st.dragWindow = root;
                    st.dragStart = pt;
                    auto w = FindWindowLocked(root);
                    if (w) st.dragRect = w->rect;
                }
                return PostMessage(target, WM_NCLBUTTONDOWN, hit, sp);
            case MouseAction::kUp:
                return left && PostMessage(target, WM_NCLBUTTONUP, hit, sp);
            case MouseAction::kDoubleClick:
                return left && PostMessage(target, WM_NCLBUTTONDBLCLK, hit, sp);
            default: return false;
        }
    }
    switch (action) {
        case MouseAction::kMove: return PostMessage(target, WM_MOUSEMOVE, keyState, lp);
        case MouseAction::kDown:
            return PostMessage(target, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN,
                               keyState | (left ? MK_LBUTTON : MK_RBUTTON), lp);
        case MouseAction::kUp:
            return PostMessage(target, left ? WM_LBUTTONUP : WM_RBUTTONUP, keyState, lp);
        case MouseAction::kDoubleClick: {
            // A class without CS_DBLCLKS gets a second ordinary button-down in place of the
            // double-click message.
            UINT msg = left ? (dblclks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                            : (dblclks ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN);
            return PostMessage(target, msg, keyState | (left ? MK_LBUTTON : MK_RBUTTON), lp);
        }
        default: return false;
    }
}

bool InjectKey(UINT msg, WPARAM key, LPARAM flags) {
    HWND target = GetFocus();
    // Without a focus window the keys go to the active window; when that is missing too, or the
    // target is disabled, the key is dropped.
    if (!target) target = GetActiveWindow();
    if (!target || !IsWindowEnabled(target)) return false;
    return PostMessage(target, msg, key, flags) != FALSE;
}

BOOL SetProp(HWND hwnd, LPCWSTR name, HANDLE value) {
    if (!name) return FALSE;
    bool top;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        auto w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        auto it = std::find_if(w->props.begin(), w->props.end(),
                               [&](const auto& p) { return p.first == name; });
        if (it == w->props.end()) {
            w->props.emplace_back(name, value);
        } else {
            it->second = value;
        }
        top = !(w->style & WS_CHILD);
    }
    // Published only after the state mutex is released, and only for windows without WS_CHILD.
    if (top) RegistryPublish();
    return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCWSTR name) {
    if (!hwnd || !name) return nullptr;
    // Windows of other processes have no entry in this state, so their properties are read from
    // the registry.
    if (!IsOwnHandle(hwnd)) return RegistryGetProp(hwnd, name).value_or(nullptr);
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    for (const auto& [n, v] : w->props) {
        if (n == name) return v;
    }
    return nullptr;
}

HANDLE RemoveProp(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    HANDLE old = nullptr;
    bool top;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        auto w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        auto it = std::find_if(w->props.begin(), w->props.end(),
                               [&](const auto& p) { return p.first == name; });
        if (it == w->props.end()) return nullptr;
        // The value is saved before the erase and handed back to the caller. A missing property
        // gives nullptr, the same as a property that was stored as null.
        old = it->second;
        w->props.erase(it);
        top = !(w->style & WS_CHILD);
    }
    if (top) RegistryPublish();
    return old;
}

namespace {
std::vector<HWND> AllTopLevel() {
    std::vector<HWND> all;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        // A copy, so callers can walk the list and run callbacks without the lock while windows
        // come and go. Own windows come first in z-order, then the foreign ones.
        all = GetState().zorder;
    }
    auto foreign = RegistryForeignWindows();
    all.insert(all.end(), foreign.begin(), foreign.end());
    return all;
}

bool SameNoCase(const std::wstring& a, const wchar_t* b) {
    std::wstring_view v(b);
    if (a.size() != v.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(v[i])) return false;
    }
    return true;
}
}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    for (HWND h : AllTopLevel()) {
        // A callback that returns FALSE ends the walk, and that becomes the result.
        if (!proc(h, param)) return FALSE;
    }
    return TRUE;
}

HWND FindWindow(LPCWSTR className, LPCWSTR title) {
    for (HWND h : AllTopLevel()) {
        // A null class name or title matches anything. Class names are compared without case,
        // titles exactly, and the first match in the list order is returned.
        if (className && !SameNoCase(GetClassName(h), className)) continue;
        if (title && GetWindowText(h) != title) continue;
        return h;
    }
    return nullptr;
}

}  // namespace win
