/*
 * Hosts one grid list inside a child window and picks its columns from the grid number. WM_CREATE
 * builds the list, WM_SIZE stretches it over the client area, and WM_DESTROY drops it. The
 * subclass decides through TakesGrid whether a list is made at all, so code that uses the list has
 * to allow for null.
 */
#include "fences/RegionListCtrlWnd.h"

#include <utility>
#include <vector>

#include "fences/RegionMessages.h"
#include "shell/SystemDep.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

struct ColumnSpec {
    const wchar_t* heading;
    int width;
};

// The position in each table is the column index that the fence dialog uses to read and write
// cells, so a column cannot be moved or inserted here alone. An unknown grid number gives no
// columns.
std::vector<ColumnSpec> ColumnsOf(int grid) {
    switch (grid) {
    case kGridVehicles: return {{L"Region_Dev", 500}};
    case kGridVehicleFences:
        return {{L"Region_EfName", 120},   {L"Region_EfID", 70},          {L"Region_EfRegionType", 70},
                {L"Region_AlarmType", 90}, {L"Region_TimeStart", 80},     {L"Region_TimeEnd", 80},
                {L"Region_MaxSpeed", 110}, {L"Region_DureTime", 110},     {L"Region_LawSpeed", 80},
                {L"Region_LawSpeedTime", 80}, {L"Region_StopAlarm", 80},  {L"Region_StopTime", 80}};
    case kGridFences: return {{L"Region_EfName", 400}, {L"Region_EfID", 120}, {L"Region_EfRegionType", 120}};
    case kGridFenceVehicles:
        return {{L"Region_Dev", 120},      {L"Region_AlarmType", 120},   {L"Region_TimeStart", 80},
                {L"Region_TimeEnd", 80},   {L"Region_MaxSpeed", 120},    {L"Region_DureTime", 120},
                {L"Region_LawSpeed", 80},  {L"Region_LawSpeedTime", 80}, {L"Region_StopAlarm", 80},
                {L"Region_StopTime", 80}};
    case kGridNewFenceVehicles:
        return {{L"Region_Dev", 120},     {L"Region_AlarmType", 80},    {L"Region_TimeStart", 80},
                {L"Region_TimeEnd", 80},  {L"Region_MaxSpeed", 80},     {L"Region_DureTime", 80},
                {L"Region_LawSpeed", 80}, {L"Region_LawSpeedTime", 80}, {L"Region_StopAlarm", 80},
                {L"Region_StopTime", 80}};
    default: return {};
    }
}

constexpr DWORD kListStyle = 0x50000001u;  // a visible child list in report view
constexpr std::uint32_t kCheckboxMask = 0xFF00FF;

}  // namespace

std::shared_ptr<gridctrl::ImageList> LoadGridCheckboxImages() {
    gridctrl::Bitmap bitmap;
    const std::string path = win::MapPath(std::wstring_view(win::ProgramFolder() + L"Skin\\checkboxes.bmp"));
    if (!gridctrl::ReadBmpFile(path, bitmap)) {
        DebugLogA("RegionListCtrlWnd.cpp(LoadGridCheckboxImages)", "cannot read %s", path.c_str());
        return nullptr;
    }
    auto images = std::make_shared<gridctrl::ImageList>();
    // The strip is cut into 16 by 16 images; a negative index from Add means that the bitmap was
    // not taken, and the caller gets null as for an unreadable file.
    if (!images->Create(16, 16, 3, 1) || images->Add(bitmap, kCheckboxMask) < 0) return nullptr;
    return images;
}

RegionListCtrlWnd::~RegionListCtrlWnd() {
    // The list is a child of this window, so it goes first; the reset in WM_DESTROY then finds
    // nothing left to release.
    m_pList.reset();
    if (win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

void RegionListCtrlWnd::CreateList() {
    if (!TakesGrid(m_nGrid)) return;
    RECT client{};
    win::GetClientRect(m_hWnd, &client);
    auto list = std::make_unique<gridctrl::CXListCtrl>();
    // The member is set only at the end of this method, so a list that could not be created leaves
    // it null.
    if (!list->Create(kListStyle, client, m_hWnd, static_cast<UINT>(m_nGrid))) return;
    int column = 0;
    for (const ColumnSpec& spec : ColumnsOf(m_nGrid))
        list->InsertColumn(column++, GetLangText(spec.heading), gridctrl::LVCFMT_LEFT, spec.width);
    // The vehicle list of grid 5001 has no tick column; the other grids show a check box in the
    // header of column 0.
    if (m_nGrid != kGridVehicles) {
        list->SetHeaderImageList(LoadGridCheckboxImages());
        list->SetHeaderImage(0, 1);
    }
    list->SetSelectedRow(0);
    list->SetExtendedStyle(gridctrl::LVS_EX_FULLROWSELECT | gridctrl::LVS_EX_GRIDLINES);
    m_pList = std::move(list);
}

LRESULT RegionListCtrlWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        CreateList();
        return 0;
    case WM_SIZE:
        // A size message can arrive when no list was made, for instance for a refused grid number.
        if (m_pList) {
            RECT client{};
            win::GetClientRect(m_hWnd, &client);
            win::MoveWindow(m_pList->GetSafeHwnd(), 0, 0, client.right - client.left, client.bottom - client.top,
                            TRUE);
            win::InvalidateRect(m_pList->GetSafeHwnd(), nullptr, TRUE);
        }
        return 0;
    case gridctrl::WM_XLIST_DBLCLK:
        if (m_nGrid == kGridVehicles) win::SendMessage(m_hOwner, WM_FENCE_GRID_VEHICLES_DBLCLK, 0, 0);
        else if (m_nGrid == kGridFences) win::SendMessage(m_hOwner, WM_FENCE_GRID_FENCES_DBLCLK, 0, 0);
        return 0;
    case WM_DESTROY:
        m_pList.reset();
        return 0;
    default:
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
}
