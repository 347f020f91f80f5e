// The small windows that host a fence grid inside a fence dialog (each
// placed in the dialog's layout through a CWndUI): RegionListCtrlManageWnd
// for the four grids of the fence management dialog (grid numbers 5001 to
// 5004) and RegionListCtrlAddWnd for the vehicle grid of the drawn-fence
// dialog (5005). The grid number selects the columns; the list inside has
// the grid number as its id and covers the window. Double clicks in grids
// 5001 and 5003 reach the owner as WM_USER+1 and WM_USER+2.
//
// Threads: the dialog's thread (the window's).
#pragma once

#include <memory>

#include "dui/UIlib.h"
#include "gridctrl/XListCtrl.h"

// Grid numbers.
constexpr int kGridVehicles = 5001;        // the by-vehicle page's vehicles
constexpr int kGridVehicleFences = 5002;   // the chosen vehicle's fences
constexpr int kGridFences = 5003;          // the by-fence page's fences
constexpr int kGridFenceVehicles = 5004;   // the chosen fence's vehicles
constexpr int kGridNewFenceVehicles = 5005;  // the vehicles of a new fence

class RegionListCtrlWnd : public dui::CWindowWnd {
public:
    RegionListCtrlWnd(HWND owner, int gridNumber) : m_nGrid(gridNumber), m_hOwner(owner) {}
    ~RegionListCtrlWnd() override;

    // The list; null when the window has none (a grid number it does not take).
    gridctrl::CXListCtrl* GetListCtrl() const { return m_pList.get(); }
    int GridNumber() const { return m_nGrid; }
    void SetGridNumber(int gridNumber) { m_nGrid = gridNumber; }
    void SetOwner(HWND owner) { m_hOwner = owner; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"RegionListCtrlWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The dialog deletes the object after its window is gone.
    void OnFinalMessage(HWND) override {}
    virtual bool TakesGrid(int gridNumber) const = 0;

private:
    void CreateList();

    int m_nGrid;
    std::unique_ptr<gridctrl::CXListCtrl> m_pList;
    HWND m_hOwner;
};

class RegionListCtrlManageWnd : public RegionListCtrlWnd {
public:
    RegionListCtrlManageWnd(HWND owner, int gridNumber) : RegionListCtrlWnd(owner, gridNumber) {}

protected:
    bool TakesGrid(int n) const override { return n >= kGridVehicles && n <= kGridFenceVehicles; }
};

class RegionListCtrlAddWnd : public RegionListCtrlWnd {
public:
    explicit RegionListCtrlAddWnd(HWND owner = nullptr) : RegionListCtrlWnd(owner, kGridNewFenceVehicles) {}

protected:
    bool TakesGrid(int n) const override { return n == kGridNewFenceVehicles; }
};

// The check-box images of the grid headers from "Skin\checkboxes.bmp" beside
// the program (16 x 16, magenta as mask); null when the file cannot be read.
std::shared_ptr<gridctrl::ImageList> LoadGridCheckboxImages();
