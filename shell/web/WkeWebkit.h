// The web-view control of the skins: CWkeWebkitUI places a web view in a
// layout through its native child window CWkeWebkitWnd. The control reloads a
// page that does not report ready ("notifyinited"), sends the map language
// switch after the first load, and feeds queued scripts to the page on a
// 5 ms tick once it has loaded, so bursts of map updates never block the UI
// thread: a script at a time, or the marker moves waiting at the front of the
// queue together, as one call with one packed text (a fleet reports
// thousands a second, and every script costs the page a parse). Marker moves with
// nothing else waiting go at most once a second, so that the page draws once
// for a second's fixes rather than once for each. The engine paints and
// takes input by itself; the tick runs only while there is something to do
// (a page loading, scripts waiting, a view that no display's loop drives).
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dui/UIlib.h"
#include "wke/WebView.h"

namespace kvweb {

// Runs the wide script (const wchar_t*) in wParam in the page at once, on the
// window's thread; sent, never posted. Answers 0, -1 before the view exists.
constexpr UINT WM_WKE_RUNJS = WM_USER + 501;

// Program-wide: set by "notifyinited", cleared by every LoadUrl.
bool IsPageReady();
void SetPageReady(bool ready);
// Marker refresh period of the live map (ms), lengthened while a script
// queue is long; read from any thread.
extern std::atomic<int> MapRefreshInterval;
// The period a queue of n waiting scripts asks for (`current` when it keeps it).
int RefreshIntervalFor(size_t queued, int current);

class CWkeWebkitUI;

class CWkeWebkitWnd : public dui::CWindowWnd {
public:
    CWkeWebkitWnd() = default;
    ~CWkeWebkitWnd() override;

    CWkeWebkitUI* m_pOwner = nullptr;
    std::wstring m_url;
    wke::WebView* View() const { return m_view.get(); }

protected:
    LPCTSTR GetWindowClassName() const override { return L"WkeWebkit"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void OnSize();
    void OnTimer(UINT_PTR id);

    std::unique_ptr<wke::WebView> m_view;
    bool m_inTick = false;
    bool m_createFailed = false;
    // The display's loop drives the view: it needs no Update ticks.
    bool m_hosted = false;
};

class CWkeWebkitUI : public dui::CControlUI {
public:
    CWkeWebkitUI();
    ~CWkeWebkitUI() override;

    LPCTSTR GetClass() const override { return L"WbkWebkitUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void DoInit() override;
    void DoEvent(dui::TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    void SetUrl(const std::wstring& url);
    void LoadUrl(const std::wstring& url);
    std::wstring RunJs(const std::wstring& script);
    // Any thread.
    void QueueJs(const std::wstring& script, bool toBack = true);
    // Queues a call that stands for the latest state of `key` (a vehicle's
    // marker): while one of the key still waits it is replaced in its place,
    // so a fleet's reports cannot grow the queue without bound. Such calls
    // waiting next to each other reach the page as one call of `batch` with
    // one text: each call's `args` packed (PackFields), the calls in queue
    // order. Any thread.
    void QueueCallFor(const std::wstring& key, const std::wstring& batch, const std::vector<std::wstring>& args);
    void SetPendingJs(const std::wstring& script);
    // The names other pages use for the pending script.
    void SetFirstScript(const std::wstring& script) { SetPendingJs(script); }
    void SetReadyScript(const std::wstring& script) { SetPendingJs(script); }

    CWkeWebkitWnd* GetWindow() const { return m_pWindow; }
    size_t QueuedCount() const;
    // Whether the script tick runs (any thread).
    bool IsTicking() const;

    // Marker moves fed to the page in one call at most: a second's fixes of
    // a 100,000-vehicle fleet reporting every 10 s go together.
    static constexpr size_t kMaxMovesPerTick = 20000;

private:
    friend class CWkeWebkitWnd;
    // One tick of the script timer (the window's timer handler).
    void OnTick(UINT_PTR id);
    // The script of the next tick: the front script, or the keyed calls at
    // the front as one call of their batch function. Under m_queueLock.
    std::wstring TakeNextScript();
    // The scripts the queue makes, keyed calls counted by batch; under m_queueLock.
    size_t ScriptsWaiting() const;
    // Starts the tick unless it runs; `soon`: at the 5 ms pace also when it
    // runs slower, holding marker moves back. Under m_queueLock.
    void StartTicking(bool soon);
    void ArmTick(UINT ms);
    // Whether the waiting scripts are marker moves alone that wait for their
    // turn (see kMovesEveryMs); under m_queueLock.
    bool HoldingMoves(DWORD now) const;
    // The window's own: its view was made (hosted: the display drives it), or goes.
    void AttachTicks(HWND window, bool hosted);
    void DetachTicks();

    CWkeWebkitWnd* m_pWindow = nullptr;
    struct QueuedJs {
        std::wstring script;  // keyed: the packed arguments of the call
        std::wstring key;     // empty: not replaceable
        std::wstring batch;   // keyed: the page function that takes the packed calls
    };
    mutable std::mutex m_queueLock;
    std::deque<QueuedJs> m_queue;
    // Waiting keyed scripts by key, as positions counted since the control began.
    std::unordered_map<std::wstring, long long> m_keyed;
    long long m_frontPosition = 0;
    std::wstring m_pendingJs;
    // The tick's window and whether its timer runs; under m_queueLock.
    HWND m_tickWindow = nullptr;
    bool m_ticking = false;
    UINT m_tickMs = 0;
    // When marker moves last reached the page.
    bool m_movesFed = false;
    DWORD m_movesFedTick = 0;
    bool m_needsUpdates = true;
    bool m_loadRequested = false;
    bool m_pageComplete = false;
    DWORD m_loadTick = 0;
    DWORD m_firstCompleteTick = 0;
};

}  // namespace kvweb
