/*
 * Places and fills the search popup, copies its chosen name back into the box, and prepares a
 * found tree node for selection. ShowAt only moves and raises the windows; the list is filled
 * separately by ShowContaining.
 */
#include "devconfig/ConfigSearchMenu.h"

#include <algorithm>
#include <utility>

#include "win/Window.h"

void CConfigSearchMenu::ShowAt(POINT pt) {
    if (!m_hWnd) return;
    m_pt = pt;
    AdjustPosition();
    // Above its owner (shadow first, the popup over it), without taking the
    // activation from it.
    constexpr UINT kRaise = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) {
        win::SetWindowPos(*m_pShadow, HWND_TOP, 0, 0, 0, 0, kRaise);
        win::ShowWindow(*m_pShadow, SW_SHOWNOACTIVATE);
    }
    win::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, kRaise);
    win::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CConfigSearchMenu::ShowContaining(DeviceList devices, const std::wstring& text) {
    if (text.empty()) return;
    // The text is wrapped as a wildcard pattern: typing 12 searches for *12*, which matches the
    // digits at the start, middle or end of a name.
    ShowMatches(std::move(devices), L"*" + text + L"*");
}

bool CConfigSearchMenu::CopySelectionTo(dui::CControlUI* box) {
    const Device* chosen = GetChosen();
    if (!box || !chosen) return false;
    box->SetText(chosen->name.c_str());
    return true;
}

POINT SearchPopupAnchor(HWND window, const dui::CControlUI* box, int offset) {
    RECT rc = box ? box->GetPos() : RECT{};
    // With a left edge of 100, a bottom of 40 and an offset of 5, the client point is (95, 35)
    // before it is converted to the screen.
    POINT pt{rc.left - offset, rc.bottom - offset};
    win::ClientToScreen(window, &pt);
    return pt;
}

int RevealTreeNode(dui::CTreeListUI* tree, dui::TreeListNode* node) {
    if (!tree || !node) return 0;
    // The walk stops below the tree's root, which is not expanded here.
    for (dui::TreeListNode* p = node->parent; p && p != tree->GetRoot(); p = p->parent)
        if (!p->expanded) tree->ExpandNode(p, true);
    // The node's row exists once its branch shows.
    return std::max(tree->GetItemIndex(node->row), 0);
}
