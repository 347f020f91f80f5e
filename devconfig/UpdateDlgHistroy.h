// CUpdateDlgHistroy: the update log tab of the batch update window
// ("UpdateDlgHistroy.xml"): the platform's firmware-update log, read on
// request from the data service into a virtual list (device, local time,
// file, state), and its export to an .xls workbook with the sheet
// "UpdateLog".
//
// Threads: UI thread (the query blocks it while the service answers); the
// page's lock guards the rows between the query and the text callback.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "quillet/QuilletTypes.h"

class CKvDvrUpdateDlg;

class CUpdateDlgHistroy : public dui::IListCallbackUI {
public:
    CUpdateDlgHistroy(CKvDvrUpdateDlg* window, std::wstring skinFile, dui::CPaintManagerUI* pm);
    virtual ~CUpdateDlgHistroy();

    bool CreatePage();
    void InitPage();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    void QueryLog();
    void ExportLog();
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    size_t RowCount();

    // "%d-%d-%d %d:%d:%d" in UTC as the same form in local time; the text
    // unchanged when it does not hold six numbers.
    static std::wstring LocalTimeText(const std::string& utcText);

private:
    // The text of one cell: column 3 is the state text of the list (`forList`)
    // or of the export (any state but 1 and 2 empty there).
    std::wstring CellText(const update_log& row, int column, bool forList) const;

    CKvDvrUpdateDlg* m_pWindow;
    std::wstring m_skinFile;
    dui::CPaintManagerUI* m_pm;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CListUI* m_pList = nullptr;
    std::mutex m_lock;
    std::vector<update_log> m_rows;  // guarded by m_lock
    std::wstring m_text;             // the last cell text handed to the list
};
