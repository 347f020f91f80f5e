// The fence notice window and its thread. CShowProcessDlg is a small
// borderless, translucent tool window with one line of text and a close
// button; CUIProcessThread owns it and hides a notice by itself about 1.6
// seconds after it was shown when asked to. The fence workers report every
// step and outcome through ShowNotice.
//
// This unit also owns the two busy flags of the fence operations and the
// busy text a refused second request shows.
//
// Threads: the window belongs to the UI thread, which constructs the thread
// object. ShowNotice, ShowNoticeBriefly and HideFenceNotice may be called
// from any thread; off the UI thread they post their request to the window.
// The notice thread only waits and posts. The command queue, the showing
// flag and the current text are guarded by the queue's lock.
#pragma once

#include <atomic>
#include <deque>
#include <string>

#include "dui/UIlib.h"
#include "fences/RegionMessages.h"
#include "shell/Locker.h"
#include "shell/SThread.h"

// One request to the window, carried by WM_FENCE_NOTICE.
struct NoticeRequest {
    enum Kind { kShow, kHide, kRefresh };
    Kind kind = kShow;
    std::wstring text;
    bool toTop = false;
};

class CShowProcessDlg : public dui::WindowImplBase {
public:
    // The text control's text again, the opacity kept and applied (percent).
    void SetOpacity(int percent);
    // Keeps the text, leaves the topmost layer and shows the text.
    void SetNoticeText(const std::wstring& text);
    const std::wstring& NoticeText() const { return m_text; }
    int Opacity() const { return m_opacity; }
    // Carries out one request on the window's thread.
    void Apply(const NoticeRequest& request);

protected:
    LPCTSTR GetWindowClassName() const override { return L"RegionManage"; }
    UINT GetClassStyle() const override { return kRegionClassStyle; }
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return L"uiprocess.xml"; }
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM) override { return FALSE; }
    void OnFinalMessage(HWND) override {}
    void Notify(dui::TNotifyUI& msg) override;

private:
    std::wstring m_text;
    dui::CControlUI* m_pText = nullptr;
    int m_opacity = 100;
    bool m_shownEarly = false;  // a notice came before the first layout
};

class CUIProcessThread : public SThread {
public:
    // 20 ms steps before a notice shown with hideAfter hides itself.
    static constexpr int kWaitSteps = 80;
    // Tests that photograph a notice keep it up longer.
    static void SetWaitSteps(int steps);

    // Builds the window (UI thread); the caller starts the thread.
    CUIProcessThread();
    ~CUIProcessThread() override;

    // show 1: shows `text` (brought to the top when toTop), and with
    // hideAfter hides it after the wait; show 0 hides the window.
    void ShowNotice(const std::wstring& text, bool show, bool hideAfter, bool toTop);
    void SetStop() {
        m_stop = true;
        Wake();
    }

    bool IsReady() const { return m_ready; }
    bool IsShowing();
    // Whether the last notice was shown to stay up (no hide after the wait).
    bool IsStanding();
    std::wstring CurrentText();
    CShowProcessDlg* Window() const { return m_dlg; }

    // Clears the showing flag and shows the current text again briefly.
    void ShowBriefly();
    // Clears the showing flag and hides the window.
    void Hide();

protected:
    void Run() override;

private:
    void HideAfterWait();
    // On the window's thread at once, otherwise posted to it.
    void Send(NoticeRequest request);

    Locker m_queueLock;
    std::deque<int> m_commands;  // 1 hide after the wait, 0 end the loop
    std::atomic<bool> m_stop{false};
    bool m_showing = false;
    bool m_standing = false;
    std::wstring m_text;
    int m_waitCount = kWaitSteps;
    std::atomic<bool> m_ready{false};
    CShowProcessDlg* m_dlg = nullptr;
};

void ShowNoticeBriefly();
void HideFenceNotice();
// The notice belongs to the fence page: while another page shows, notices
// are kept but not shown, and a standing one shows again with the page.
void SetFenceNoticePageShown(bool shown);

// The fence operations' busy flags (0 free, 1 taken).
extern std::atomic<int> FenceBusyFlag;
extern std::atomic<int> FenceAddBusyFlag;
// Takes a flag in one step; false when it was taken already.
bool TakeFenceFlag(std::atomic<int>& flag);
void GiveBackFenceFlag(std::atomic<int>& flag);
// "Region_MsgCurAddEf" while the loading work holds FenceAddBusyFlag,
// otherwise "Region_MsgCurOper".
std::wstring GetFenceBusyText();

// Shows `text` through the fence page's notice window, when there is one.
void FenceNotice(const std::wstring& text, bool hideAfter = true, bool toTop = true);
// FenceNotice of the language text `textId`.
void FenceNoticeId(const wchar_t* textId);
