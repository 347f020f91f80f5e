// CPreviewAlarm: one of the live page's eight alarm panels: its skin with
// its list, the rows posted for it, and the clear action. What each panel
// shows and how it follows alarms comes with the alarm panels.
//
// Threads: UI thread, except the inserts (under the panel's lock).
#pragma once

#include <mutex>
#include <string>

#include "dui/UIlib.h"

class CMainFrmDlg;

class CPreviewAlarm {
public:
    CPreviewAlarm(LPCTSTR skinFile, HWND owner, dui::CPaintManagerUI* pm);
    virtual ~CPreviewAlarm();
    CPreviewAlarm(const CPreviewAlarm&) = delete;
    CPreviewAlarm& operator=(const CPreviewAlarm&) = delete;

    // Builds the skin; false when it cannot be built. The tab layout that
    // takes GetRoot() owns it.
    bool Create();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // Frees a root that no container took.
    void DropRoot();
    dui::CListUI* GetList() const { return m_pList; }
    // Column headers from the language file.
    virtual void InitHeader();
    void SetMainWindow(CMainFrmDlg* pMainFrm) { m_pMainFrm = pMainFrm; }

    // Adds a posted list element; the list owns it.
    void InsertElement(dui::CControlUI* element);
    // The most rows a panel of three texts holds; one more empties it.
    static constexpr int kMaxRows = 500;
    // Adds a row of three texts (vehicle, time, alarm text).
    void AppendRow(const std::wstring& name, const std::wstring& time, const std::wstring& text);
    void Clear();
    int GetRowCount() const;
    std::recursive_mutex& Lock() { return m_lock; }

protected:
    std::wstring m_skinFile;
    HWND m_hOwner;
    dui::CPaintManagerUI* m_pPM;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CListUI* m_pList = nullptr;
    CMainFrmDlg* m_pMainFrm = nullptr;
    mutable std::recursive_mutex m_lock;
};
