// RegionManageDlg: the fence management dialog. By vehicle, the operator
// chooses a vehicle, ticks the fences it is to watch with their rules and
// saves; by fence, the operator chooses a fence, ticks the vehicles that are
// to watch it with their rules and saves, deletes ticked fences or shows one
// on the fence map. Every change goes to the server first and then to the
// devices; the outcome of each step is told in the fence notice window.
//
// The slow work runs on one-shot workers (SThreadManage), one per kind: the
// vehicle fills, the first load, the two refreshes, the two row choices, the
// two saves and the delete. All but the fills and the first load run only
// while they hold FenceBusyFlag.
//
// Threads: the dialog and its grids belong to the thread that opened it (the
// UI thread). A worker never touches a window: it hands each grid read or
// change, and the confirmation boxes, to the dialog's thread with OnDialog
// and waits for it; so the dialog's thread never waits for a worker. A new
// row choice or refresh while one of its kind runs asks the running one to
// give up and starts when it has ended (the worker posts its end); a second
// save or delete while its kind runs is refused with the busy notice. The
// dialog's lists and choice members are written only by the operation that
// holds the busy flag (the first load and the fills hold it too).
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "fences/EfRecords.h"
#include "fences/RegionDlgFrame.h"
#include "shell/SThread.h"

class CKvRegion;
class CQuillet;
class RegionManageDlg;
class RegionListCtrlManageWnd;
namespace gridctrl {
class CXListCtrl;
}

class RegionManageDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    explicit RegionManageDialogBuilderCallbackEx(RegionManageDlg* dlg) : m_pDlg(dlg) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    RegionManageDlg* m_pDlg;
};

// One run of one dialog operation. A guarded run takes FenceBusyFlag (test
// and set in one step) or only shows the busy notice.
// `ended` runs on the worker once its run is over and the running flag is
// cleared.
class SThreadManage : public SThread {
public:
    SThreadManage(std::function<void()> op, bool guarded, std::atomic<bool>* running, std::function<void()> ended)
        : m_op(std::move(op)), m_guarded(guarded), m_running(running), m_ended(std::move(ended)) {}
    ~SThreadManage() override { Stop(60000); }

protected:
    void Run() override;

private:
    std::function<void()> m_op;
    bool m_guarded;
    std::atomic<bool>* m_running;
    std::function<void()> m_ended;
};

// One grid row as an operation reads it (wide texts; a check-box cell holds "1" or "0").
struct EfGridRow {
    bool ticked = false;
    std::vector<std::wstring> cells;
};

class RegionManageDlg : public CRegionDlgFrame {
public:
    // The grid windows' names and numbers.
    enum Grid { kCarCar, kCarEf, kEfEf, kEfCar, kGrids };

    explicit RegionManageDlg(CKvRegion* page);
    ~RegionManageDlg() override;

    void HideWindow();
    // Shows the dialog centred and dispatches messages until it is hidden
    // again (closing only hides it, so the page reopens it as it was).
    void RunUntilHidden();
    gridctrl::CXListCtrl* GetGrid(Grid grid) const;
    void SetGridWnd(Grid grid, RegionListCtrlManageWnd* wnd) { m_grids[grid] = wnd; }
    bool ListsReady() const { return m_listsReady; }
    bool IsLoading() const { return m_loadRunning; }
    // True while any operation's worker runs or waits to start (the dialog's thread).
    bool IsWorking() const;

    // The operations, each the body of one worker.
    void FillCarList();
    void FillFenceCarGrid();
    void LoadAllFences();
    void RefreshCarPageFences();
    void RefreshFenceList();
    void LoadCarFences(int row);
    void LoadFenceCars(int row);
    void SaveCarFences();
    void SaveFenceCars();
    void DeleteFences();
    void ShowFenceOnMap();

    // What the operations keep (read by tests once the workers have ended).
    const std::list<ef_info_t>& CarPageFences() const { return m_carPageFences; }
    const std::list<ef_info_t>& FencePageFences() const { return m_fencePageFences; }
    const std::list<ef_info_t>& CarBoundFences() const { return m_carBoundFences; }
    const std::list<efcar_info_t>& FenceBoundCars() const { return m_fenceBoundCars; }
    const std::string& SelectedCarId() const { return m_selectedCarId; }
    const std::string& SelectedFenceId() const { return m_selectedFenceId; }

protected:
    dui::CDuiString GetSkinFile() override { return L"RegionManage.xml"; }
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override { return m_factory.CreateControl(pstrClass); }
    void Notify(dui::TNotifyUI& msg) override;

private:
    enum Worker { kFill, kLoad, kCarChoice, kCarRefresh, kCarSave, kFenceChoice, kFenceRefresh, kFenceSave,
                  kFenceDelete, kWorkers };

    void BindControls();
    void InitTexts();
    struct Request {
        std::function<void()> op;
        bool guarded = false;
    };
    // Starts the operation, or queues it behind the running one of its kind.
    void Start(Worker kind, std::function<void()> op, bool guarded);
    void Launch(Worker kind, Request request);
    // A worker's run has ended (its posted message): the request queued meanwhile starts.
    void OnWorkerEnded(Worker kind);
    // Whether a newer request of the kind waits: the running one gives up.
    bool Superseded(Worker kind) const { return m_superseded[kind]; }
    void OnCarRowChosen();
    void OnFenceRowChosen();
    void WaitWorkers();
    // Runs `step` on the dialog's thread and waits for it.
    void OnDialog(const std::function<void()>& step);
    UINT AskOnDialog(const wchar_t* captionId, const wchar_t* textId);
    // Rows of a fence list in a fence grid (the dialog's thread).
    void FillFenceRows(Grid grid, const std::list<ef_info_t>& efs);
    // Hands the device list's names to `addRows` on the dialog's thread, a chunk at a time.
    void FillVehicleRows(const std::function<void(const std::vector<std::wstring>&)>& addRows);
    void RefreshFences(Grid grid, std::list<ef_info_t>& efs);
    void AddFenceRow(gridctrl::CXListCtrl* grid, Grid kind, const ef_info_t& ef);
    void ShowAlarmType(gridctrl::CXListCtrl* grid, int row, int column, const int (&attach)[8]);
    int FenceShapeOfText(const std::wstring& typeText) const;
    // Every row of a grid, read on the dialog's thread; `stopColumn` is the stop-alarm check box.
    std::vector<EfGridRow> ReadRows(Grid grid, int stopColumn);
    // The fence save's steps after the checks.
    bool BindFenceCars(CQuillet* service, const std::list<efcar_info_t>& add, const std::list<efcar_info_t>& modify,
                       const std::list<efcar_info_t>& remove, const ef_info_t& fence);

    CKvRegion* m_pPage;
    RegionManageDialogBuilderCallbackEx m_factory;
    RegionListCtrlManageWnd* m_grids[kGrids] = {};
    std::vector<std::wstring> m_alarmTypes;
    dui::CControlUI* m_buttons[8] = {};

    std::string m_selectedCarName, m_selectedCarId, m_selectedFenceId;
    int m_selectedFenceShape = 0;
    int m_selectedFenceRow = -1;
    std::list<ef_info_t> m_carPageFences, m_fencePageFences, m_carBoundFences;
    std::list<efcar_info_t> m_fenceBoundCars;

    std::atomic<bool> m_listsReady{false};
    std::atomic<bool> m_fillStop{false};
    std::atomic<bool> m_loadRunning{false};
    bool m_loadStarted = false;
    bool m_closed = false;
    std::atomic<bool> m_running[kWorkers] = {};
    std::atomic<bool> m_superseded[kWorkers] = {};
    Request m_queued[kWorkers];  // the dialog's thread only
    SThreadManage* m_workers[kWorkers] = {};
};
