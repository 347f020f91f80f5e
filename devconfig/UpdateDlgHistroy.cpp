/*
 * Shows the log of past updates and exports it to an Excel sheet. QueryLog fetches the records
 * into m_rows and adds one list element per record; the elements hold no text, and the list asks
 * GetItemText for each cell instead. CellText turns a record into text for both the list and
 * ExportLog, so the two differ only where its forList flag says so. m_lock guards m_rows, and
 * CellText takes no lock because GetItemText and ExportLog already hold it when they call it.
 */
#include "devconfig/UpdateDlgHistroy.h"

#include <cstdio>
#include <memory>

#include "devconfig/KvDvrUpdate.h"
#include "dui/SystemDialogs.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/export/ExcelAutomation.h"
#include "win/CodePage.h"
#include "win/Format.h"

namespace {

// The order must match the column numbers in CellText, since ExportLog uses one index for both the
// heading and the cells.
constexpr const wchar_t* kHeaders[] = {L"DvrUpdate_devname", L"DvrUpdate_updatetime", L"DvrUpdate_updatefile",
                                       L"DvrUpdate_updatestate"};

}  // namespace

CUpdateDlgHistroy::CUpdateDlgHistroy(CKvDvrUpdateDlg* window, std::wstring skinFile, dui::CPaintManagerUI* pm)
    : m_pWindow(window), m_skinFile(std::move(skinFile)), m_pm(pm) {}

CUpdateDlgHistroy::~CUpdateDlgHistroy() {
    // The list is not deleted here, so it must not keep a callback to a page that is gone.
    if (m_pList) m_pList->SetTextCallback(nullptr);
}

bool CUpdateDlgHistroy::CreatePage() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, nullptr, m_pm);
    return m_pRoot != nullptr;
}

void CUpdateDlgHistroy::InitPage() {
    if (!m_pRoot) return;
    auto find = [&](const wchar_t* name) { return m_pm->FindSubControlByName(m_pRoot, name); };
    static const std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
        {L"updatedlg_listitemdevname", kHeaders[0]}, {L"updatedlg_listitemupdatetime", kHeaders[1]},
        {L"updatedlg_listitemupdatefile", kHeaders[2]}, {L"updatedlg_listitemupdatestate", kHeaders[3]},
        {L"updatedlg_request", L"DvrUpdate_request"}, {L"updatedlg_out", L"DvrUpdate_out"}};
    for (const auto& [name, id] : kTexts)
        if (dui::CControlUI* c = find(name)) c->SetText(GetLangText(id).c_str());
    dui::CControlUI* list = find(L"updatedlg_userlist");
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (m_pList) {
        m_pList->SetTextCallback(this);
        dui::SetScrollBarSkin(m_pList);
    }
}

size_t CUpdateDlgHistroy::RowCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rows.size();
}

// Each early return comes before m_rows is touched, so a failed query leaves the earlier rows on
// show. The records are read into a local vector first, which keeps the lock free during the
// service calls.
void CUpdateDlgHistroy::QueryLog() {
    std::unique_ptr<CQuillet, void (*)(CQuillet*)> quillet(ConnectWebService(), &FreeWebService);
    if (!quillet || !quillet->GetConnectoin()) return;
    const int count = quillet->GetUpdateLogCount();
    if (count <= 0) return;  // the list keeps its rows
    std::vector<update_log> rows;
    if (quillet->GetUpdateLogData("1", std::to_string(count).c_str(), rows) < 0) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_rows = std::move(rows);
    // Without a list the new records are still kept, and ExportLog can write them.
    if (!m_pList) return;
    m_pList->RemoveAll();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        auto* element = new dui::CListTextElementUI;
        element->SetTag(i);
        // An element the list refuses still belongs to this function.
        if (!m_pList->Add(element)) delete element;
    }
}

// Needs all six numbers; any other text, an empty one included, is shown as it came. At eight
// hours ahead of UTC, "2020-01-01 23:30:00" becomes "2020-01-02 07:30:00", so the date can change
// too.
std::wstring CUpdateDlgHistroy::LocalTimeText(const std::string& utcText) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(utcText.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return win::Cp936ToWide(utcText);
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(y);
    utc.wMonth = static_cast<WORD>(mo);
    utc.wDay = static_cast<WORD>(d);
    utc.wHour = static_cast<WORD>(h);
    utc.wMinute = static_cast<WORD>(mi);
    utc.wSecond = static_cast<WORD>(s);
    SYSTEMTIME local{};
    UtcToLocalSystemTime(utc, local);
    return win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                       local.wSecond);
}

std::wstring CUpdateDlgHistroy::CellText(const update_log& row, int column, bool forList) const {
    switch (column) {
    case 0: return win::Cp936ToWide(row.deviceid);
    case 1: return LocalTimeText(row.updatatime);
    case 2: return win::Cp936ToWide(row.updatafile);
    case 3:
        if (row.updatainfo == "1") return GetLangText(L"DvrUpdate_startUpdate");
        if (row.updatainfo == "2") return GetLangText(L"DvrUpdate_updateOk");
        // A state other than "1" and "2" reads as an error in the list but leaves the exported
        // cell empty.
        return forList ? GetLangText(L"DvrUpdate_error") : std::wstring();
    default: return {};
    }
}

LPCTSTR CUpdateDlgHistroy::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (iItem < 0 || static_cast<size_t>(iItem) >= m_rows.size()) return L"";
    // The caller gets a bare pointer, so the text is held in a member; it is good only until the
    // next call replaces it.
    m_text = CellText(m_rows[static_cast<size_t>(iItem)], iSubItem, true);
    return m_text.c_str();
}

// Ends without a message when the dialog is cancelled or the book cannot be opened.
void CUpdateDlgHistroy::ExportLog() {
    dui::FileDialogOptions options;
    options.save = true;
    options.owner = m_pWindow ? m_pWindow->GetHWND() : nullptr;
    options.defaultExt = L"xls";
    options.filter = L"excel File (*.xls)|*.xls|";
    options.overwritePrompt = true;
    std::wstring path;
    if (!dui::ShowFileDialog(options, &path)) return;
    if (ExcelOpenBook(path) == -1) return;
    const int sheet = ExcelAddSheet(L"UpdateLog");
    ExcelSelectSheet(sheet);
    // Sheet columns and rows count from 1; the headings take row 1, so the records start at row 2.
    for (int c = 0; c < 4; ++c) ExcelSetCell(c + 1, 1, GetLangText(kHeaders[c]), 0, false, false);
    {
        // Held for the whole loop so that a query cannot replace m_rows while it is being written
        // out.
        std::lock_guard<std::mutex> lock(m_lock);
        long row = 2;
        for (const update_log& r : m_rows) {
            // The limit counts the heading row, so at most kMaxRows - 1 records are written and
            // the rest are left out.
            if (row > ExcelAutomation::kMaxRows) break;
            for (int c = 0; c < 4; ++c) ExcelSetCell(c + 1, row, CellText(r, c, false), 0, false, false);
            ++row;
        }
    }
    ExcelSaveAndClose();
}
