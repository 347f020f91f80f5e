// CSearchEvent: the event search page ("SearchEvent.xml"): the events the
// recorders of the ticked vehicles noted (four types) in a time span, asked
// of each device through the device control; paged by 1000 rows and
// exported; the audio around each ticked event (15 s) is downloaded into
// the record folder, one after another, with progress, a segment counter,
// a status per row and a watchdog that moves on from a stalled download.
//
// Threads: the UI thread runs Notify, the list rows, the download notices
// and the watchdog; the search worker (CSearchEventThread) runs the search
// and the export, the download worker (CDownloadEventThread) takes the
// queued downloads and starts them. PageLock guards the rows, the list's
// rows and the download queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "search/SearchWnd.h"
#include "shell/KvThread.h"

class CDravlink;
class CSearchEvent;
namespace win {
class Clock;
}

class CSearchEventThread : public CKvThread {
public:
    ~CSearchEventThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CDownloadEventThread : public CKvThread {
public:
    ~CDownloadEventThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

struct EventRow {
    std::wstring deviceId;
    std::uint8_t type = 0;
    std::int32_t time = 0;  // seconds since 1970, UTC
};

struct DownloadRequest {
    std::wstring deviceId;
    std::wstring timeText;
    std::wstring typeText;
    int row = 0;
};

class CSearchEvent : public CSearchWnd {
public:
    // Main-window timer of the download watchdog, and how long a download
    // may go without a notice.
    static constexpr UINT_PTR kWatchdogTimer = 2025;
    static constexpr UINT kWatchdogMs = 10000;

    CSearchEvent(LPCTSTR skinFile, HWND mainWnd, CDravlink* control);
    ~CSearchEvent() override;
    // Ends and joins the page's workers (the main window's exit, UI thread).
    void StopWorker();

    void InitPage(IPageHost* owner) override;
    void ShowSelectedDevices() override;
    void Notify(dui::TNotifyUI& msg);

    // Download notices (UI thread).
    void SetDownloadProgress(const std::wstring& text, int received, int total, int segment, int segments);
    void OnEventFileDownloaded(int error, const std::wstring& text, const std::wstring& path);
    // Timer 2025: moves on when no notice came for kWatchdogMs, else watches on.
    void OnDownloadTimeout();

    // Workers.
    void RunJob();
    void DoSearch();
    void DoExport();
    void StartNextDownload();
    // Writers of the export, from a copy of the rows (the page lock is free meanwhile).
    int WriteLogExcelFile(const std::wstring& path, const std::vector<EventRow>& rows);
    int WriteLogCsvFile(const std::wstring& path, const std::vector<EventRow>& rows);

    // Texts of a row (also the export's).
    static std::wstring TypeText(int type);
    static std::wstring ListTimeText(std::int32_t t);
    // The file the audio of a finished download is kept as: the download's
    // folder, the control's file name without its extension, "_", the type
    // text, ".wav"; every part from outside made safe.
    static std::wstring TargetFileName(const std::wstring& folder, const std::wstring& reportedPath,
                                       const std::wstring& typeText);

    std::mutex PageLock;
    std::vector<EventRow> ResultRows;
    std::vector<EventRow> PageRows;
    std::list<DownloadRequest> DownloadQueue;
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_currentPage; }
    // Row texts as the list shows them (UI thread): sub-item 1..6.
    std::wstring RowText(int row, int subItem) const;
    int RowProgress(int row) const;
    void TickRow(int row, bool ticked);
    dui::CListUI* List() const { return m_pList; }
    // The clock of the download stamps (tests); null: the program's.
    void SetClock(win::Clock* clock) { m_clock = clock; }

private:
    void OnSearchClicked();
    void OnExportClicked();
    void OnDownloadClicked();
    void ShowPage(int page);
    void BuildPageRows();
    void Message(LPCTSTR textId);
    void SetRowStatus(int row, const std::wstring& text);
    dui::CControlUI* SubItem(int row, int subItem) const;
    void AskNextDownload() {
        m_downloadRequest = 1;
        m_downloadThread.Wake();
    }
    // The first selected channel option, 0 when none is (UI thread).
    int SelectedChannel() const;
    void StartWatchdog(UINT ms);
    std::uint64_t NowMs() const;

    CSearchEventThread m_searchThread;
    CDownloadEventThread m_downloadThread;
    CDravlink* m_pControl;
    win::Clock* m_clock = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_downloadRequest{0};
    // Clock milliseconds of the download's start and of its last notice.
    std::atomic<std::uint64_t> m_downloadStart{0};
    std::atomic<std::uint64_t> m_lastProgress{0};
    std::atomic<int> m_downloadRow{-1};
    // The channel options' choice, kept by the UI thread for the download worker.
    std::atomic<int> m_downloadChannel{0};
    std::wstring m_downloadFolder;  // of the current download (UI thread)
    IPageHost* m_pOwner = nullptr;
    dui::CListUI* m_pList = nullptr;
    std::int32_t m_queryStart = 0, m_queryEnd = 0;
    int m_queryType = 0;
    SelectedVehicleMap m_querySelection;
    std::atomic<int> m_pageCount{0};
    std::atomic<int> m_currentPage{0};
};
