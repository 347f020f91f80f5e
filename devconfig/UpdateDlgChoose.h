// CUpdateDlgChoose: the task list of the batch update window
// ("UpdateDlgChoose.xml"): the update tasks that the platform's data service
// lists for the program's devices, with each device's transfer and upgrade
// state as the hidden control instance reports it; deleting ticked tasks;
// and the work-parameter window that makes new tasks.
//
// CMyOcxCtrl owns the hidden, second instance of the device control, which
// attaches to the program's login and reports the upload (events 32, 34),
// the devices' update states (33) and their online changes (3).
//
// A task's device list is one text of items joined by ","; an item that
// holds a "," itself would split into other devices, so it is never sent.
//
// Threads: UI thread, except LoadTasks and DeleteTasks, which the window's
// worker calls; they reach the list only through work posted to the UI
// thread. m_lock guards the rows between the UI thread's handlers.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "control/Dravlink.h"
#include "dui/UIlib.h"

class CKvDvrUpdateDlg;
class CKvDvrUpdateWorkParam;
class CUpdateDlgChoose;

// One task row as the worker hands it to the UI thread.
struct UpdateTaskRow {
    std::wstring deviceId, deviceName, model, version, file, fileModel, fileVersion, fileLength;
    std::wstring typeText, stateText;
    int rowNumber = 0;
};

class CMyOcxCtrl : public dravlink::EventSink {
public:
    explicit CMyOcxCtrl(CUpdateDlgChoose* page);
    ~CMyOcxCtrl() override;
    // Attaches the hidden instance to the login and sets its events' host.
    void OnCreate(dravlink::Executor* executor);
    CDravlink& GetControl() { return m_ctrl; }
    int OnControlEvent(int eventId, const dravlink::Args& args) override;

private:
    CUpdateDlgChoose* m_pPage;
    CDravlink m_ctrl;
};

class CUpdateDlgChoose {
public:
    CUpdateDlgChoose(CKvDvrUpdateDlg* window, std::wstring skinFile);
    ~CUpdateDlgChoose();
    CUpdateDlgChoose(const CUpdateDlgChoose&) = delete;
    CUpdateDlgChoose& operator=(const CUpdateDlgChoose&) = delete;

    bool CreatePage(dui::CPaintManagerUI* pm);
    void InitPage();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    CKvDvrUpdateWorkParam* GetWorkParam() const { return m_pWorkParam; }
    CMyOcxCtrl* GetOcx() const { return m_pOcx; }

    // Worker: reads the tasks from the data service and hands the rows over.
    void LoadTasks();
    // UI thread: takes the ticked rows as the next delete run; false with none.
    bool CollectTicked();
    // Worker: deletes the collected tasks, one call per update file.
    void DeleteTasks();

    // UI thread: the list's row handlers.
    void AddTaskRow(const UpdateTaskRow& row);
    void RemoveTaskRow(dui::CControlUI* row);
    void ClearTaskRows();
    // Header check box clicked: every row takes the box's coming state.
    void CheckAllRows(bool checked);
    int RowCount();

    // Events of the hidden instance (UI thread).
    void OnDeviceInfo(const std::wstring& text);
    void OnUploadProgress(long percent);
    void OnUpgradeState(const std::wstring& deviceName, short stage, long value);
    void OnUploadError(short code);

    // The text the state cell shows for an update-state event; empty when
    // the event changes nothing.
    static std::wstring UpgradeStateText(short stage, long value);
    // Items joined by ",", leaving out (into `refused`) those that hold one.
    static std::wstring JoinTaskList(const std::vector<std::wstring>& items, std::vector<std::wstring>* refused);

    // The texts of a row's cells 1 to 9, for tests.
    std::vector<std::wstring> RowTexts(int row);

private:
    struct RowRef {
        dui::CControlUI* element = nullptr;
        dui::COptionUI* check = nullptr;
        std::wstring deviceName, file;
        dui::CControlUI* info = nullptr;  // cell 8: the state of the running update
    };
    struct DeleteGroup {
        std::vector<std::wstring> names;
        std::vector<dui::CControlUI*> rows;
    };
    dui::CControlUI* Find(const wchar_t* name) const;
    void ShowBox(const wchar_t* textId, const wchar_t* captionId, bool overWindow);

    CKvDvrUpdateDlg* m_pWindow;
    std::wstring m_skinFile;
    dui::CPaintManagerUI* m_pm = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CListUI* m_pList = nullptr;
    std::mutex m_lock;
    std::vector<RowRef> m_rows;                           // guarded by m_lock
    std::map<std::wstring, DeleteGroup> m_deleteGroups;   // by update file; guarded by m_lock
    int m_nextRow = 0;
    CMyOcxCtrl* m_pOcx = nullptr;
    CKvDvrUpdateWorkParam* m_pWorkParam = nullptr;
};
