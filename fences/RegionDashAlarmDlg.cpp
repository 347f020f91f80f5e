/*
 * Joins a vehicle tree to a log page and a map page, and routes their notifications and posted
 * messages through one window. InitDialog builds the tree, the search popup and then the pages,
 * once. A click on a vehicle stores it under m_lock, where the log page picks it up for its query.
 * A find takes two steps: FindVehicle reveals the node and notes its row, and a short timer then
 * selects that row. Notifications are handled here first and then go to the visible page.
 */
#include "fences/RegionDashAlarmDlg.h"

#include <bit>
#include <memory>

#include "devconfig/ConfigSearchMenu.h"
#include "dui/UITreeList.h"
#include "fences/KvRegion.h"
#include "fences/RegionDashshipAlarm_log.h"
#include "fences/RegionDashshipAlarm_map.h"
#include "search/DashshipSpeedGraphWnd.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "win/Window.h"

std::atomic<RegionDashAlarmDlg*> ZoneAlarmWindow{nullptr};

namespace {
constexpr UINT kPendingRowMs = 5;
}

dui::CControlUI* RegionDashShipAddDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    if (dui::CompareNoCase(pstrClass, L"ConfigTree") == 0) return new dui::CTreeListUI;
    return nullptr;
}

RegionDashAlarmDlg::RegionDashAlarmDlg(CKvRegion* page) : m_pPage(page) {
    SetCloseHides();
    // Set before the pages exist, so a non-null ZoneAlarmWindow does not promise them: GetLogPage
    // and GetMapPage return null until InitDialog has made them.
    ZoneAlarmWindow = this;
    m_PaintManager.SetInstance(nullptr);
}

RegionDashAlarmDlg::~RegionDashAlarmDlg() {
    RegionDashAlarmDlg* self = this;
    // Clears the global only if it still names this dialog. The exchange writes the value it found
    // into its first argument on a mismatch, hence the local copy.
    ZoneAlarmWindow.compare_exchange_strong(self, nullptr);
    // The pages' workers end before the window they post to.
    m_pMap.reset();
    m_pLog.reset();
    if (m_pSearchMenu && win::IsWindow(m_pSearchMenu->GetHWND())) win::DestroyWindow(m_pSearchMenu->GetHWND());
    m_pSearchMenu = nullptr;
    if (win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

void RegionDashAlarmDlg::HideWindow() { win::ShowWindow(m_hWnd, SW_HIDE); }

void RegionDashAlarmDlg::RunUntilHidden() {
    CenterWindow();
    if (!IsShadowArmed()) win::SetTimer(m_hWnd, kRegionShadowTimer, 1, nullptr);
    win::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    // The test works on a copy of the handle, so it reads no member if the dialog goes away while
    // messages are dispatched. A destroyed window ends the wait just as a hidden one does.
    const HWND hwnd = m_hWnd;
    PumpUntil([hwnd] { return !win::IsWindow(hwnd) || !win::IsWindowVisible(hwnd); });
}

IPageHost* RegionDashAlarmDlg::Host() const { return m_pPage ? m_pPage->Host() : nullptr; }

void RegionDashAlarmDlg::GetSelectedVehicle(std::wstring& name, std::wstring& deviceId) {
    // One lock covers both copies, so the name and the id come from the same click. Both are empty
    // until a vehicle has been clicked.
    CLockerGuard lock(m_lock);
    name = m_selectedName;
    deviceId = m_selectedId;
}

void RegionDashAlarmDlg::InitDialog() {
    if (m_bInit) return;
    m_bInit = true;
    win::SetWindowText(m_hWnd, GetLangText(L"RegionDashShip_txtitle").c_str());
    m_pSearchEdit = m_PaintManager.FindControl(L"regiondashship_Edit_Search");
    SetTexts({{L"regiondashship_txtitle", L"RegionDashShip_txtitle"},
              {L"regiondashship_optlog", L"RegionDashShip_baojinlog"},
              {L"regiondashship_optmap", L"RegionDashShip_mapplayback"}});
    dui::CControlUI* tree = m_PaintManager.FindControl(L"ConfigTree");
    m_pTree = tree ? static_cast<dui::CTreeListUI*>(tree->GetInterface(L"TreeList")) : nullptr;
    FillDeviceTree();
    if (m_pSearchEdit) {
        m_pSearchMenu = new CConfigSearchMenu;
        m_pSearchMenu->Init(m_pSearchEdit, L"DeviceSearchWnd.xml", SearchBoxCorner(5));
        m_pSearchMenu->Hide();
    }
    m_pSwitch = static_cast<dui::CTabLayoutUI*>(m_PaintManager.FindControl(L"regiondashship_switch"));
    // Without the tab control neither page is made, which is why the other methods test m_pLog and
    // m_pMap before use.
    if (!m_pSwitch) return;
    m_pLog = std::make_unique<RegionDashshipAlarm_log>(this, L"RegionDashShipAlaram_log.xml", m_hWnd);
    if (m_pLog->CreatePage()) {
        m_pLog->InitPage(nullptr);
        if (m_pSwitch->Add(m_pLog->GetRoot())) m_pLog->RootAdopted();
    }
    m_pMap = std::make_unique<RegionDashshipAlarm_map>(this, L"RegionDashShipAlaram_map.xml", &m_PaintManager);
    if (m_pMap->CreatePage()) {
        if (m_pSwitch->Add(m_pMap->GetRoot())) m_pMap->RootAdopted();
        m_pMap->InitWindow();
    }
    // With both pages added, the log is item 0 and the map item 1, the numbers Notify switches
    // between.
    m_pSwitch->SelectItem(0);
    m_pMap->LoadMapPage();
}

void RegionDashAlarmDlg::FillDeviceTree() {
    if (!m_pTree) return;
    if (m_pTree->GetVerticalScrollBar()) dui::SetScrollBarSkin(m_pTree);
    // Filled once: vehicles keep the icon they had when the window opened.
    configtree::Fill(m_pTree, m_groups, m_vehicles, false, true, m_lock);
}

POINT RegionDashAlarmDlg::SearchBoxCorner(int offset) const { return SearchPopupAnchor(m_hWnd, m_pSearchEdit, offset); }

void RegionDashAlarmDlg::SearchVehicles(const std::wstring& text) {
    if (!m_pSearchMenu) return;
    std::vector<kvui::CSearchDeviceWnd::Device> devices;
    {
        // The lock is held only while the list is built; the popup is filled after its release, so
        // a worker calling GetSelectedVehicle does not wait for window work.
        CLockerGuard lock(m_lock);
        for (auto& [vehicle, entry] : m_vehicles)
            if (entry.node) devices.push_back({entry.deviceId, std::wstring(entry.node->text)});
    }
    m_pSearchMenu->ShowContaining(std::move(devices), text);
}

void RegionDashAlarmDlg::FindVehicle(const std::wstring& text) {
    dui::TreeListNode* node = nullptr;
    {
        CLockerGuard lock(m_lock);
        // An exact key lookup, unlike the search popup, which offers names containing the text.
        // Part of a name finds nothing and leaves node null.
        auto it = m_vehicles.find(text);
        if (it != m_vehicles.end()) node = it->second.node;
    }
    m_nPendingRow = RevealTreeNode(m_pTree, node);
    // Only a row above 0 is selected later; SelectPendingRow makes the same test and then resets
    // the row, so a second call does nothing.
    if (m_nPendingRow > 0) win::SetTimer(m_hWnd, kPendingRowTimer, kPendingRowMs, nullptr);
}

void RegionDashAlarmDlg::SelectPendingRow() {
    if (m_nPendingRow <= 0 || !m_pTree) return;
    m_pTree->SelectItem(m_nPendingRow, false);
    m_nPendingRow = 0;
}

void RegionDashAlarmDlg::OnTreeItemClick(dui::TNotifyUI& msg) {
    dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
    // Notify sends item clicks from any list here, so senders that are not rows of this tree are
    // turned away.
    if (!node || !m_pTree || m_pTree->GetItemIndex(msg.pSender) < 0) return;
    // A click on any other kind of node leaves the last vehicle selected.
    if (node->kind == dui::TREENODE_VEHICLE) {
        {
            CLockerGuard lock(m_lock);
            m_selectedName = node->text;
            m_selectedId = node->key;
        }
        if (m_pLog) m_pLog->ShowVehicleName(node->text);
    }
    if (!node->row) return;
    POINT pt{};
    win::GetCursorPos(&pt);
    win::ScreenToClient(m_hWnd, &pt);
    // The click is measured from the row's left edge: with the row at 10 and the cursor at 34, x
    // is 24, and an expander range of 20 to 36 toggles the node. Both ends of the range count.
    const int x = pt.x - node->row->GetPos().left;
    const dui::TreeListRange expander = m_pTree->GetExpanderRange(node);
    if (x >= expander.left && x <= expander.right) m_pTree->ExpandNode(node, !node->expanded);
}

void RegionDashAlarmDlg::PassOn(dui::TNotifyUI& msg) {
    if (m_pLog && m_pLog->GetRoot() && m_pLog->GetRoot()->IsVisible()) m_pLog->Notify(msg);
    else if (m_pMap && m_pMap->GetRoot() && m_pMap->GetRoot()->IsVisible()) m_pMap->Notify(msg, m_pTree);
}

void RegionDashAlarmDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        InitDialog();
    } else if (type == DUI_MSGTYPE_KILLFOCUS && msg.pSender == m_pSearchEdit) {
        if (m_pSearchMenu) m_pSearchMenu->Hide();
    } else if (type == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == m_pSearchEdit && m_pSearchEdit) {
        if (m_pSearchMenu) m_pSearchMenu->ShowAt(SearchBoxCorner(6));
        SearchVehicles(m_pSearchEdit->GetText());
    } else if (type == DUI_MSGTYPE_ITEMSELECT && msg.pSender == m_pSearchEdit && m_pSearchEdit) {
        if (m_pSearchMenu) m_pSearchMenu->CopySelectionTo(m_pSearchEdit);
    } else if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"regiondashship_closebtn") HideWindow();
        else if (name == L"regiondashship_BtPicFind" && m_pSearchEdit) FindVehicle(m_pSearchEdit->GetText());
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        OnTreeItemClick(msg);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED && m_pSwitch) {
        if (name == L"regiondashship_optlog" && m_pSwitch->GetCurSel() != 0) m_pSwitch->SelectItem(0);
        else if (name == L"regiondashship_optmap" && m_pSwitch->GetCurSel() != 1) m_pSwitch->SelectItem(1);
    }
    // Handled messages are passed on too. After a tab change this comes last, so the newly shown
    // page gets the message.
    PassOn(msg);
}

LRESULT RegionDashAlarmDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
    case WM_TIMER:
        if (wParam != kPendingRowTimer) break;
        // A window timer repeats until it is killed; this one is meant to fire once per find.
        win::KillTimer(m_hWnd, kPendingRowTimer);
        SelectPendingRow();
        return 0;
    // lParam carries all 64 bits of a double, so 1.0 arrives as 0x3FF0000000000000. std::bit_cast
    // compiles only when both sizes match, which ties this to 64-bit builds.
    case WM_SPEED_GRAPH_POINT:
        // (elapsed seconds, the value's bits), as the history chart takes them.
        if (m_pMap && m_pMap->GetSpeedGraph())
            m_pMap->GetSpeedGraph()->AddSpeedPoint(static_cast<double>(static_cast<long long>(wParam)),
                                                   std::bit_cast<double>(lParam));
        return 0;
    case WM_HISTORY_GPS_ROW:
        // The message owns the posted control: the page takes it over, and without a page it is
        // deleted here because nothing else would free it.
        if (m_pMap) m_pMap->AddPostedPoint(reinterpret_cast<dui::CControlUI*>(lParam));
        else delete reinterpret_cast<dui::CControlUI*>(lParam);
        return 0;
    case WM_SEARCH_GPS_ROW:
        if (m_pLog) m_pLog->AddPostedRow(reinterpret_cast<dui::CControlUI*>(lParam));
        else delete reinterpret_cast<dui::CControlUI*>(lParam);
        return 0;
    default:
        break;
    }
    return CRegionDlgFrame::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
