/*
 * Embeds a web view in a dui control and feeds scripts to its page from a queue. The child window
 * passes its timer messages to OnTick, which reloads a page that failed or hangs and, once it is
 * complete, runs the pending script and then at most one queued script or batch per tick. The
 * queueing methods add work under m_queueLock and start the timer, which stops when nothing is
 * left to do. Control and window point at each other, and whichever goes first clears the other's
 * pointer.
 */
#include "web/WkeWebkit.h"

#include "SystemDep.h"
#include "web/JsText.h"
#include "dui/NativeEntry.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/WinUser.h"

namespace kvweb {

namespace {

// One flag for the whole process: LoadUrl of each control clears it, and notifyinited sets it
// whichever page made the call.
std::atomic<bool> gPageReady{false};

constexpr UINT_PTR kUpdateTimer = 1;
constexpr UINT kUpdateMs = 5;
constexpr UINT_PTR kReadyTimer = 20;
constexpr UINT kReadyMs = 3000;
constexpr DWORD kFirstLoadLimitMs = 60000;
constexpr DWORD kFailedReloadMs = 3000;
constexpr DWORD kEnglishWindowMs = 10000;
// Marker moves alone reach the page at most this often: every batch makes the
// page draw a frame, and a fleet's fixes come spread over its GPS interval.
constexpr DWORD kMovesEveryMs = 1000;
constexpr DWORD kTraditionalWindowMs = 100000;

void OnJsNotifyInited(const std::vector<std::wstring>&) { gPageReady = true; }

}  // namespace

std::atomic<int> MapRefreshInterval{4000};

bool IsPageReady() { return gPageReady; }
void SetPageReady(bool ready) { gPageReady = ready; }

int RefreshIntervalFor(size_t n, int current) {
    if (n < 100) return 4000;
    if (n > 10000) return 120000;
    if (n > 6000) return 90000;
    if (n > 3000) return 60000;
    if (n > 1000) return 45000;
    // From 100 to 1000 the interval stays as it was, so it does not flip near a limit: a count
    // that falls from 1500 to 500 keeps 45000 until it drops below 100.
    return current;
}

// ---- window ------------------------------------------------------------------

CWkeWebkitWnd::~CWkeWebkitWnd() { m_view.reset(); }

LRESULT CWkeWebkitWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        m_view = wke::CreateWebView();
        if (!m_view) {
            m_createFailed = true;  // the creator deletes this object
            return -1;
        }
        // On a display the page shows in this window's place (headless: nowhere).
        m_hosted = dui::HostNativeWidget(m_hWnd, m_view->NativeWidget());
        win::SetTimer(m_hWnd, kUpdateTimer, kUpdateMs, nullptr);
        if (m_pOwner) m_pOwner->AttachTicks(m_hWnd, m_hosted);
        return 0;
    }
    // Once WM_DESTROY has released the view, later messages end here.
    if (!m_view) return -1;
    switch (uMsg) {
        case WM_DESTROY:
            // Detached first, so that a script queued from now on no longer arms a timer on this
            // window.
            if (m_pOwner) m_pOwner->DetachTicks();
            win::KillTimer(m_hWnd, kUpdateTimer);
            m_view.reset();
            return 0;
        case WM_SIZE:
            OnSize();
            return 0;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_WKE_RUNJS:
            // wParam points to the script text, which must stay valid until this message is
            // handled; it is not freed here.
            if (wParam) m_view->RunJs(reinterpret_cast<const wchar_t*>(wParam));
            return 0;
        default:
            break;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CWkeWebkitWnd::OnSize() {
    RECT rc{};
    win::GetClientRect(m_hWnd, &rc);
    // No Update() here: WM_SIZE comes inside the window layer's layout, and
    // running the display's loop there handles input and configures of the
    // half laid out window. The update timer runs it soon after.
    m_view->Resize(rc.right - rc.left, rc.bottom - rc.top);
}

void CWkeWebkitWnd::OnTimer(UINT_PTR id) {
    // A script that waits for its value lets the main loop run; a tick that
    // comes meanwhile must not start another.
    if (m_inTick || !m_pOwner) return;
    m_inTick = true;
    m_pOwner->OnTick(id);
    m_inTick = false;
}

// Deletes the object with its window, except after a failed creation, when DoInit still holds the
// pointer and deletes it itself.
void CWkeWebkitWnd::OnFinalMessage(HWND) {
    if (m_createFailed) return;
    if (m_pOwner) {
        m_pOwner->Invalidate();
        m_pOwner->m_pWindow = nullptr;
    }
    delete this;
}

// ---- control -----------------------------------------------------------------

CWkeWebkitUI::CWkeWebkitUI() = default;

CWkeWebkitUI::~CWkeWebkitUI() {
    if (m_pWindow) {
        CWkeWebkitWnd* w = m_pWindow;
        // Cleared before the window is destroyed, so that the messages sent by DestroyWindow do
        // not reach a control that is being destructed.
        w->m_pOwner = nullptr;
        m_pWindow = nullptr;
        // Destroying the window deletes w through OnFinalMessage; the direct delete is for an
        // object that has no window.
        if (win::IsWindow(w->GetHWND())) win::DestroyWindow(w->GetHWND());
        else delete w;
    }
}

LPVOID CWkeWebkitUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wstring_view(pstrName) == L"WbkWebkit") return this;
    return CControlUI::GetInterface(pstrName);
}

void CWkeWebkitUI::DoInit() {
    if (!m_pWindow) {
        m_pWindow = new CWkeWebkitWnd();
        m_pWindow->m_pOwner = this;
    }
    if (!m_pWindow->GetHWND()) {
        HWND parent = GetManager() ? GetManager()->GetPaintWindow() : nullptr;
        const RECT& rc = GetPos();
        if (!m_pWindow->Create(parent, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rc)) {
            // The view could not be made: the control stays without window and view.
            delete m_pWindow;
            m_pWindow = nullptr;
            return;
        }
    }
    // A view on a page that is not shown stays hidden: shown, its native
    // widget would lie over the page in front and take its clicks.
    const bool shown = IsVisible();
    win::ShowWindow(m_pWindow->GetHWND(), shown ? SW_SHOW : SW_HIDE);
    if (m_pWindow->View()) m_pWindow->View()->Show(shown);
}

void CWkeWebkitUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_pWindow && m_pWindow->GetHWND())
        win::SetWindowPos(m_pWindow->GetHWND(), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                          SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWkeWebkitUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_pWindow && m_pWindow->GetHWND()) {
        win::ShowWindow(m_pWindow->GetHWND(), bVisible ? SW_SHOW : SW_HIDE);
        if (m_pWindow->View()) m_pWindow->View()->Show(bVisible);
    }
}

void CWkeWebkitUI::DoEvent(dui::TEventUI& event) {
    // The page shows its own cursors; the control keeps the standard arrow.
    if (event.Type == dui::UIEVENT_SETCURSOR) return;
    CControlUI::DoEvent(event);
}

void CWkeWebkitUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && pstrValue && ::wcscasecmp(pstrName, L"URL") == 0) SetUrl(pstrValue);
    CControlUI::SetAttribute(pstrName, pstrValue);
}

// Unlike LoadUrl this starts no ready timer and leaves m_loadRequested alone, so the first-load
// limit in OnTick does not apply. Before DoInit has made the window object the address is dropped.
void CWkeWebkitUI::SetUrl(const std::wstring& url) {
    if (!m_pWindow) return;
    m_pWindow->m_url = url;
    if (m_pWindow->View()) m_pWindow->View()->LoadUrl(url);
    std::lock_guard lock(m_queueLock);
    StartTicking(true);
}

void CWkeWebkitUI::LoadUrl(const std::wstring& url) {
    {
        std::lock_guard lock(m_queueLock);
        StartTicking(true);
    }
    m_loadRequested = true;
    m_loadTick = win::GetTickCount();
    if (m_pWindow) {
        m_pWindow->m_url = url;
        if (m_pWindow->View()) m_pWindow->View()->LoadUrl(url);
    }
    wke::BindFunction("notifyinited", 1, &OnJsNotifyInited);
    if (m_pWindow && m_pWindow->GetHWND()) {
        win::KillTimer(m_pWindow->GetHWND(), kReadyTimer);
        // Starts the wait afresh: if notifyinited has not been called when the timer fires, OnTick
        // loads the page again.
        win::SetTimer(m_pWindow->GetHWND(), kReadyTimer, kReadyMs, nullptr);
    }
    gPageReady = false;
}

// Evaluates at once, past the queue and without checking that the page has loaded. Without a view
// the result is empty.
std::wstring CWkeWebkitUI::RunJs(const std::wstring& script) {
    if (!m_pWindow || !m_pWindow->View()) return {};
    return m_pWindow->View()->EvalJs(script);
}

void CWkeWebkitUI::SetPendingJs(const std::wstring& script) {
    std::lock_guard lock(m_queueLock);
    // There is a single slot: a second call before the next run replaces the first script.
    m_pendingJs = script;
    StartTicking(true);
}

void CWkeWebkitUI::QueueJs(const std::wstring& script, bool toBack) {
    std::lock_guard lock(m_queueLock);
    if (toBack) {
        m_queue.push_back({script, {}, {}});
    } else {
        m_queue.push_front({script, {}, {}});
        // Positions in m_keyed are absolute, so the front moves back instead of every stored
        // position moving up. With the front at 5, a call at position 7 has index 2; after this
        // push the front is 4 and its index is 3.
        --m_frontPosition;
    }
    StartTicking(true);
}

// Keeps one waiting call per key. Newer arguments overwrite the waiting ones and keep their place
// in the queue, so the page gets just the latest. The key must not be empty, because an empty key
// marks a plain script.
void CWkeWebkitUI::QueueCallFor(const std::wstring& key, const std::wstring& batch,
                                const std::vector<std::wstring>& args) {
    std::wstring packed;
    PackFields(packed, args);
    std::lock_guard lock(m_queueLock);
    auto waiting = m_keyed.find(key);
    if (waiting != m_keyed.end()) {
        QueuedJs& call = m_queue[static_cast<size_t>(waiting->second - m_frontPosition)];
        call.script = std::move(packed);
        call.batch = batch;
        return;
    }
    m_queue.push_back({std::move(packed), key, batch});
    // The position of the new last element: with the front at 5 and three elements after the push
    // it is 7.
    m_keyed.emplace(key, m_frontPosition + static_cast<long long>(m_queue.size()) - 1);
    // Does not hurry a timer that already runs at a longer period, so held marker moves stay held.
    StartTicking(false);
}

size_t CWkeWebkitUI::QueuedCount() const {
    std::lock_guard lock(m_queueLock);
    return m_queue.size();
}

bool CWkeWebkitUI::IsTicking() const {
    std::lock_guard lock(m_queueLock);
    return m_ticking;
}

// The caller holds m_queueLock. Arms the short tick if the timer is stopped, or if soon is set and
// it runs at a longer period. Without a window nothing is armed; the queue then waits for
// AttachTicks.
void CWkeWebkitUI::StartTicking(bool soon) {
    if (!m_tickWindow || (m_ticking && (!soon || m_tickMs == kUpdateMs))) return;
    ArmTick(kUpdateMs);
}

void CWkeWebkitUI::ArmTick(UINT ms) {
    m_ticking = true;
    m_tickMs = ms;
    // Setting a timer with the same window and id replaces its period, so no second timer arises.
    win::SetTimer(m_tickWindow, kUpdateTimer, ms, nullptr);
}

// Each keyed element of the queue has one entry in m_keyed, so equal sizes mean that no plain
// script is waiting. The first batch is not held back, as m_movesFed is still false.
bool CWkeWebkitUI::HoldingMoves(DWORD now) const {
    // Anything else waiting, or a full batch, goes at once.
    return !m_queue.empty() && m_keyed.size() == m_queue.size() && m_queue.size() <= kMaxMovesPerTick &&
           m_movesFed && now - m_movesFedTick < kMovesEveryMs;
}

void CWkeWebkitUI::AttachTicks(HWND window, bool hosted) {
    std::lock_guard lock(m_queueLock);
    m_tickWindow = window;
    // A view that is not hosted relies on the Update calls of OnTick, so its timer is kept running
    // even when idle.
    m_needsUpdates = !hosted;
    m_ticking = true;  // the window has started the timer
    m_tickMs = kUpdateMs;
}

void CWkeWebkitUI::DetachTicks() {
    std::lock_guard lock(m_queueLock);
    m_tickWindow = nullptr;
    m_ticking = false;
}

// Needs the lock and a queue that is not empty. Returns one plain script, or joins the keyed calls
// at the front that share a function: for function f, the fields 1,2 and 3,4 become f('1|2~3|4').
// A plain script or another function ends the batch, which keeps the order of the queue.
std::wstring CWkeWebkitUI::TakeNextScript() {
    auto takeFront = [this] {
        QueuedJs& front = m_queue.front();
        // From here on a new call with this key is queued as a new element.
        if (!front.key.empty()) m_keyed.erase(front.key);
        std::wstring script = std::move(front.script);
        m_queue.pop_front();
        ++m_frontPosition;
        return script;
    };
    if (m_queue.front().key.empty()) return takeFront();
    const std::wstring function = m_queue.front().batch;
    std::wstring call = function + L"('";
    for (size_t n = 0; n < kMaxMovesPerTick && !m_queue.empty() && !m_queue.front().key.empty() &&
                       m_queue.front().batch == function;
         ++n) {
        if (n) call += kPackedRecord;
        JsEscapeTo(call, takeFront());
    }
    call += L"')";
    return call;
}

size_t CWkeWebkitUI::ScriptsWaiting() const {
    const size_t keyed = m_keyed.size();
    // Counts scripts to run, not calls: keyed calls are divided by the batch size and rounded up,
    // so one call more than a full batch counts as two.
    return m_queue.size() - keyed + (keyed + kMaxMovesPerTick - 1) / kMaxMovesPerTick;
}

void CWkeWebkitUI::OnTick(UINT_PTR id) {
    wke::WebView* view = m_pWindow ? m_pWindow->View() : nullptr;
    if (!view) return;
    const std::wstring url = m_pWindow->m_url;
    if (id == kReadyTimer) {
        if (gPageReady) win::KillTimer(m_pWindow->GetHWND(), kReadyTimer);
        else LoadUrl(url);
        return;
    }
    if (id == kUpdateTimer) view->Update();
    const DWORD now = win::GetTickCount();
    bool loading = false, languageWindow = false;
    std::wstring script;
    // A view that was never given a page has nothing to load or run.
    const bool hasPage = m_loadRequested || !url.empty();
    if (!hasPage) {
    } else if (!view->IsLoadingCompleted()) {
        // LoadUrl sets m_loadTick anew, so a page that hangs is loaded again once per limit and
        // not on each tick.
        if (!m_pageComplete && m_loadRequested && now - m_loadTick > kFirstLoadLimitMs) LoadUrl(url);
        loading = true;
    } else if (view->IsLoadingFailed() && now - m_loadTick > kFailedReloadMs) {
        // Runs before the lock is taken below, because LoadUrl takes m_queueLock itself.
        LoadUrl(url);
        loading = true;
    } else {
        const int lang = GetLangIndex();
        // Zero means that no completed page has been seen yet. This tick just notes the time, and
        // languageWindow keeps the timer going for the calls below.
        if (m_firstCompleteTick == 0) {
            m_firstCompleteTick = now;
            languageWindow = lang == 1 || lang == 2;
        } else {
            // The language call is repeated on every tick of its window, which is 10 seconds for
            // index 2 and 100 seconds for index 1.
            if (lang == 2 && now - m_firstCompleteTick < kEnglishWindowMs) {
                view->RunJs(L"setMapLanguage('en')");
                languageWindow = true;
            } else if (lang == 1 && now - m_firstCompleteTick < kTraditionalWindowMs) {
                view->RunJs(L"setMapLanguage('zh_tw')");
                languageWindow = true;
            }
        }
        m_pageComplete = true;
        std::lock_guard lock(m_queueLock);
        // The pending script goes first, also to a page that is given no
        // queued scripts (the fence map gets its coordinate switch so).
        if (!m_pendingJs.empty()) {
            win::OutputDebugStringW((L"runjs" + m_pendingJs).c_str());
            view->RunJs(m_pendingJs);
            m_pendingJs.clear();
        }
        if (!m_queue.empty()) {
            MapRefreshInterval = RefreshIntervalFor(ScriptsWaiting(), MapRefreshInterval);
            if (!HoldingMoves(now)) {
                // Must look at the front before TakeNextScript removes it. A batch of moves starts
                // the time for which HoldingMoves keeps the next one back.
                if (!m_queue.front().key.empty()) {
                    m_movesFed = true;
                    m_movesFedTick = now;
                }
                script = TakeNextScript();
                view->RunJs(script);
            }
        }
    }
    if (!script.empty()) DebugLogW("WkeWebkit:runjs", L"%s", script.c_str());

    // Nothing left to do: the tick stops until a load or a script asks
    // again; marker moves held back wake it when they are due.
    std::lock_guard lock(m_queueLock);
    // Looked at again under the lock, as the steps above ran partly without it.
    if (!m_ticking || !m_tickWindow) return;
    const bool busy = m_needsUpdates || (hasPage && (loading || view->IsLoadingFailed() || languageWindow ||
                                                     !m_pendingJs.empty()));
    const bool waiting = hasPage && !m_queue.empty();
    if (!busy && waiting && HoldingMoves(now)) {
        // HoldingMoves has just confirmed with the same now that less than 1000 ms have passed, so
        // this cannot go below zero: a batch fed 300 ms ago gives 700.
        const UINT due = static_cast<UINT>(kMovesEveryMs - (now - m_movesFedTick));
        if (m_tickMs != due) ArmTick(due);
    } else if (busy || waiting) {
        // Returns to the short period after a hold had stretched it.
        if (m_tickMs != kUpdateMs) ArmTick(kUpdateMs);
    } else {
        // Cleared together with the timer, so that the next StartTicking arms it again.
        m_ticking = false;
        win::KillTimer(m_tickWindow, kUpdateTimer);
    }
}

}  // namespace kvweb
