// CStatisticsMileage: the mileage statistics page ("StatisticsMileage.xml"):
// the distance one vehicle covered on a day or in a calendar month, from the
// data service; listed in kilometres or miles, exported to CSV, TXT or XLS
// and, for a month, drawn as bars (CMileageWnd).
//
// Threads: the UI thread runs Notify, GetItemText, the insertion of posted
// rows and every control change; the page's worker (CStatisticsMileageThread)
// runs the query and the file writing and hands its control changes to the
// UI thread. PageLock guards ListRows, ChartRows and the list's elements.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"
#include "search/SearchWnd.h"
#include "shell/KvThread.h"

class CStatisticsMileage;

class CStatisticsMileageThread : public CKvThread {
public:
    ~CStatisticsMileageThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CStatisticsMileage : public CSearchWnd {
public:
    enum Job { kJobExport = 0, kJobQuery = 1 };
    enum Period { kDay = 0, kMonth = 1 };

    CStatisticsMileage(LPCTSTR skinFile, HWND mainWnd);
    ~CStatisticsMileage() override;

    void InitPage(IPageHost* owner) override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    // "itemclick" from the device tree, "click" on the page's buttons.
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    // A posted list element (WM_MILEAGE_ROW); the list owns it.
    void InsertRow(dui::CControlUI* element);

    // Worker side.
    void RunJob();
    void QueryMileage();
    void ExportRows();
    int ExportXls(const std::wstring& path);
    int ExportText(const std::wstring& path);

    // The query's start and end texts of a day or of the date's month.
    static void QueryTimes(int year, int month, int day, int period, std::string& start, std::string& end);
    // A distance text of the service (kilometres) as the list shows it, with
    // its unit, and as the chart takes it, the number alone.
    static void FormatDistance(const std::string& km, bool miles, std::string& withUnit, std::string& number);
    // The top of the chart's distance axis for its rows.
    static int ChartDistanceMax(const std::vector<StatisticsData_t>& rows);
    // The machine's standard time-zone offset in whole hours, east positive.
    static int TimeZoneHours();

    std::mutex PageLock;
    std::vector<StatisticsData_t> ListRows;
    std::vector<StatisticsData_t> ChartRows;
    int LastPeriod() const { return m_lastPeriod.load(); }

private:
    void SelectVehicle(dui::TreeListNode* node);
    void OnVehicleClicked(dui::TreeListNode* node);
    void OnSearchClicked(dui::CTreeListUI* tree);
    void OnExportClicked();
    void OnChartClicked();
    int CurrentPeriod() const;
    void Message(LPCTSTR textId, int buttons = 0) const;

    CStatisticsMileageThread m_thread;
    std::atomic<int> m_job{kJobExport};
    std::atomic<int> m_request{0};
    IPageHost* m_pOwner = nullptr;
    dui::CListUI* m_pList = nullptr;
    std::wstring m_deviceId, m_deviceName;
    // The query as the search click read it (the worker reads no control).
    int m_year = 0, m_month = 0, m_day = 0;
    std::string m_queryId, m_queryName;
    std::wstring m_exportPath;
    std::atomic<int> m_lastPeriod{kDay};
};
