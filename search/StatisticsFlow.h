// CStatisticsFlow: the data-flow statistics page ("StatisticsFlow.xml"): a
// vehicle's mobile data per day of a month, asked over the main window's flow
// link (command 60015). The list shows the picked day; the whole month is
// exported to CSV, TXT or XLS and drawn as bars (CFlowWnd).
//
// Threads: the UI thread runs Notify, the search, the chart, the export and
// GetItemText; the flow link's receive thread runs FlowReplyCallback and
// OnFlowReply, which change the month map and the list rows under their
// locks and hand every control change to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "search/SearchWnd.h"

// One day of the month as the page keeps it; code-page-936 texts.
struct FlowRow {
    std::string dayValue;
    std::string date;  // "%04d-%02d-%02d" as the reply carries it
    std::string vehicle;
    std::string monthValue;
    std::string dayOfMonth;  // the date from index 8 on
};

class CStatisticsFlow : public CSearchWnd {
public:
    CStatisticsFlow(LPCTSTR skinFile, HWND mainWnd);
    ~CStatisticsFlow() override;

    void InitPage(IPageHost* owner) override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    // "itemclick" from the device tree, "click" on the page's buttons.
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);

    // The flow link's callback; `context` is the page.
    static void FlowReplyCallback(unsigned short sequence, std::string headerText, std::string date,
                                  std::string dayValue, std::string monthValue, void* context);
    void OnFlowReply(unsigned short sequence, const std::string& date, const std::string& dayValue,
                     const std::string& monthValue);

    void ExportRows();
    int ExportXls(const std::wstring& path);
    int ExportText(const std::wstring& path);

    // Fills the 72-byte query body for the month of the date; false when the
    // device id does not fit its field.
    static bool FillQueryBody(const std::string& deviceId, int year, int month, std::uint8_t* body);

    // State the tests read.
    std::map<std::string, FlowRow> MonthRows() const;
    std::vector<FlowRow> ListRows() const;
    // The sequence of the last query, -1 before the first.
    int LastSequence() const { return m_sequence.load(); }

private:
    void OnSearchClicked(dui::CTreeListUI* tree);
    void OnChartClicked();
    void Message(LPCTSTR textId) const;

    IPageHost* m_pOwner = nullptr;
    dui::CListUI* m_pList = nullptr;

    mutable std::mutex m_mapLock;
    std::map<std::string, FlowRow> m_month;
    mutable std::mutex m_listLock;
    std::vector<FlowRow> m_rows;

    // The link hands sequences on as 16-bit numbers: the page keeps its own
    // the same way, so that they keep matching past 65,535 queries.
    std::atomic<int> m_sequence{-1};
    std::atomic<bool> m_enablePosted{false};
    // Written by the search on the UI thread, read by the receive thread
    // under m_listLock.
    std::string m_deviceId, m_deviceName, m_date;
};
