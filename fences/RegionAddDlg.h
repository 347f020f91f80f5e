// RegionAddDlg: the drawn-fence dialog. The fence page opens it modally when
// the map reports a finished drawing; the operator names the fence, ticks
// the vehicles that are to watch it and sets each one's rule in the vehicle
// grid. "Add" stores the fence on the server, binds the ticked vehicles to
// it there, sends the fence to each bound vehicle's device and reports every
// step in the fence notice window.
//
// Two one-shot workers do the slow work: SThreadShowCarByAdd fills the grid
// from the device list (handing the names to the dialog's thread, which
// makes the rows), SThreadEfAddCar runs the add on a request that the
// dialog's thread copied from the grid when "Add" was clicked.
//
// Threads: the dialog and its windows belong to the thread that opened it;
// the workers never touch a window. The running flags are set by the
// dialog's thread when it starts a worker and cleared by the worker; the
// fill stop request is raised by the dialog's thread. The dialog's waits
// dispatch messages, so a worker's sent message is never blocked.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "fences/EfRecords.h"
#include "fences/RegionDlgFrame.h"
#include "shell/SThread.h"

class CKvRegion;
class CQuillet;
class RegionAddDlg;
class RegionListCtrlAddWnd;
namespace gridctrl {
class CXListCtrl;
}

class RegionAddDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    explicit RegionAddDialogBuilderCallbackEx(RegionAddDlg* dlg) : m_pDlg(dlg) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    RegionAddDlg* m_pDlg;
};

class SThreadShowCarByAdd : public SThread {
public:
    explicit SThreadShowCarByAdd(RegionAddDlg* dlg) : m_pDlg(dlg) {}
    ~SThreadShowCarByAdd() override { Stop(2000); }

protected:
    void Run() override;

private:
    RegionAddDlg* m_pDlg;
};

// One ticked or unticked grid row as the add works on it (wide texts).
struct EfAddRow {
    bool ticked = false;
    std::wstring cells[10];  // cell 8 holds "1" when the stop alarm is ticked
};

// What "Add" hands the add worker.
struct EfAddRequest {
    std::wstring name;
    std::string points;  // code page 936
    int shape = 0;
    std::vector<EfAddRow> rows;
};

class SThreadEfAddCar : public SThread {
public:
    SThreadEfAddCar(RegionAddDlg* dlg, EfAddRequest request) : m_pDlg(dlg), m_request(std::move(request)) {}
    ~SThreadEfAddCar() override { Stop(2000); }

protected:
    void Run() override;

private:
    RegionAddDlg* m_pDlg;
    EfAddRequest m_request;
};

class RegionAddDlg : public CRegionDlgFrame {
public:
    explicit RegionAddDlg(HINSTANCE instance);
    ~RegionAddDlg() override;

    void SetPage(CKvRegion* page) { m_pPage = page; }
    void SetPoints(const char* points) { m_points = points ? points : ""; }
    const std::string& Points() const { return m_points; }
    void CloseDlg();

    RegionListCtrlAddWnd* GetGridWnd() const { return m_pGridWnd; }
    gridctrl::CXListCtrl* GetGrid() const;
    bool IsFilling() const { return m_fillRunning; }
    bool IsAdding() const { return m_addRunning; }

    // The workers' bodies.
    void FillVehicles();
    void AddFence(const EfAddRequest& request);

    // The control factory makes the grid window here.
    void SetGridWnd(RegionListCtrlAddWnd* wnd) { m_pGridWnd = wnd; }
    const std::vector<std::wstring>& AlarmTypes() const { return m_alarmTypes; }

protected:
    dui::CDuiString GetSkinFile() override { return L"RegionAdd.xml"; }
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override { return m_factory.CreateControl(pstrClass); }
    void Notify(dui::TNotifyUI& msg) override;

private:
    void BindControls();
    void InitTexts();
    void StartAdd();
    void WaitWorkers();
    // The dialog's thread: the buttons off and the rows gone (begin), or back on (end).
    void OnFillState(bool begin);
    void AddRows(const std::vector<std::wstring>& names);
    EfAddRequest CopyRequest() const;
    // Adds a fence's vehicles on the server and their devices once the fence is stored.
    void BindVehicles(const EfAddRequest& request, CQuillet* service, ef_info_t ef, const std::string& newId);

    HINSTANCE m_hInstance;
    CKvRegion* m_pPage = nullptr;
    std::string m_points;
    RegionAddDialogBuilderCallbackEx m_factory;
    RegionListCtrlAddWnd* m_pGridWnd = nullptr;
    dui::CControlUI* m_pName = nullptr;
    dui::CControlUI* m_pAdd = nullptr;
    dui::CControlUI* m_pExit = nullptr;
    std::vector<std::wstring> m_alarmTypes;
    bool m_closed = false;
    std::atomic<bool> m_fillStop{false};
    std::atomic<bool> m_fillRunning{false};
    std::atomic<bool> m_addRunning{false};
    SThreadShowCarByAdd* m_pFillWorker = nullptr;
    SThreadEfAddCar* m_pAddWorker = nullptr;
};
