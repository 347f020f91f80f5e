// CPreviewAlarm: one of the live page's eight alarm panels: a skin holding a
// virtual list. The panel keeps its rows; the list holds one small element
// per row and asks the panel for each cell's text. A new row's element is
// created under the panel's lock and posted to the main window, whose UI
// thread inserts it (CPreviewAlarm::InsertElement), so the list never holds
// an element whose row is missing.
//
// The six panels of three texts (vehicle, time, alarm text) keep the newest
// row first and start again empty when they would hold more than 500 rows.
// The GPS and track panels are in PreviewAlarmGPS.h.
//
// Threads: UI thread; every operation that touches the rows or the list
// holds the panel's lock (the GPS panel's map feed asks from its worker).
#pragma once

#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "dui/UIlib.h"

class CMainFrmDlg;

// One row of a three-column panel.
struct AlarmRow {
    std::wstring vehicleName;
    std::wstring timeText;
    std::wstring alarmText;
};

class CPreviewAlarm : public dui::IListCallbackUI {
public:
    // A header item of the skin and the language key of its text.
    struct HeaderItem {
        const wchar_t* name;
        const wchar_t* key;
    };

    CPreviewAlarm(LPCTSTR skinFile, HWND owner, const wchar_t* listName, std::vector<HeaderItem> headerItems);
    ~CPreviewAlarm() override;
    CPreviewAlarm(const CPreviewAlarm&) = delete;
    CPreviewAlarm& operator=(const CPreviewAlarm&) = delete;

    // Builds the skin; false when it cannot be built. The tab layout that
    // takes GetRoot() owns it.
    bool Create();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // Frees a root that no container took.
    void DropRoot();
    // Finds the list, sets the header texts and the scroll bars; without
    // the list the panel ignores rows.
    virtual void InitHeader();
    virtual void SetListScrollBarImages(dui::CListUI* list);
    dui::CListUI* GetList() const { return m_pList; }
    // Makes the panel its list's text callback; the GPS and track panels
    // also keep the main window for their address requests.
    virtual void SetMainWindow(CMainFrmDlg* pMainFrm);

    // The handler of the panel's add-row message: the list owns `element`.
    virtual void InsertElement(dui::CControlUI* element) = 0;
    // Empties the list and the rows.
    virtual void Clear() = 0;
    virtual int GetRowCount() const = 0;
    std::recursive_mutex& Lock() const { return m_lock; }

    // The list's text callback: the text of a cell, valid until the next call.
    LPCTSTR GetItemText(dui::CControlUI* pElement, int iItem, int iSubItem) override;

    // The most rows a panel of three texts or the track panel holds.
    static constexpr int kMaxRows = 500;

protected:
    // The text of a cell, or null when the row does not exist; lock held.
    virtual const std::wstring* CellText(int row, int column) = 0;
    // Drops every row (the list is emptied apart); lock held.
    virtual void ClearRows() = 0;

    // Creates a row's element and posts it with `message`; false (nothing
    // posted) when the owner window cannot take it. Lock held.
    dui::CListTextElementUI* PostElement(UINT message, int tag);
    // Sets up a new element before it is posted.
    virtual void PrepareElement(dui::CListTextElementUI*) {}
    // Adds a posted element, unless it was posted before the list was last
    // emptied; answers whether the list took it. Lock held.
    bool TakeElement(dui::CControlUI* element);
    // Empties the list; elements still on their way are dropped when they
    // arrive. Lock held.
    void EmptyList();
    // Adds a posted element; a panel that then holds more than kMaxRows
    // rows starts again empty (no partial trimming).
    void InsertElementLimited(dui::CControlUI* element);

    std::wstring m_skinFile;
    HWND m_hOwner;
    const wchar_t* m_listName;
    std::vector<HeaderItem> m_headerItems;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CListUI* m_pList = nullptr;
    mutable std::recursive_mutex m_lock;
    std::wstring m_textBuffer;

private:
    // Elements posted and not yet handled, and how many of them belong to
    // rows that were dropped meanwhile.
    int m_inFlight = 0;
    int m_stale = 0;
};

// A panel of three texts per row, newest first.
class CPreviewAlarmRows : public CPreviewAlarm {
public:
    CPreviewAlarmRows(LPCTSTR skinFile, HWND owner, UINT addRowMessage, const wchar_t* listName,
                      std::vector<HeaderItem> headerItems)
        : CPreviewAlarm(skinFile, owner, listName, std::move(headerItems)), m_message(addRowMessage) {}

    // Puts the row first and posts its element; dropped without a list.
    void AddRow(const AlarmRow& row);
    void InsertElement(dui::CControlUI* element) override;
    void Clear() override;
    int GetRowCount() const override;
    // The row at `index` (0 newest); empty when out of range.
    AlarmRow GetRow(int index) const;

protected:
    const std::wstring* CellText(int row, int column) override;
    void ClearRows() override { m_rows.clear(); }

private:
    UINT m_message;
    std::vector<AlarmRow> m_rows;  // the front is the newest row: kept reversed
};

// The six panels of three texts.
class CPreviewAlarmExigence : public CPreviewAlarmRows {
public:
    explicit CPreviewAlarmExigence(HWND owner);
};
class CPreviewAlarmTyre : public CPreviewAlarmRows {
public:
    explicit CPreviewAlarmTyre(HWND owner);
};
class CPreviewAlarmOverspeed : public CPreviewAlarmRows {
public:
    explicit CPreviewAlarmOverspeed(HWND owner);
};
class CPreviewAlarmOnOffLine : public CPreviewAlarmRows {
public:
    explicit CPreviewAlarmOnOffLine(HWND owner);
};
class CPreviewAlarmOther : public CPreviewAlarmRows {
public:
    explicit CPreviewAlarmOther(HWND owner);
};
class CPreviewAlarmHdd : public CPreviewAlarmRows {
public:
    explicit CPreviewAlarmHdd(HWND owner);
};
