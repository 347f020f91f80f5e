/*
 * Carries the work that result pages share: running a worker's job, moving its control changes to
 * the UI thread, and writing exports. A raised job runs in RunRequestedJob on the worker, which
 * reaches the page's controls only through work posted to the hidden window of CPageTasks, so that
 * window has to be created before the first job. Exports ask for a path first, and the writers
 * then pull the rows one by one through a callback. Lookups by name work on the root that
 * CreatePage builds.
 */
#include "search/SearchWnd.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "dui/SystemDialogs.h"
#include "dui/UITreeList.h"
#include "shell/export/SheetExporter.h"
#include "shell/export/TextExport.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Format.h"
#include "win/Thread.h"
#include "win/Window.h"

// ---- CPageTasks -------------------------------------------------------------

namespace {
constexpr wchar_t kTasksClass[] = L"SearchPageTasks";
}

CPageTasks::~CPageTasks() {
    // The executor lets go of the window first, then the user data is cleared so that messages
    // sent during destruction no longer reach this object. The window may already be gone, since a
    // child is destroyed with its parent. DestroyWindow works only on the thread that created the
    // window.
    m_executor.SetWindow(nullptr);
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        win::DestroyWindow(m_hWnd);
    }
}

bool CPageTasks::Create(HWND parent) {
    // A repeated call keeps the existing window and answers true.
    if (!win::EnsureClass(kTasksClass, &CPageTasks::WndProc) || m_hWnd) return m_hWnd != nullptr;
    m_hWnd = win::CreateWindowEx(0, kTasksClass, L"", parent ? WS_CHILD : WS_POPUP, 0, 0, 0, 0, parent, nullptr,
                                 nullptr, nullptr);
    if (!m_hWnd) return false;
    // WndProc finds the executor through this pointer, so it is stored before the executor learns
    // of the window and can post to it.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_uiThread = win::GetCurrentThreadId();
    m_executor.SetWindow(m_hWnd);
    return true;
}

void CPageTasks::Post(std::function<void()> work) { m_executor.Post(std::move(work)); }

bool CPageTasks::Call(std::function<void()> work, const std::atomic<bool>& abandon) {
    // Posting and waiting here would block the very thread that has to run the work.
    if (m_uiThread == win::GetCurrentThreadId()) {
        work();
        return true;
    }
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the posted work, because an abandoned caller returns while the work may still be
    // queued or running. For the same reason `work` must not refer to the caller's locals unless
    // they outlive it.
    auto state = std::make_shared<State>();
    Post([state, work = std::move(work)] {
        // Runs without the lock, so the waiting thread can keep checking `abandon` during long
        // work.
        work();
        std::lock_guard<std::mutex> lock(state->m);
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->m);
    // Setting `abandon` does not signal the condition variable, hence the 10 ms wait steps. If the
    // work was dropped, `abandon` is the only way out of this loop.
    while (!state->done) {
        if (abandon.load()) return false;
        state->cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

LRESULT CPageTasks::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CPageTasks*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // The pointer is null during window creation and after the destructor has cleared it; such
    // messages get default handling.
    if (self && self->m_executor.RunPending(msg, wParam)) return 0;
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- CSearchWnd -------------------------------------------------------------

CSearchWnd::CSearchWnd(LPCTSTR skinFile, HWND mainWnd) : m_hMainWnd(mainWnd), m_skinFile(skinFile ? skinFile : L"") {}

CSearchWnd::~CSearchWnd() {
    // Once adopted, the root belongs to the tab layout, and deleting it here would free it twice.
    if (!m_bRootAdopted) delete m_pRoot;
}

LPCTSTR CSearchWnd::GetItemText(dui::CControlUI*, int, int) { return L""; }

bool CSearchWnd::CreatePage() {
    if (m_pRoot) return true;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

void CSearchWnd::SetListScrollBarImages(dui::CListUI* list) {
    if (list && list->GetVerticalScrollBar()) dui::SetScrollBarSkin(list);
}

dui::CControlUI* CSearchWnd::Find(LPCTSTR name) const {
    return dui::FindByName(m_pRoot, name);
}

void CSearchWnd::SetText(LPCTSTR name, const std::wstring& text) const {
    // A name the skin does not have is ignored, here and in the two setters below, so a skin may
    // leave out a control.
    if (dui::CControlUI* c = Find(name)) c->SetText(text.c_str());
}

void CSearchWnd::SetEnabled(LPCTSTR name, bool enabled) const {
    if (dui::CControlUI* c = Find(name)) c->SetEnabled(enabled);
}

void CSearchWnd::SetVisible(LPCTSTR name, bool visible) const {
    if (dui::CControlUI* c = Find(name)) c->SetVisible(visible);
}

void CSearchWnd::SetOwnText(LPCTSTR name) const { SetText(name, GetLangText(name)); }

void CSearchWnd::ShowVehicleLabel(LPCTSTR label) const {
    if (m_busy.load() || SelectedVehicles.empty()) return;
    SetText(label, SelectedVehicles.size() == 1 ? SelectedVehicles.begin()->first
                                                : GetLangText(L"SearchLog_MultiDevice"));
}

void CSearchWnd::PostRowElements(UINT rowMessage, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        auto* element = new dui::CListTextElementUI;
        element->SetTag(i);
        // Ownership travels with the message: the receiver takes the element, and only a failed
        // post leaves it to be deleted here. The tag is the row's index within the posted batch.
        if (!win::PostMessage(m_hMainWnd, rowMessage, 0, reinterpret_cast<LPARAM>(element))) delete element;
    }
}

void CSearchWnd::RunRequestedJob(const std::wstring& prefix, const std::function<void()>& doSearch,
                                 const std::function<void()>& doExport) {
    // The worker may wake without a job. RequestJob stores the job before the request, so a
    // request seen here comes with its job kind.
    if (!m_request.load()) return;
    const std::wstring search = prefix + L"_btn_search", out = prefix + L"_btn_outData", wait = prefix + L"_btn_WaitFor";
    // The control names are captured by value because the posted work can run after this function
    // has returned.
    m_tasks.Post([this, search, out, wait] {
        SetEnabled(search.c_str(), false);
        SetEnabled(out.c_str(), false);
        SetVisible(wait.c_str(), true);
    });
    // Catching here lets the code below run after a failed job too; otherwise the buttons would
    // stay disabled and the request set.
    try {
        if (m_job.load() == kJobSearch) {
            m_busy = true;
            doSearch();
        } else {
            doExport();
        }
    } catch (const std::exception&) {
        // The job ends here; what it changed stays as it is.
    }
    m_busy = false;
    m_tasks.Post([this, search, out, wait] {
        SetEnabled(search.c_str(), true);
        SetEnabled(out.c_str(), true);
        SetVisible(wait.c_str(), false);
    });
    m_request = 0;
}

bool CSearchWnd::AskExportPath(bool hasRows, LPCTSTR noDataId) {
    if (!hasRows) {
        ShowPageMessage(noDataId, 0);
        return false;
    }
    std::wstring path;
    if (!ChooseExportFile(m_hMainWnd, path)) return false;
    // Stored only after the dialog is accepted, so cancelling leaves the earlier path unchanged.
    m_exportPath = path;
    return true;
}

UINT CSearchWnd::ShowPageMessage(LPCTSTR textId, int buttons) const {
    return kvui::ShowMessageDialog(m_hMainWnd, GetLangText(L"History_Message_ClueOn").c_str(),
                                   GetLangText(textId).c_str(), buttons, kvui::MB_ICONKIND_EXCLAMATION);
}

// ---- helpers ------------------------------------------------------------------

int PageCountFor(size_t rows) {
    // Rounds up: 0 rows give 0 pages, 1000 give 1, and 1001 give (1001 + 999) / 1000 = 2.
    return static_cast<int>((rows + CSearchWnd::kPageSize - 1) / CSearchWnd::kPageSize);
}

std::wstring PageLabelText(int pageCount, int currentPage) {
    // currentPage counts from 0 and is shown from 1.
    return win::Format(L"%s%d%s%d%s", GetLangText(L"SearchGPS_total").c_str(), pageCount,
                       GetLangText(L"SearchGPS_totalcurPage").c_str(), currentPage + 1,
                       GetLangText(L"SearchGPS_Page").c_str());
}

std::wstring TextWithNumber(LPCTSTR id, long long n) {
    return win::Format(L"%s%lld", GetLangText(id).c_str(), n);
}

SYSTEMTIME PickerTime(dui::CControlUI* picker) {
    auto* dt = picker ? static_cast<dui::CDateTimeUI*>(picker->GetInterface(L"DateTime")) : nullptr;
    return dt ? dt->GetTime() : SYSTEMTIME{};
}

void PreparePicker(dui::CControlUI* picker, WORD hour, WORD minute, WORD second) {
    auto* dt = picker ? static_cast<dui::CDateTimeUI*>(picker->GetInterface(L"DateTime")) : nullptr;
    if (!dt) return;
    SYSTEMTIME st = dt->GetTime();
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = 0;
    dt->SetTime(&st);
    dt->SetFormat(1, true);
}

bool ChooseExportFile(HWND owner, std::wstring& path) {
    dui::FileDialogOptions options;
    options.save = true;
    options.owner = owner;
    options.filter = L"csv File (*.csv)|*.csv|txt File (*.txt)|*.txt|xls File (*.xls)|*.xls|";
    options.defaultExt = L"csv";
    options.overwritePrompt = true;
    return dui::ShowFileDialog(options, &path);
}

bool IsWorkbookPath(const std::wstring& path) { return path.find(L".xls") != std::wstring::npos; }

int WriteExportWorkbook(const std::wstring& path, LPCTSTR sheet, const std::vector<std::wstring>& header,
                        size_t rows, const ExportCellsFn& cells) {
    SheetExporter book(path, sheet);
    book.BeginTransaction();
    // A failed header or row returns before Commit is reached.
    if (!book.AddHeaders(header)) return -1;
    for (size_t i = 0; i < rows; ++i)
        if (!book.AddRow(cells(i))) return -1;
    return book.Commit() ? 0 : -1;
}

int WriteExportText(const std::wstring& path, const std::vector<std::wstring>& header, size_t rows,
                    const ExportCellsFn& cells) {
    TextExportFile file(path);
    if (!file.IsOpen()) return -1;
    bool ok = file.WriteRow(header);
    for (size_t i = 0; ok && i < rows; ++i) ok = file.WriteRow(cells(i));
    // Close comes first in the condition so that it runs even after a failed write, and its own
    // failure also makes the export fail.
    return file.Close() && ok ? 0 : -1;
}

dui::TreeListNode* TreeVehicleOfRow(dui::CTreeListUI* tree, dui::CControlUI* row) {
    // Membership and row class are checked before NodeOf, so a node is read only from a label row
    // this tree holds.
    if (!tree || !row || tree->GetItemIndex(row) < 0) return nullptr;
    if (dui::CompareNoCase(row->GetClass(), L"ListLabelElementUI") != 0) return nullptr;
    dui::TreeListNode* node = dui::CTreeListUI::NodeOf(row);
    return node && node->kind == dui::TREENODE_VEHICLE ? node : nullptr;
}

dui::TreeListNode* CurrentTreeNode(dui::CTreeListUI* tree) {
    // -1 stands for both a missing tree and no current row, so one check covers the two.
    const int sel = tree ? tree->GetCurSel() : -1;
    return sel >= 0 ? dui::CTreeListUI::NodeOf(tree->GetItemAt(sel)) : nullptr;
}
