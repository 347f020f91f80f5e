/*
 * Shows short fence notices in one small window and hides the timed ones again. ShowNotice records
 * the text and state under m_queueLock, then Send applies the request at once on the window's own
 * thread or posts it there from another. The CUIProcessThread worker only does the timing: it
 * takes a queued command, refreshes the text while it waits, then asks for the hide. The free
 * functions at the end reach the notice through FenceNoticeThread and do nothing while that is
 * null. Two flags tell which fence work is running.
 */
#include "fences/UIProcessThread.h"

#include "dui/SystemDialogs.h"
#include "fences/RegionGlobals.h"
#include "fences/RegionMessages.h"
#include "shell/SystemDep.h"
#include "win/Sync.h"
#include "win/Thread.h"
#include "win/Window.h"

namespace {
constexpr int kNoticeOpacity = 80;
// Copied into m_waitCount at construction and after a finished wait, so a change does not alter a
// wait already under way.
std::atomic<int> g_waitSteps{CUIProcessThread::kWaitSteps};
constexpr DWORD kStepMs = 20;
// Whether the fence page shows; the window's thread reads it before showing.
std::atomic<bool> g_pageShown{true};
}  // namespace

// Both flags hold 0 when free and 1 when taken; TakeFenceFlag and GiveBackFenceFlag change them.
std::atomic<int> FenceBusyFlag{0};
std::atomic<int> FenceAddBusyFlag{0};

// ---- window ------------------------------------------------------------------

LRESULT CShowProcessDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    win::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOOLWINDOW));
    return result;
}

// Also writes m_text to the control, which is how a text stored before the control existed reaches
// the screen. The layered style goes in first because Windows applies a window-wide alpha only to
// layered windows. Example: 80 percent gives 80 * 255 / 100 = 204.
void CShowProcessDlg::SetOpacity(int percent) {
    if (m_pText) m_pText->SetText(m_text.c_str());
    m_opacity = percent;
    win::SetWindowLong(m_hWnd, GWL_EXSTYLE, win::GetWindowLong(m_hWnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    dui::SetWindowOpacity(m_hWnd, static_cast<BYTE>(percent * 255 / 100));
}

void CShowProcessDlg::SetNoticeText(const std::wstring& text) {
    m_text = text;
    win::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (m_pText) m_pText->SetText(m_text.c_str());
}

// Touches the window directly, so it must run on the window's thread.
void CShowProcessDlg::Apply(const NoticeRequest& request) {
    switch (request.kind) {
    case NoticeRequest::kShow:
        // Another page shows: the text waits for the fence page.
        if (!g_pageShown) {
            m_text = request.text;
            break;
        }
        // Without the text control, window init has not run yet; the mark keeps that handler from
        // replacing this notice with the default text and hiding it.
        if (!m_pText) m_shownEarly = true;
        SetOpacity(kNoticeOpacity);
        ShowWindow(true, true);
        if (request.toTop) win::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetNoticeText(request.text);
        break;
    case NoticeRequest::kRefresh:
        if (m_pText) m_pText->SetText(request.text.c_str());
        break;
    case NoticeRequest::kHide:
        // Withdraws an early notice too, so a later window init ends with the window hidden.
        m_shownEarly = false;
        win::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ShowWindow(false, false);
        break;
    }
}

LRESULT CShowProcessDlg::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM lParam, BOOL& bHandled) {
    if (uMsg != WM_FENCE_NOTICE) {
        bHandled = FALSE;
        return 0;
    }
    // Takes ownership of the posted request, so it is freed on every path.
    std::unique_ptr<NoticeRequest> request(reinterpret_cast<NoticeRequest*>(lParam));
    if (request) Apply(*request);
    return 0;
}

void CShowProcessDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        m_pText = m_PaintManager.FindControl(L"uiprocess_text");
        // A notice shown before the window was first laid out stays, with its text.
        if (m_shownEarly) {
            SetOpacity(kNoticeOpacity);
            return;
        }
        SetNoticeText(GetLangText(L"Region_MsgCurProcess"));
        ShowWindow(true, false);
        SetOpacity(kNoticeOpacity);
        ShowWindow(false, false);
    } else if (type == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"uiprocess_btnclose") {
        // Only the window is hidden; the thread's state stays, so a standing notice closed here
        // returns when the fence page is shown again.
        ShowWindow(false, false);
    }
}

// ---- thread --------------------------------------------------------------------

void CUIProcessThread::SetWaitSteps(int steps) { g_waitSteps = steps; }

CUIProcessThread::CUIProcessThread() {
    m_waitCount = g_waitSteps;
    m_dlg = new CShowProcessDlg;
    // On failure m_dlg stays null and Send drops every request.
    if (!m_dlg->Create(nullptr, L"uiprocess", 0x96C80000u, 0, 0, 0, 0, 0)) {
        delete m_dlg;
        m_dlg = nullptr;
        return;
    }
    m_dlg->CenterWindow();
    m_dlg->ShowWindow(true, false);
    // On screen but fully transparent until window init or a notice sets the real opacity.
    m_dlg->SetOpacity(0);
    m_ready = true;
}

// Must run on the thread that created the window, since Windows lets no other thread destroy it or
// read its messages. The worker is stopped before the window goes because it still sends requests
// to it.
CUIProcessThread::~CUIProcessThread() {
    m_stop = true;
    {
        CLockerGuard guard(m_queueLock);
        m_commands.clear();
    }
    Stop(2000);
    m_ready = false;
    if (m_dlg) {
        const HWND hwnd = m_dlg->GetHWND();
        if (win::IsWindow(hwnd)) {
            // Requests posted from other threads and not yet delivered would
            // be dropped with the window: free them here (the UI thread's queue).
            MSG msg{};
            while (win::PeekMessage(&msg, hwnd, WM_FENCE_NOTICE, WM_FENCE_NOTICE, PM_REMOVE))
                delete reinterpret_cast<NoticeRequest*>(msg.lParam);
            win::DestroyWindow(hwnd);
        }
        delete m_dlg;
    }
}

// A request applied directly can overtake those still waiting in the message queue. A failed post
// leaves ownership here, hence the delete.
void CUIProcessThread::Send(NoticeRequest request) {
    if (!m_dlg) return;
    const HWND hwnd = m_dlg->GetHWND();
    if (win::GetWindowThreadProcessId(hwnd, nullptr) == win::GetCurrentThreadId()) {
        m_dlg->Apply(request);
        return;
    }
    auto* posted = new NoticeRequest(std::move(request));
    if (!win::PostMessage(hwnd, WM_FENCE_NOTICE, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void CUIProcessThread::ShowNotice(const std::wstring& text, bool show, bool hideAfter, bool toTop) {
    if (!m_ready) return;
    if (!show) {
        Hide();
        return;
    }
    {
        CLockerGuard guard(m_queueLock);
        // State is set before the worker wakes, because HideAfterWait gives up when nothing is
        // showing.
        m_showing = true;
        m_standing = !hideAfter;
        m_text = text;
        if (hideAfter) m_commands.push_back(1);
    }
    if (hideAfter) Wake();
    Send(NoticeRequest{NoticeRequest::kShow, text, toTop});
}

bool CUIProcessThread::IsShowing() {
    CLockerGuard guard(m_queueLock);
    return m_showing;
}

bool CUIProcessThread::IsStanding() {
    CLockerGuard guard(m_queueLock);
    return m_showing && m_standing;
}

std::wstring CUIProcessThread::CurrentText() {
    CLockerGuard guard(m_queueLock);
    return m_text;
}

// Turns the latest notice into a timed one, which also ends its standing state. The lock is
// released before ShowNotice takes it again.
void CUIProcessThread::ShowBriefly() {
    std::wstring text;
    {
        CLockerGuard guard(m_queueLock);
        m_showing = false;
        text = m_text;
    }
    if (m_ready) ShowNotice(text, true, true, false);
}

void CUIProcessThread::Hide() {
    {
        CLockerGuard guard(m_queueLock);
        m_showing = false;
        m_standing = false;
    }
    if (m_ready) Send(NoticeRequest{NoticeRequest::kHide, {}, false});
}

void CUIProcessThread::Run() {
    while (!m_stop && !IsStopping()) {
        // -1 means the queue was empty. After a timed hide the loop checks the queue again before
        // sleeping, so commands added meanwhile are not missed.
        int command = -1;
        {
            CLockerGuard guard(m_queueLock);
            if (!m_commands.empty()) {
                command = m_commands.front();
                m_commands.pop_front();
            }
        }
        if (command == 0) break;
        if (command == 1) {
            HideAfterWait();
            continue;
        }
        // Until a command or the stop comes.
        const HANDLE events[] = {StopEvent(), WakeEvent()};
        win::WaitForMultipleObjects(2, events, FALSE, INFINITE);
    }
}

void CUIProcessThread::HideAfterWait() {
    // Hide leaves queued commands in place; they end here.
    if (!m_ready || !IsShowing()) return;
    for (int step = 0; step < m_waitCount; ++step) {
        // Waiting on the stop event doubles as the sleep, so a stop cuts the delay short. Example:
        // 50 steps of 20 ms last about one second.
        if (win::WaitForSingleObject(StopEvent(), kStepMs) == WAIT_OBJECT_0) return;
        std::wstring text;
        {
            CLockerGuard guard(m_queueLock);
            if (!m_showing) break;
            text = m_text;
        }
        Send(NoticeRequest{NoticeRequest::kRefresh, text, false});
    }
    m_waitCount = g_waitSteps;
    Send(NoticeRequest{NoticeRequest::kHide, {}, false});
}

// ---- program-wide helpers -------------------------------------------------------

void ShowNoticeBriefly() {
    if (CUIProcessThread* t = FenceNoticeThread.load()) t->ShowBriefly();
}

// The flag changes first because Apply checks it before showing. Hiding bypasses Hide() to keep
// the standing state for the page's return.
void SetFenceNoticePageShown(bool shown) {
    g_pageShown = shown;
    CUIProcessThread* t = FenceNoticeThread.load();
    if (!t) return;
    if (!shown) {
        if (CShowProcessDlg* dlg = t->Window()) dlg->Apply(NoticeRequest{NoticeRequest::kHide, {}, false});
        return;
    }
    // A standing notice (its work still running) comes back with its page.
    if (t->IsStanding()) t->ShowNotice(t->CurrentText(), true, false, false);
}

void HideFenceNotice() {
    if (CUIProcessThread* t = FenceNoticeThread.load()) t->Hide();
}

// Compare and set happen in one step, so of two simultaneous callers only one gets true. Only that
// caller may give the flag back, as the release does not check who holds it.
bool TakeFenceFlag(std::atomic<int>& flag) {
    int expected = 0;
    return flag.compare_exchange_strong(expected, 1);
}

void GiveBackFenceFlag(std::atomic<int>& flag) { flag = 0; }

std::wstring GetFenceBusyText() {
    return GetLangText(FenceAddBusyFlag.load() == 1 ? L"Region_MsgCurAddEf" : L"Region_MsgCurOper");
}

void FenceNotice(const std::wstring& text, bool hideAfter, bool toTop) {
    if (CUIProcessThread* t = FenceNoticeThread.load()) t->ShowNotice(text, true, hideAfter, toTop);
}

void FenceNoticeId(const wchar_t* textId) { FenceNotice(GetLangText(textId)); }
