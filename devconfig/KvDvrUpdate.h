// The batch firmware update window ("UpdateDlg.xml"): the opener CKvDvrUpdate
// that the main window keeps, the window CKvDvrUpdateDlg with its two tabs
// (the task list CUpdateDlgChoose and the log CUpdateDlgHistroy), and its
// worker CLoadConfigDataThread, which loads and deletes the tasks when the
// page's buttons raise its flags.
//
// The window is made on its first show and afterwards only hidden and shown;
// the worker runs from the window's creation until the window object goes.
//
// Threads: UI thread, except CLoadConfigDataThread::Run and what it calls
// (CUpdateDlgChoose::LoadTasks, DeleteTasks). Workers hand every change of
// the window to the UI thread through the window's executor.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "control/WindowExecutor.h"
#include "shell/KvThread.h"
#include "shell/ui/SmallWindow.h"
#include "win/WinTypes.h"

class IPageHost;
class CKvDvrUpdateDlg;
class CUpdateDlgChoose;
class CUpdateDlgHistroy;

class CKvDvrUpdate {
public:
    CKvDvrUpdate() = default;
    ~CKvDvrUpdate();
    CKvDvrUpdate(const CKvDvrUpdate&) = delete;
    CKvDvrUpdate& operator=(const CKvDvrUpdate&) = delete;

    // Creates the update window once over `parent` and shows it.
    void Show(IPageHost* pMainFrm, HINSTANCE instance);
    CKvDvrUpdateDlg* GetDlg() const { return m_pDlg; }

private:
    friend class CKvDvrUpdateDlg;
    CKvDvrUpdateDlg* m_pDlg = nullptr;
    HWND m_hParent = nullptr;
};

class CLoadConfigDataThread final : public CKvThread {
public:
    ~CLoadConfigDataThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CKvDvrUpdateDlg : public CSmallWindow {
public:
    // The pause after a load or delete, before the next can start (ms).
    static constexpr std::uint32_t kJobPauseMs = 2000;

    CKvDvrUpdateDlg(CKvDvrUpdate* opener, HINSTANCE instance, HWND parent);
    ~CKvDvrUpdateDlg() override;

    void Notify(dui::TNotifyUI& msg) override;
    // On the worker: the load, then the delete, when their flags are raised.
    void RunJobs();
    // Runs `work` on the UI thread later, unless the window has gone by then.
    void PostToUi(std::function<void()> work);
    CWindowExecutor& Executor() { return m_executor; }

    HWND GetParentWindow() const { return m_hParent; }
    HINSTANCE GetInstance() const { return m_hInstance; }
    CUpdateDlgChoose* GetChoosePage() const { return m_pChoose; }
    CUpdateDlgHistroy* GetHistoryPage() const { return m_pHistory; }
    bool IsLoading() const { return m_bLoad.load(); }
    bool IsDeleting() const { return m_bDelete.load(); }

protected:
    LPCTSTR GetWindowClassName() const override { return L"UpdateDlg"; }
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void SetBusy(const wchar_t* label, bool busy);

    CKvDvrUpdate* m_pOpener;
    HINSTANCE m_hInstance;
    HWND m_hParent;
    CWindowExecutor m_executor;
    CLoadConfigDataThread m_worker;
    std::atomic<bool> m_bLoad{false};
    std::atomic<bool> m_bDelete{false};
    dui::CTabLayoutUI* m_pSwitch = nullptr;
    CUpdateDlgChoose* m_pChoose = nullptr;
    CUpdateDlgHistroy* m_pHistory = nullptr;
    bool m_bInit = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
};
