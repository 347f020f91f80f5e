/*
 * Searches devices for recorded events, lists them page by page, exports them and downloads the
 * audio of ticked rows. The UI side copies the query into members and requests a job; the search
 * thread fills ResultRows and posts the display work back through m_tasks. Downloads run one at a
 * time on a second thread: a click queues rows, and a finished, failed or stalled download asks
 * for the next. PageLock guards ResultRows, PageRows and DownloadQueue, which both sides use.
 * InitPage must run before anything else, as it sets up the list and the task queue and starts
 * both threads.
 */
#include "search/SearchEvent.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>

#include "control/Dravlink.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

constexpr wchar_t kRowSkin[] = L"SearchEventLoadItem.xml";
// The segment cell's text before any progress is known, in the same form that SetDownloadProgress
// writes later.
constexpr wchar_t kFirstSegment[] = L"    1/1";
// The channel buttons are named SearchEvent_chn0 to SearchEvent_chn7, and the number in the name
// is the channel handed to the device.
constexpr int kChannels = 8;

std::vector<std::wstring> EventExportHeader() {
    return {GetLangText(L"SearchEvent_HeaderItem_Index"), GetLangText(L"SearchEvent_HeaderItem_CarNo"),
            GetLangText(L"SearchEvent_HeaderItem_AlarmType"), GetLangText(L"SearchEvent_HeaderItem_AlarmTime")};
}

// Cells come in the order of EventExportHeader, with a running number from 1. A type outside 1 to
// 4 has no text and is written as its number, so type 9 gives "9". The time is compact, such as
// "20240305 070809", unlike the list's form with colons.
std::vector<std::wstring> ExportCells(size_t index, const EventRow& r) {
    std::wstring type = CSearchEvent::TypeText(r.type);
    if (type.empty() && (r.type < 1 || r.type > 4)) type = std::to_wstring(r.type);
    SYSTEMTIME st{};
    UnixTimeToSystemTime(r.time, st);
    return {std::to_wstring(index + 1), r.deviceId, type,
            win::Format(L"%04d%02d%02d %02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond)};
}

}  // namespace

// `user` is the page that InitPage passed to Start, so the page must outlive both threads.
void CSearchEventThread::Run(void* user) { static_cast<CSearchEvent*>(user)->RunJob(); }

void CDownloadEventThread::Run(void* user) { static_cast<CSearchEvent*>(user)->StartNextDownload(); }

CSearchEvent::CSearchEvent(LPCTSTR skinFile, HWND mainWnd, CDravlink* control)
    : CSearchWnd(skinFile, mainWnd), m_pControl(control) {}

// The threads call methods of this object, so they are stopped here, before its members are
// destroyed.
CSearchEvent::~CSearchEvent() { StopWorker(); }

void CSearchEvent::StopWorker() {
    // Raised before the threads are stopped, so that a running DoSearch leaves its loops at the
    // next check instead of reading on to the last event.
    m_stop = true;
    m_searchThread.Stop();
    m_downloadThread.Stop();
}

// Empty for a type outside 1 to 4. ExportCells relies on that to fall back to the number, while
// the list shows an empty cell.
std::wstring CSearchEvent::TypeText(int type) {
    return type >= 1 && type <= 4 ? GetLangText(win::Format(L"SearchEvent_AlarmType%d", type)) : std::wstring();
}

// StartNextDownload parses this text back into a time, so the format here and the scan pattern
// there must change together.
std::wstring CSearchEvent::ListTimeText(std::int32_t t) {
    SYSTEMTIME st{};
    UnixTimeToSystemTime(t, st);
    return win::Format(L"%04d:%02d:%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                       st.wSecond);
}

// Keeps only the last part of the reported path, cuts its last four characters as the extension
// and adds the type: "D:\rec\0001.wav" with type "Alarm" gives "0001_Alarm.wav" in `folder`. A
// name of four characters or fewer counts as empty, which leaves "_Alarm.wav". `folder` must end
// with a separator, as none is added.
std::wstring CSearchEvent::TargetFileName(const std::wstring& folder, const std::wstring& reportedPath,
                                          const std::wstring& typeText) {
    const size_t slash = reportedPath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? reportedPath : reportedPath.substr(slash + 1);
    name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
    return folder + win::SafePathComponent(name + L"_" + typeText + L".wav");
}

void CSearchEvent::InitPage(IPageHost* owner) {
    if (!m_pRoot || !owner) return;
    m_pOwner = owner;
    m_tasks.Create(m_hMainWnd);
    dui::CControlUI* list = Find(L"Search_Event_List");
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (m_pList) {
        // Column numbers in the header. The tick box (0) and the progress bar (4) get no title
        // here, and a column the skin lacks is skipped.
        static const std::pair<int, const wchar_t*> kHeaders[] = {{1, L"SearchEvent_HeaderItem_CarNo"},
                                                                  {2, L"SearchEvent_HeaderItem_AlarmType"},
                                                                  {3, L"SearchEvent_HeaderItem_AlarmTime"},
                                                                  {5, L"SearchEvent_Segment"},
                                                                  {6, L"SearchEvent_FileName"}};
        dui::CListHeaderUI* header = m_pList->GetHeader();
        for (auto [i, id] : kHeaders)
            if (header && i < header->GetCount()) header->GetItemAt(i)->SetText(GetLangText(id).c_str());
    }
    if (auto* first = static_cast<dui::COptionUI*>(Find(L"SearchEvent_chn0"))) first->Selected(true);
    // Read directly, so that downloads have a valid channel even if selecting the button above
    // sends no message.
    m_downloadChannel = SelectedChannel();
    SetVisible(L"SearchEvent_btn_WaitFor", false);
    for (LPCTSTR name : {L"SearchEvent_text_carNo", L"SearchEvent_text_type", L"SearchEvent_text_startTime",
                         L"SearchEvent_text_endTime", L"SearchEvent_text_rowCount", L"SearchEvent_btn_search",
                         L"SearchEvent_btn_outData", L"SearchEvent_btn_download"})
        SetOwnText(name);
    for (int k = 0; k < kChannels; ++k) {
        const std::wstring name = win::Format(L"SearchEvent_chn%d", k);
        SetText(name.c_str(), GetLangText(name));
    }
    // The default range covers a whole day, from 00:00:00 to 23:59:59.
    PreparePicker(Find(L"SearchEvent_dpt_startTime"), 0, 0, 0);
    PreparePicker(Find(L"SearchEvent_dpt_endTime"), 23, 59, 59);
    if (dui::CControlUI* c = Find(L"SearchEvent_cmb_AlarmType")) {
        auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"));
        // Entries are added in type order, so the selected index is itself the type code that
        // OnSearchClicked reads.
        for (int k = 0; combo && k < 5; ++k)
            combo->AddItem(win::Format(L"SearchEvent_Combo_%d", k).c_str(),
                           GetLangText(win::Format(L"SearchEvent_AlarmType%d", k)).c_str(), static_cast<UINT_PTR>(k));
        if (combo) combo->SelectItem(0, false, false);
    }
    SetText(L"SearchEvent_total_page", GetLangText(L"SearchGPS_total"));
    SetText(L"SearchEvent_last_page", GetLangText(L"SearchGPS_lastPage"));
    SetText(L"SearchEvent_next_page", GetLangText(L"SearchGPS_nextPage"));
    SetListScrollBarImages(m_pList);
    // Started last, because the workers use the task queue, the list and the channel set up above.
    m_searchThread.Start(this);
    m_downloadThread.Start(this);
}

void CSearchEvent::ShowSelectedDevices() { ShowVehicleLabel(L"SearchEvent_text_showCarNo"); }

void CSearchEvent::Message(LPCTSTR textId) {
    if (m_pOwner) ShowPageMessage(textId, 0);
}

// Handles selection changes of the channel buttons and then clicks, told apart by control name.
// The paging branches check the bounds, so ShowPage gets only numbers from 0 to m_pageCount - 1.
void CSearchEvent::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_SELECTCHANGED && name.rfind(L"SearchEvent_chn", 0) == 0) {
        // The channel a download takes when it starts: kept here, as the
        // download worker reads no control.
        m_downloadChannel = SelectedChannel();
        return;
    }
    if (type != DUI_MSGTYPE_CLICK) return;
    if (name.rfind(L"SearchEvent_chn", 0) == 0) {
        // The page itself keeps the channel buttons exclusive: a click on one clears the other
        // seven.
        for (int k = 0; k < kChannels; ++k) {
            auto* o = static_cast<dui::COptionUI*>(Find(win::Format(L"SearchEvent_chn%d", k).c_str()));
            if (o && o != msg.pSender) o->Selected(false);
        }
    } else if (name == L"SearchEvent_listcheck") {
        const bool ticked = static_cast<dui::COptionUI*>(msg.pSender)->IsSelected();
        // Ticks the rows of the page shown only, since the other pages have no controls in the
        // list.
        for (int i = 0; m_pList && i < m_pList->GetCount(); ++i) TickRow(i, ticked);
    } else if (name == L"SearchEvent_last_page" && m_currentPage > 0) {
        ShowPage(m_currentPage - 1);
    } else if (name == L"SearchEvent_next_page" && m_currentPage < m_pageCount - 1) {
        ShowPage(m_currentPage + 1);
    } else if (name == L"SearchEvent_btn_search") {
        OnSearchClicked();
    } else if (name == L"SearchEvent_btn_outData") {
        OnExportClicked();
    } else if (name == L"SearchEvent_btn_download") {
        OnDownloadClicked();
    }
}

// ---- list rows (UI thread) --------------------------------------------------------

dui::CControlUI* CSearchEvent::SubItem(int row, int subItem) const {
    // Cell numbers: 0 tick box, 1 device id, 2 type, 3 time, 4 progress bar, 5 segment, 6 status
    // or file name. Null for a row outside the list or a cell that is missing or empty, so callers
    // must test the result.
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return nullptr;
    auto* item = static_cast<dui::CContainerUI*>(m_pList->GetItemAt(row)->GetInterface(L"Container"));
    auto* cell = item && subItem < item->GetCount()
                     ? static_cast<dui::CContainerUI*>(item->GetItemAt(subItem)->GetInterface(L"Container"))
                     : nullptr;
    if (!cell || cell->GetCount() == 0) return nullptr;
    // The progress bar is the cell's second child, the rest its first.
    return subItem == 4 && cell->GetCount() > 1 ? cell->GetItemAt(1) : cell->GetItemAt(0);
}

std::wstring CSearchEvent::RowText(int row, int subItem) const {
    dui::CControlUI* c = SubItem(row, subItem);
    return c ? std::wstring(c->GetText()) : std::wstring();
}

int CSearchEvent::RowProgress(int row) const {
    auto* p = static_cast<dui::CProgressUI*>(SubItem(row, 4));
    // -1 means there is no such row or bar, which keeps it apart from a download at 0 percent.
    return p ? p->GetValue() : -1;
}

void CSearchEvent::TickRow(int row, bool ticked) {
    if (auto* box = static_cast<dui::COptionUI*>(SubItem(row, 0))) box->Selected(ticked);
}

void CSearchEvent::SetRowStatus(int row, const std::wstring& text) {
    if (dui::CControlUI* c = SubItem(row, 6)) c->SetText(text.c_str());
}

void CSearchEvent::BuildPageRows() {
    // Takes PageLock itself. The mutex is not recursive, so a caller must have released it before
    // calling.
    std::lock_guard<std::mutex> lock(PageLock);
    if (!m_pList) return;
    m_pList->RemoveAll();
    for (const EventRow& r : PageRows) {
        dui::CDialogBuilder builder;
        auto* item = static_cast<dui::CListContainerElementUI*>(builder.Create(kRowSkin));
        // Without the row skin no row can be built, so the loop ends instead of trying the rest.
        if (!item) return;
        item->SetFixedHeight(40);
        m_pList->Add(item);
        // The row is added before it is filled, because SubItem finds cells by their position in
        // the list.
        const int row = m_pList->GetCount() - 1;
        const std::pair<int, std::wstring> texts[] = {
            {1, r.deviceId}, {2, TypeText(r.type)}, {3, ListTimeText(r.time)}, {5, kFirstSegment}, {6, L""}};
        for (const auto& [sub, text] : texts)
            if (dui::CControlUI* c = SubItem(row, sub)) c->SetText(text.c_str());
        // Sets the range to 0 to 100, since SetDownloadProgress writes percentages.
        if (auto* p = static_cast<dui::CProgressUI*>(SubItem(row, 4))) {
            p->SetMinValue(0);
            p->SetMaxValue(100);
            p->SetValue(0);
        }
    }
}

void CSearchEvent::ShowPage(int page) {
    {
        // The inner block releases the lock before BuildPageRows takes it again; holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> lock(PageLock);
        CopyPageRows(ResultRows, page, PageRows);
    }
    m_currentPage = page;
    SetText(L"SearchEvent_total_page", PageLabelText(m_pageCount, page));
    BuildPageRows();
    // A running download's notices go to the new page's first row.
    m_downloadRow = 0;
}

// ---- search and export ----------------------------------------------------------

void CSearchEvent::OnSearchClicked() {
    if (JobRequested()) return;  // a job runs: its buttons are disabled
    {
        // Old results go before the selection is checked, so a search without vehicles leaves an
        // empty list. The queue is cleared too, because its entries name rows that no longer
        // exist.
        std::lock_guard<std::mutex> lock(PageLock);
        DownloadQueue.clear();
        ResultRows.clear();
        PageRows.clear();
        if (m_pList) m_pList->RemoveAll();
    }
    if (SelectedVehicles.empty()) {
        Message(L"SearchEvent_BtSelectEquipment");
        return;
    }
    // The query is read from the controls here and kept in members, so the worker needs no
    // control.
    m_queryStart = static_cast<std::int32_t>(SystemTimeToUnixTime(PickerTime(Find(L"SearchEvent_dpt_startTime"))));
    m_queryEnd = static_cast<std::int32_t>(SystemTimeToUnixTime(PickerTime(Find(L"SearchEvent_dpt_endTime"))));
    m_queryType = 0;
    if (dui::CControlUI* c = Find(L"SearchEvent_cmb_AlarmType")) {
        auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"));
        // Index 1 to 4 is taken as the type; index 0, no selection (-1) or a missing combo box all
        // give 0.
        const int sel = combo ? combo->GetCurSel() : 0;
        m_queryType = sel >= 1 && sel <= 4 ? sel : 0;
    }
    // A copy, so that ticking other vehicles during the search does not change the set being
    // walked.
    m_querySelection = SelectedVehicles;
    RequestJob(kJobSearch, m_searchThread);
}

void CSearchEvent::OnExportClicked() { RequestExport(PageLock, ResultRows, L"SearchEvent_NoData", m_searchThread); }

void CSearchEvent::RunJob() {
    // The download button stays enabled while the search runs.
    RunRequestedJob(L"SearchEvent", [this] { DoSearch(); }, [this] { DoExport(); });
}

void CSearchEvent::DoSearch() {
    for (const auto& [name, deviceId] : m_querySelection) {
        // A stop request or a missing control ends the walk over the devices; rows found so far
        // are kept and shown.
        if (m_stop.load() || !m_pControl) break;
        // Ends any event session with this device before a new query is sent; StartNextDownload
        // does the same before a download.
        m_pControl->EndEventSession(deviceId);
        const long count = m_pControl->SearchEvents(deviceId, static_cast<short>(m_queryType), m_queryStart, m_queryEnd);
        if (count <= 0) continue;
        // The count opens the loop; the device ends it with an empty text.
        while (!m_stop.load()) {
            const std::wstring text = m_pControl->GetNextEvent(deviceId);
            if (text.empty()) break;
            // Room for the 63 characters the scan accepts plus the terminator. "DEVICEID:A1
            // EVENTTYPE:2 EVENTTIME:1700000000" gives id "A1", type 2 and that time; all three
            // fields must match or the text is skipped.
            wchar_t id[64] = {};
            int type = 0, time = 0;
            if (std::swscanf(text.c_str(), L"DEVICEID:%63ls EVENTTYPE:%d EVENTTIME:%d", id, &type, &time) != 3)
                continue;  // not an event text: no row
            // Locked for each row and not around the whole loop, so the UI does not wait while the
            // device is asked for the next event.
            std::lock_guard<std::mutex> lock(PageLock);
            ResultRows.push_back(EventRow{id, static_cast<std::uint8_t>(type & 0xFF), time});
        }
    }
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        n = ResultRows.size();
        if (n) {
            // Only the first page is copied for display; ShowPage copies the others from
            // ResultRows on demand.
            CopyPageRows(ResultRows, 0, PageRows);
            m_pageCount = PageCountFor(n);
            m_currentPage = 0;
        }
    }
    if (n == 0) {
        // This runs on the search thread, so control changes and the message are posted instead of
        // made here.
        m_tasks.Post([this] {
            SetVisible(L"SearchEvent_btn_WaitFor", false);
            Message(L"SearchEvent_Search_NoData");
        });
        return;
    }
    // `n` is captured by value because the local is gone by the time the task runs.
    m_tasks.Post([this, n] {
        SetText(L"SearchEvent_total_page", PageLabelText(m_pageCount, 0));
        BuildPageRows();
        SetText(L"SearchEvent_text_rowCount", TextWithNumber(L"SearchEvent_text_rowCount", static_cast<long long>(n)));
    });
}

void CSearchEvent::DoExport() {
    // Works on a copy, so the lock is not held while the file is written.
    const std::vector<EventRow> rows = CopyRowsUnder(PageLock, ResultRows);
    // The path chosen for the export decides the format: a workbook path gets a workbook, any
    // other path gets text. Both writers return 0 on success.
    const int result = IsWorkbookPath(m_exportPath) ? WriteLogExcelFile(m_exportPath, rows)
                                                    : WriteLogCsvFile(m_exportPath, rows);
    m_tasks.Post([this, result] { Message(result == 0 ? L"SearchEvent_T_OutDataSuccess" : L"SearchEvent_T_OutDataFailed"); });
}

int CSearchEvent::WriteLogExcelFile(const std::wstring& path, const std::vector<EventRow>& rows) {
    return WriteExportWorkbook(path, L"EventInfoLog", EventExportHeader(), rows.size(),
                               [&rows](size_t i) { return ExportCells(i, rows[i]); });
}

int CSearchEvent::WriteLogCsvFile(const std::wstring& path, const std::vector<EventRow>& rows) {
    return WriteExportText(path, EventExportHeader(), rows.size(), [&rows](size_t i) { return ExportCells(i, rows[i]); });
}

// ---- downloads --------------------------------------------------------------------

void CSearchEvent::OnDownloadClicked() {
    std::lock_guard<std::mutex> lock(PageLock);
    // The first pass resets every row of the page, ticked or not, so results of earlier downloads
    // do not remain beside new ones.
    for (int i = 0; m_pList && i < m_pList->GetCount(); ++i) {
        if (auto* p = static_cast<dui::CProgressUI*>(SubItem(i, 4))) p->SetValue(0);
        if (dui::CControlUI* c = SubItem(i, 5)) c->SetText(kFirstSegment);
        SetRowStatus(i, L"");
    }
    for (int i = 0; m_pList && i < m_pList->GetCount(); ++i) {
        auto* box = static_cast<dui::COptionUI*>(SubItem(i, 0));
        if (!box || !box->IsSelected()) continue;
        // Copies the texts out of the controls, as the download thread must not read them. The
        // order is device id, time, type, row, so column 3 comes before column 2.
        DownloadQueue.push_back(DownloadRequest{RowText(i, 1), RowText(i, 3), RowText(i, 2), i});
    }
    AskNextDownload();
}

// The first selected button wins, and channel 0 is used when none is selected.
int CSearchEvent::SelectedChannel() const {
    for (int k = 0; k < kChannels; ++k) {
        auto* o = static_cast<dui::COptionUI*>(Find(win::Format(L"SearchEvent_chn%d", k).c_str()));
        if (o && o->IsSelected()) return k;
    }
    return 0;
}

void CSearchEvent::StartNextDownload() {
    // Taking the request and clearing it is one atomic step, so one request starts at most one
    // download and a wake-up without a request does nothing.
    if (!m_downloadRequest.exchange(0)) return;
    DownloadRequest req;
    {
        // The lock covers only taking the entry off the queue, not the device calls that follow.
        std::lock_guard<std::mutex> lock(PageLock);
        if (DownloadQueue.empty()) return;
        req = DownloadQueue.front();
        DownloadQueue.pop_front();
    }
    SYSTEMTIME st{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Reads the form ListTimeText writes: "2024:03:05 07:08:09" gives year 2024, month 3, day 5
    // and 07:08:09.
    std::swscanf(req.timeText.c_str(), L"%04d:%02d:%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    const long t = static_cast<long>(SystemTimeToUnixTime(st));
    const auto channel = static_cast<short>(m_downloadChannel.load());
    const int row = req.row;
    // Set before the download is started, so that progress notices find their row.
    m_downloadRow = row;
    if (!m_pControl) return;
    m_pControl->EndEventSession(req.deviceId);
    // The device id comes from the device: it names one folder, nothing more.
    const std::wstring folder = program::RecordFolder + L"\\" + win::SafePathComponent(req.deviceId) + L"\\";
    std::error_code ec;
    std::filesystem::create_directories(win::MapPath(folder), ec);
    // Asks for 15 seconds around the event, from 5 before to 10 after: an event at 1000 gives 995
    // to 1010.
    const long started = m_pControl->DownloadEventFile(req.deviceId, channel, t - 5, t + 10, folder);
    const std::uint64_t now = NowMs();
    // A value other than 0 marks a download as under way. Progress starts at the same moment, so
    // the watchdog allows a full interval before the first notice.
    m_downloadStart = now;
    m_lastProgress = now;
    // Row text and timer are handled in the posted task, away from this thread. A failed start
    // shows the error at once but does not ask for the next download itself; the watchdog is armed
    // in that case too and moves the queue on.
    m_tasks.Post([this, folder, started, row] {
        m_downloadFolder = folder;
        if (started != 0) SetRowStatus(row, GetLangText(L"SearchEvent_DownloadError"));
        StartWatchdog(kWatchdogMs);
    });
}

// Uses the page's own clock when one is set. Both time stamps and the timeout check go through
// here, so their differences always come from one clock.
std::uint64_t CSearchEvent::NowMs() const { return (m_clock ? *m_clock : win::GetClock()).NowMs(); }

void CSearchEvent::StartWatchdog(UINT ms) { win::SetTimer(m_hMainWnd, kWatchdogTimer, ms, nullptr); }

void CSearchEvent::SetDownloadProgress(const std::wstring&, int received, int total, int segment, int segments) {
    // The row comes from m_downloadRow, not from the notice. It is checked against the list
    // because a new search may have emptied it meanwhile.
    const int row = m_downloadRow.load();
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return;
    // A total of 0 would divide by zero, so the bar then stays as it is. Otherwise 512 of 2048
    // gives 25.
    if (total > 0)
        if (auto* p = static_cast<dui::CProgressUI*>(SubItem(row, 4)))
            p->SetValue(static_cast<int>(static_cast<float>(received) * 100.0f / static_cast<float>(total)));
    if (dui::CControlUI* c = SubItem(row, 5)) c->SetText(win::Format(L"    %d/%d", segment, segments).c_str());
    // Any notice counts as a sign of life, even one without a total, and pushes the timeout back.
    m_lastProgress = NowMs();
}

// Ends the current download: shows the result in its row, clears the running mark and asks for the
// next entry, after success and failure alike.
void CSearchEvent::OnEventFileDownloaded(int error, const std::wstring&, const std::wstring& path) {
    const int row = m_downloadRow.load();
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return;
    m_lastProgress = NowMs();
    if (error != 0) {
        // `path` holds the error text here.
        SetRowStatus(row, path);
        m_downloadStart = 0;
        AskNextDownload();
        return;
    }
    // The control wrote into the folder this download named: the audio is
    // taken from there, whatever folder its notice claims.
    const std::wstring target = TargetFileName(m_downloadFolder, path, RowText(row, 2));
    const std::string from = win::MapPath(m_downloadFolder + L"event_audio_temp.wav");
    const std::string to = win::MapPath(target);
    std::error_code ec;
    // Clears an earlier file of the same name. The rename below sets `ec` anew, so a target that
    // did not exist is no error and only the rename decides the status shown.
    std::filesystem::remove(to, ec);
    std::filesystem::rename(from, to, ec);
    SetRowStatus(row, ec ? GetLangText(L"SearchEvent_DownloadError") : target);
    // Cleared before the next download is requested, so a late timer in between finds nothing to
    // time out.
    m_downloadStart = 0;
    AskNextDownload();
}

void CSearchEvent::OnDownloadTimeout() {
    if (m_downloadStart.load() == 0) return;  // no download under way
    // Measured from the last progress and not from the start, so a long download that keeps
    // reporting is not cut off.
    const std::uint64_t quiet = NowMs() - m_lastProgress.load();
    if (quiet < kWatchdogMs) {
        // Progress came meanwhile: watch on until it stalls.
        StartWatchdog(static_cast<UINT>(kWatchdogMs - quiet));
        return;
    }
    // The error text needs a row that still exists, but the queue moves on even when the row is
    // gone.
    const int row = m_downloadRow.load();
    if (m_pList && row >= 0 && row < m_pList->GetCount()) SetRowStatus(row, GetLangText(L"SearchEvent_DownloadError"));
    m_downloadStart = 0;
    AskNextDownload();
}
