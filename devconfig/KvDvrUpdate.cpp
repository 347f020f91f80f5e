/*
 * Runs the batch update window: the opener creates it on the first Show, and closing it merely
 * hides it, so its pages and worker live on between shows. Button clicks arrive in Notify on the
 * UI thread, which raises a flag and wakes the worker; RunJobs then does the load or delete and
 * lowers the flag. What the worker wants changed on screen goes back through PostToUi. The two
 * atomic flags are the requests and at the same time the busy state.
 */
#include "devconfig/KvDvrUpdate.h"

#include "devconfig/KvDvrUpdateWorkParam.h"
#include "devconfig/UpdateDlgChoose.h"
#include "devconfig/UpdateDlgHistroy.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "win/Clock.h"
#include "win/Window.h"

namespace {

constexpr DWORD kWindowStyle = 0x96C80000;
constexpr const wchar_t* kLoadLabel = L"updatedlg_Label_Schedule_load";
constexpr const wchar_t* kDeleteLabel = L"updatedlg_Label_Schedule_del";

}  // namespace

// ---- the opener -----------------------------------------------------------------------

CKvDvrUpdate::~CKvDvrUpdate() { delete m_pDlg; }

void CKvDvrUpdate::Show(IPageHost* pMainFrm, HINSTANCE instance) {
    if (!pMainFrm) return;
    if (!m_pDlg) {
        m_hParent = pMainFrm->HostWnd();
        auto* dlg = new CKvDvrUpdateDlg(this, instance, m_hParent);
        m_pDlg = dlg;
        if (!dlg->Create(m_hParent, L"KvUpdateDlg", kWindowStyle, 0)) {
            // Cleared before the delete, so the opener holds no stale pointer and the next Show
            // tries again with a new window.
            m_pDlg = nullptr;
            delete dlg;
            return;
        }
        dlg->CenterWindow();
    }
    m_pDlg->ShowWindow(true, true);
}

// ---- the worker ------------------------------------------------------------------------

void CLoadConfigDataThread::Run(void* user) {
    if (auto* dlg = static_cast<CKvDvrUpdateDlg*>(user)) dlg->RunJobs();
}

// ---- the window -------------------------------------------------------------------------

CKvDvrUpdateDlg::CKvDvrUpdateDlg(CKvDvrUpdate* opener, HINSTANCE instance, HWND parent)
    : CSmallWindow(L"UpdateDlg.xml"), m_pOpener(opener), m_hInstance(instance), m_hParent(parent) {}

CKvDvrUpdateDlg::~CKvDvrUpdateDlg() {
    // Dropping the token first turns window work that is still queued into a no-op. The worker
    // stops next, because RunJobs uses the choose page that is deleted after it.
    m_alive.reset();
    m_worker.Stop();
    delete m_pChoose;
    m_pChoose = nullptr;
    delete m_pHistory;
    m_pHistory = nullptr;
    // The opener may outlive this window, so its pointer is cleared, but only if it still points
    // here; after a failed creation it is already null.
    if (m_pOpener && m_pOpener->m_pDlg == this) m_pOpener->m_pDlg = nullptr;
    // Deleted by the opener while the window lives: the window goes without
    // reaching this object again.
    DestroyDetached();
}

LRESULT CKvDvrUpdateDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The executor needs its window before the worker starts, since the worker's jobs post to the
    // UI through it.
    m_executor.SetWindow(m_hWnd);
    m_worker.Start(this);
    return CSmallWindow::OnCreate(uMsg, wParam, lParam, bHandled);
}

// The window's own layout makes no controls of its own; the pages add theirs.
dui::CControlUI* CKvDvrUpdateDlg::CreateControl(LPCTSTR) { return nullptr; }

LRESULT CKvDvrUpdateDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Posted work arrives as a window message; one that the executor has taken goes no further.
    if (m_executor.RunPending(uMsg, wParam)) return 0;
    // Closing hides the window instead of destroying it, which keeps the pages and the worker for
    // the next Show.
    if (uMsg == WM_CLOSE) {
        ShowWindow(false, false);
        return 0;
    }
    return CSmallWindow::HandleMessage(uMsg, wParam, lParam);
}

void CKvDvrUpdateDlg::PostToUi(std::function<void()> work) {
    // Only a weak reference travels with the work. The destructor drops the one lasting strong
    // reference, so work that runs after that finds the token expired and is skipped.
    std::weak_ptr<char> alive = m_alive;
    m_executor.Post([alive, work = std::move(work)] {
        if (alive.lock()) work();
    });
}

void CKvDvrUpdateDlg::SetBusy(const wchar_t* label, bool busy) {
    // The label is captured as a pointer, not copied, so callers must pass text that outlives the
    // call, as the two constants do.
    PostToUi([this, label, busy] {
        if (dui::CControlUI* c = m_PaintManager.FindControl(label)) c->SetVisible(busy);
    });
}

void CKvDvrUpdateDlg::RunJobs() {
    // The worker starts in OnCreate, but the page is made only at window initialisation; a pass
    // before that leaves the flags raised.
    if (!m_pChoose) return;
    // The flag drops only after the pause. With both flags up, one pass loads, waits 2000 ms,
    // deletes and waits again, so it takes at least 4000 ms.
    if (m_bLoad.load()) {
        SetBusy(kLoadLabel, true);
        m_pChoose->LoadTasks();
        win::Sleep(kJobPauseMs);
        SetBusy(kLoadLabel, false);
        m_bLoad = false;
    }
    if (m_bDelete.load()) {
        SetBusy(kDeleteLabel, true);
        m_pChoose->DeleteTasks();
        win::Sleep(kJobPauseMs);
        SetBusy(kDeleteLabel, false);
        m_bDelete = false;
    }
}

void CKvDvrUpdateDlg::OnWindowInit() {
    // A repeated initialisation message would otherwise build both pages a second time.
    if (m_bInit) return;
    m_bInit = true;
    dui::CControlUI* sw = m_PaintManager.FindControl(L"updatedlg_switch");
    m_pSwitch = sw ? static_cast<dui::CTabLayoutUI*>(sw->GetInterface(L"TabLayout")) : nullptr;
    if (!m_pSwitch) return;
    // The order of adding sets the tab indices: the task list is 0 and the log 1, the numbers
    // Notify uses.
    m_pChoose = new CUpdateDlgChoose(this, L"UpdateDlgChoose.xml");
    if (m_pChoose->CreatePage(&m_PaintManager)) m_pSwitch->Add(m_pChoose->GetRoot());
    m_pHistory = new CUpdateDlgHistroy(this, L"UpdateDlgHistroy.xml", &m_PaintManager);
    if (m_pHistory->CreatePage()) m_pSwitch->Add(m_pHistory->GetRoot());
    m_pSwitch->SelectItem(0);
    static const std::pair<const wchar_t*, const wchar_t*> kTexts[] = {{L"updatedlg_txtitle", L"DvrUpdate_txtitle"},
                                                                       {L"updatedlg_choose", L"DvrUpdate_upgrade"},
                                                                       {L"udpatedlg_histroy", L"DvrUpdate_upgradelog"}};
    for (const auto& [name, id] : kTexts)
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(GetLangText(id).c_str());
    m_pChoose->InitPage();
    m_pHistory->InitPage();
}

void CKvDvrUpdateDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_pSwitch) {
        // Any other sender gives -1 and is ignored; a tab that is already current is not selected
        // again.
        const int tab = name == L"updatedlg_choose" ? 0 : name == L"udpatedlg_histroy" ? 1 : -1;
        if (tab >= 0 && m_pSwitch->GetCurSel() != tab) m_pSwitch->SelectItem(tab);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"updatedlg_btnclose") {
            ShowWindow(false, false);
        } else if (name == L"updatedlg_btnrefresh") {
            // The flag goes up before the wake, because RunJobs looks at the flags to find out
            // what to do.
            m_bLoad = true;
            m_worker.Wake();
        } else if (name == L"updatedlg_btnupgradconfig") {
            if (m_pChoose && m_pChoose->GetWorkParam()) m_pChoose->GetWorkParam()->ShowWindow(true, true);
        } else if (name == L"updatedlg_btnchoose") {
            // A run under way takes no second one; the rows are read here, on
            // the UI thread, and deleted on the worker.
            if (!m_bDelete.load() && m_pChoose) {
                // The ticked rows must be complete before the flag is raised, since the worker may
                // start deleting as soon as it sees it.
                m_pChoose->CollectTicked();
                m_bDelete = true;
                m_worker.Wake();
            }
        } else if ((name == L"updatedlg_request" || name == L"updatedlg_out") && m_pHistory &&
                   m_pHistory->GetRoot() && m_pHistory->GetRoot()->IsVisible()) {
            if (name == L"updatedlg_request") m_pHistory->QueryLog();
            else m_pHistory->ExportLog();
        } else if (name == L"updatedlg_listcheck" && m_pChoose) {
            // The click comes before the box changes: the rows take its coming state.
            auto* box = static_cast<dui::COptionUI*>(msg.pSender->GetInterface(L"Option"));
            if (box) m_pChoose->CheckAllRows(!box->IsSelected());
        }
    }
}
