/*
 * Fetches switch input records for the ticked vehicles and shows them as a list that can be sorted
 * and exported. A click on the UI thread stores the query in members and requests a job; the
 * worker then runs DoSearch, which collects the raw records in IoRecords, turns them into display
 * rows in ResultRows and posts one list element per row. The list later asks GetItemText for the
 * texts by row index, so list and ResultRows have to change together under PageLock. Sorting
 * reorders ResultRows alone, and the export reads IoRecords.
 */
#include "search/SearchIO.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

// Thrown for a negative record count, so that a failed query ends in the same handler as an
// exception from the service calls.
struct IoQueryFailed : std::runtime_error {
    IoQueryFailed() : std::runtime_error("IO query failed") {}
};

// Five titles, one more than the list has columns, because the export begins with a running
// number. The order must match ExportCells.
std::vector<std::wstring> IoExportHeader() {
    return {GetLangText(L"SearchIO_HeaderItem_Index"), GetLangText(L"SearchIO_HeaderItem_CarNo"),
            GetLangText(L"SearchIO_HeaderItem_LogTime"), GetLangText(L"SearchIO_HeaderItem_IOInfo"),
            GetLangText(L"SearchIO_HeaderItem_State")};
}

// Writes the text of the raw record, so time and state appear as the service sent them and not as
// MakeRow formats them. The number is one-based: index 0 gives "1".
std::vector<std::wstring> ExportCells(size_t index, const io_state_info& r) {
    return {std::to_wstring(index + 1), win::Cp936ToWide(r.busid), win::Cp936ToWide(r.time),
            win::Cp936ToWide(r.type), win::Cp936ToWide(r.state)};
}

}  // namespace

void CSearchIOThread::Run(void* user) { static_cast<CSearchIO*>(user)->RunJob(); }

CSearchIO::CSearchIO(LPCTSTR skinFile, HWND mainWnd) : CSearchWnd(skinFile, mainWnd) {}

CSearchIO::~CSearchIO() { StopWorker(); }

void CSearchIO::StopWorker() { m_thread.Stop(); }

// The task queue must exist before the worker starts, because the jobs post to it. Without a list
// control the method returns early and no worker is started.
void CSearchIO::InitPage(IPageHost* owner) {
    if (!m_pRoot || !owner) return;
    m_pOwner = owner;
    m_tasks.Create(m_hMainWnd);
    dui::CControlUI* list = Find(L"Search_IO_List");
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (!m_pList) return;
    static const wchar_t* const kHeaders[] = {L"SearchIO_HeaderItem_CarNo", L"SearchIO_HeaderItem_IOTime",
                                              L"SearchIO_HeaderItem_IOInfo", L"SearchIO_HeaderItem_State"};
    dui::CListHeaderUI* header = m_pList->GetHeader();
    // Limited by both the four titles and the columns the skin really has.
    for (int i = 0; header && i < 4 && i < header->GetCount(); ++i)
        header->GetItemAt(i)->SetText(GetLangText(kHeaders[i]).c_str());
    m_pList->SetTextCallback(this);
    SetVisible(L"SearchIO_btn_WaitFor", false);
    for (LPCTSTR name : {L"SearchIO_text_carNo", L"SearchIO_text_startTime", L"SearchIO_text_endTime",
                         L"SearchIO_text_rowCount", L"SearchIO_btn_search", L"SearchIO_btn_outData"})
        SetOwnText(name);
    // The default span covers whole days, from 00:00:00 to 23:59:59.
    PreparePicker(Find(L"SearchIO_dpt_startTime"), 0, 0, 0);
    PreparePicker(Find(L"SearchIO_dpt_endTime"), 23, 59, 59);
    SetListScrollBarImages(m_pList);
    m_thread.Start(this);
    m_sortTimeAscending = m_sortIoAscending = true;
    // The index is the state number, which MakeRow relies on. It reads these texts on the worker,
    // but only in a search, and a search is requested by a button of the finished page.
    m_stateTexts[0] = GetLangText(L"SearchIO_state_Off");
    m_stateTexts[1] = GetLangText(L"SearchIO_state_Open");
}

void CSearchIO::ShowSelectedDevices() { ShowVehicleLabel(L"SearchIO_text_showCarNo"); }

// The text is copied into m_itemText under the lock, so the returned pointer does not depend on
// the row. It holds only until the next call. A row or column out of range gives an empty text.
LPCTSTR CSearchIO::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::mutex> lock(PageLock);
    m_itemText.clear();
    if (iItem >= 0 && static_cast<size_t>(iItem) < ResultRows.size()) {
        const IoRow& r = ResultRows[static_cast<size_t>(iItem)];
        const std::wstring* f = iSubItem == 0 ? &r.vehicle : iSubItem == 1 ? &r.time : iSubItem == 2 ? &r.io
                              : iSubItem == 3 ? &r.state : nullptr;
        if (f) m_itemText = *f;
    }
    return m_itemText.c_str();
}

// Takes over the posted element: the list gets it, or it is deleted here when there is no list.
void CSearchIO::InsertRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(PageLock);
    if (m_pList) m_pList->Add(element);
    else delete element;
}

void CSearchIO::Message(LPCTSTR textId, int buttons) {
    if (m_pOwner) ShowPageMessage(textId, buttons);
}

void CSearchIO::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"SearchIO_btn_search") OnSearchClicked();
        else if (name == L"SearchIO_btn_outData") OnExportClicked();
    } else if (type == DUI_MSGTYPE_HEADERCLICK) {
        if (name == L"SearchIO_HeaderItem_IOTime") SortBy(1);
        else if (name == L"SearchIO_HeaderItem_IOInfo") SortBy(2);
    }
}

// Empties the old result first, so a search without a ticked vehicle also leaves an empty list.
void CSearchIO::OnSearchClicked() {
    if (JobRequested()) return;  // a job runs: its buttons are disabled
    {
        std::lock_guard<std::mutex> lock(PageLock);
        IoRecords.clear();
        ResultRows.clear();
        if (m_pList) m_pList->RemoveAll();
    }
    SetText(L"SearchIO_text_rowCount", GetLangText(L"SearchIO_text_rowCount") + L"0");
    if (SelectedVehicles.empty()) {
        Message(L"SearchIO_BtSelectEquipment");
        return;
    }
    m_queryStart = win::Format("%d", static_cast<int>(SystemTimeToUnixTime(PickerTime(Find(L"SearchIO_dpt_startTime")))));
    m_queryEnd = win::Format("%d", static_cast<int>(SystemTimeToUnixTime(PickerTime(Find(L"SearchIO_dpt_endTime")))));
    // The worker iterates over this copy, so ticking other vehicles during the search does not
    // disturb it. The query must be complete before RequestJob hands it over.
    m_querySelection = SelectedVehicles;
    RequestJob(kJobSearch, m_thread);
}

void CSearchIO::OnExportClicked() { RequestExport(PageLock, ResultRows, L"SearchIO_NoData", m_thread); }

// Each column keeps its own direction, which flips after each sort: the first click sorts
// ascending, the second descending. Times compare correctly as text because they are zero-padded
// and start with the year.
void CSearchIO::SortBy(int column) {
    bool& ascending = column == 1 ? m_sortTimeAscending : m_sortIoAscending;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (ResultRows.empty()) return;
        SortRowsBy(ResultRows, [column](const IoRow& r) -> const std::wstring& { return column == 1 ? r.time : r.io; },
                   ascending);
        ascending = !ascending;
        if (m_pList) m_pList->RemoveAll();
        n = ResultRows.size();
    }
    // Posted after the lock is released; the elements are new, and each finds its text by its
    // index in the sorted rows.
    PostRowElements(WM_SEARCH_IO_ROW, n);
}

// Text that is not a number parses as 0. A type of "3" becomes "IO-3 ", a state of "1" the second
// state text, and a state of "2" stays "2".
IoRow CSearchIO::MakeRow(const io_state_info& r, const std::wstring& vehicle) const {
    IoRow row;
    row.vehicle = vehicle;
    SYSTEMTIME st{};
    UnixTimeToSystemTime(static_cast<std::int32_t>(std::strtol(r.time.c_str(), nullptr, 10)), st);
    row.time = win::Format(L"%04d-%02d-%02d %02d:%02d:%02d ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                           st.wSecond);
    row.io = win::Format(L"%s%d ", L"IO-", static_cast<int>(std::strtol(r.type.c_str(), nullptr, 10)));
    const long state = std::strtol(r.state.c_str(), nullptr, 10);
    // A state the two texts do not cover shows as its number.
    row.state = state == 0 || state == 1 ? m_stateTexts[state] : std::to_wstring(state);
    return row;
}

void CSearchIO::RunJob() {
    RunRequestedJob(L"SearchIO", [this] { DoSearch(); }, [this] { DoExport(); });
}

void CSearchIO::DoSearch() {
    std::unique_ptr<CQuillet> q(ConnectWebService());
    if (!q) return;
    // Runs parallel to IoRecords, entry by entry. This holds because OnSearchClicked emptied
    // IoRecords and both grow together below; a record added without its name would shift the
    // names of all later rows.
    std::vector<std::wstring> vehicles;  // the vehicle of each record
    try {
        for (const auto& [name, deviceId] : m_querySelection) {
            // Tested for each vehicle, since the connection can be lost between two queries. The
            // search then ends without rows, and WM_WEBSERVICE_FAILED is posted only if the user
            // answers the question with 1.
            if (!q->GetConnectoin()) {
                m_tasks.Post([this] {
                    SetVisible(L"SearchIO_btn_WaitFor", false);
                    if (m_pOwner && ShowPageMessage(L"SearchIO_MessageConnectWrapper", 1) == 1)
                        win::PostMessage(m_hMainWnd, WM_WEBSERVICE_FAILED, 0, 0);
                });
                return;
            }
            const std::string id = win::WideToCp936(deviceId);
            const int count = q->GetIODataCount(id.c_str(), m_queryStart.c_str(), m_queryEnd.c_str());
            m_lastCount = count;
            m_tasks.Post([this, count] { SetText(L"SearchIO_text_rowCount", TextWithNumber(L"SearchIO_text_rowCount", count)); });
            if (count < 0) throw IoQueryFailed();
            if (count == 0) continue;
            std::vector<io_state_info> rows;
            // For a count of 250 the last numbers sent are "1" and "250", so one call asks for all
            // counted records.
            q->GetIOData(id.c_str(), m_queryStart.c_str(), m_queryEnd.c_str(), "1", std::to_string(count).c_str(), rows);
            // Locked only after the service has answered, so the UI thread does not wait for the
            // network.
            std::lock_guard<std::mutex> lock(PageLock);
            for (io_state_info& r : rows) {
                r.busid = id;
                IoRecords.push_back(std::move(r));
                vehicles.push_back(name);
            }
        }
    } catch (const std::exception&) {
        m_tasks.Post([this] {
            SetVisible(L"SearchIO_btn_WaitFor", false);
            Message(L"SearchIO_MessageConnectWrapper");
        });
        return;
    }
    // The connection is given up before the rows are built, as nothing below needs it.
    q.reset();
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        for (size_t i = 0; i < IoRecords.size(); ++i) ResultRows.push_back(MakeRow(IoRecords[i], vehicles[i]));
        n = ResultRows.size();
    }
    if (n == 0) {
        m_tasks.Post([this] {
            SetVisible(L"SearchIO_btn_WaitFor", false);
            Message(L"SearchIO_Search_NoData");
        });
        return;
    }
    PostRowElements(WM_SEARCH_IO_ROW, n);
}

void CSearchIO::DoExport() {
    // Works on a copy, so a long write does not hold PageLock and block the list.
    const std::vector<io_state_info> rows = CopyRowsUnder(PageLock, IoRecords);
    const int result = IsWorkbookPath(m_exportPath) ? WriteLogExcelFile(m_exportPath, rows)
                                                    : WriteLogCsvFile(m_exportPath, rows);
    m_tasks.Post([this, result] { Message(result == 0 ? L"SearchIO_T_OutDataSuccess" : L"SearchIO_T_OutDataFailed"); });
}

int CSearchIO::WriteLogExcelFile(const std::wstring& path, const std::vector<io_state_info>& rows) {
    return WriteExportWorkbook(path, L"IOInfoLog", IoExportHeader(), rows.size(),
                               [&rows](size_t i) { return ExportCells(i, rows[i]); });
}

int CSearchIO::WriteLogCsvFile(const std::wstring& path, const std::vector<io_state_info>& rows) {
    return WriteExportText(path, IoExportHeader(), rows.size(), [&rows](size_t i) { return ExportCells(i, rows[i]); });
}
