// CSearchGPS: the GPS search page ("SearchGPS.xml"): every GPS point of the
// ticked vehicles in a time span, as rows of local time, decimal position
// with hemisphere, compass direction, speed and mileage in the unit of the
// client settings, and an address looked up when the list shows the row.
// Pages of 1000 rows; the time column sorts the rows shown; the speed header
// opens the speed filter (CSearchFilter); the export (SearchGPSExport.cpp)
// gives every exported row an address first and can be stopped.
//
// Threads: UI thread for Notify, paging, sorting, GetItemText, the address
// answers and the insertion of posted rows; the worker (CSearchGPSThread)
// runs DoSearch and DoExport. PageLock guards the four row stores, the
// geocoding counters and the list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "search/GpsRows.h"
#include "search/SearchWnd.h"
#include "shell/KvThread.h"
#include "web/Requesters.h"

class CSearchGPSThread : public CKvThread {
public:
    ~CSearchGPSThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CSearchGPS : public CSearchWnd {
public:
    // The page's kind in the registry of geocoding requesters.
    static constexpr int kGeoRequesterKind = kvweb::kGeoSearchGps;

    CSearchGPS(LPCTSTR skinFile, HWND mainWnd);
    ~CSearchGPS() override;
    // Ends the running search or export and joins the worker (also at the
    // program's close, before what it uses goes).
    void StopWorker();

    void InitPage(IPageHost* owner) override;
    void ShowSelectedDevices() override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    void Notify(dui::TNotifyUI& msg);
    void InsertRow(dui::CControlUI* element);

    // Worker.
    void RunJob();
    void DoSearch();
    void DoExport();
    int WriteLogExcelFile(const std::wstring& path);
    int WriteLogCsvFile(const std::wstring& path);

    // Geocoding answers and requests (UI thread).
    void SetDevicePosInfo(int row, std::uint64_t entry, const std::wstring& address);
    void SetDevicePosInfoByLine(int key, std::uint64_t entry, const std::wstring& address);
    void RequestRowPosition(int key);
    std::uint64_t GeoIdentity() const { return m_geoId; }

    // The stores (under PageLock).
    std::mutex PageLock;
    GpsRowsByVehicle RowsByVehicle;
    std::vector<GpsSearchRow> ResultRows;
    std::vector<GpsSearchRow> PageRows;
    std::map<std::int32_t, GpsSearchRow> ExportRows;
    std::int32_t m_GPSCount = 0;
    std::int32_t m_WriteGPSTol = 0;
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_currentPage; }

    // Flags the filter dialogs set.
    std::atomic<bool> m_rowsChanged{false};
    std::atomic<bool> m_exportCancelled{false};

private:
    friend class CSearchFilterDlg;
    void OnSearchClicked();
    void OnExportClicked();
    void OnSpeedFilter();
    void ShowPage(int page);
    void SortByTime();
    // Empties the list and posts an element for every shown row.
    void RepostShownRows();
    void Message(LPCTSTR textId, int buttons = 0);
    void CountAnswer(std::uint64_t entry);
    void SignalExport();
    void ResetExportEvent();
    void WaitExportEvent();
    bool ExportStopped() const { return m_stop.load() || m_closingExport.load(); }
    // Geocodes the export rows; false when stopped.
    void GeocodeExportRows();
    std::vector<std::wstring> ExportHeader() const;
    std::vector<std::wstring> ExportCells(std::int32_t key);
    void SetProgress(int percent);

    CSearchGPSThread m_thread;
    std::atomic<int> m_request{0};
    std::atomic<int> m_mode{0};  // 1 search, 0 export
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closingSearch{false};
    std::atomic<bool> m_closingExport{false};
    IPageHost* m_pMainFrm = nullptr;
    dui::CListUI* m_pList = nullptr;
    std::atomic<int> m_pageCount{0};
    std::atomic<int> m_currentPage{0};
    bool m_sortAscending = true;
    DirectionTexts m_directions;
    std::uint64_t m_geoId = 0;
    // The query as the search button read it.
    std::string m_queryStart, m_queryEnd;
    SelectedVehicleMap m_querySelection;
    // The export event (manual reset).
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_eventSet = true;
};

// The local settings the page follows, read from the main window: miles,
// and whether positions are corrected.
bool GpsPageSettings(IPageHost* pMainFrm, bool& miles, bool& correct);
