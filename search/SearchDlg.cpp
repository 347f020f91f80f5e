/*
 * Builds the search window out of a shell skin and five page objects, then acts as the switchboard
 * between the main window and those pages. BuildPages has to come first, as it creates the tab
 * layout and the pages. SetTabTexts then initialises the pages and moves their roots into the
 * layout, and from there Notify switches tabs and forwards messages. One tab number, 0 to 4, ties
 * together the button table, GetPage and the position in the layout, so the three orders must
 * change together.
 */
#include "search/SearchDlg.h"

#include "dui/UITreeList.h"
#include "search/SearchAlarm.h"
#include "search/SearchGPS.h"
#include "search/SearchEvent.h"
#include "search/SearchIO.h"
#include "search/SearchLog.h"
#include "shell/SystemDep.h"

namespace {

// Pairs a tab button's control name with the id of its language text. The row's index in kTabs is
// the tab number.
struct TabRow {
    const wchar_t* button;
    const wchar_t* textId;
};
// In the order of the tab layout.
const TabRow kTabs[] = {{L"Search_BtAlarm", L"Search_Alarm"},
                        {L"Search_BtLog", L"Search_Log"},
                        {L"Search_BtGPS", L"Search_GPS"},
                        {L"Search_BtEvent", L"Search_Event"},
                        {L"Search_BtIO", L"Search_IO"}};

// Gives null both when the name is not found and when the control found is no tab layout, so
// callers have a single case to test.
dui::CTabLayoutUI* FindTabLayout(dui::CControlUI* root, LPCTSTR name) {
    dui::CControlUI* c = dui::FindByName(root, name);
    return c ? static_cast<dui::CTabLayoutUI*>(c->GetInterface(L"TabLayout")) : nullptr;
}

}  // namespace

CSearchDlg::CSearchDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm)
    : m_skinFile(skinFile ? skinFile : L""), m_hParent(parent), m_pPM(pm) {}

// Pages go before the root: the root may still hold their lists.
CSearchDlg::~CSearchDlg() {
    delete m_pAlarm;
    delete m_pLog;
    delete m_pGPS;
    delete m_pIO;
    delete m_pEvent;
    // Once RootAdopted has been called the main window's container holds the root, and deleting it
    // here as well would free it twice.
    if (!m_bRootAdopted) delete m_pRoot;
}

// A repeated call builds nothing once a root exists and only reports whether the tab layout was
// found. If the skin itself gave no root, the next call tries again.
bool CSearchDlg::BuildPages(CDravlink* control) {
    if (m_pRoot) return m_pTabLayout != nullptr;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    m_pTabLayout = FindTabLayout(m_pRoot, L"Search_TabLayout");
    if (!m_pRoot || !m_pTabLayout) return false;
    m_pAlarm = new CSearchAlarm(L"SearchAlarm.xml", m_hParent);
    m_pAlarm->CreatePage();
    m_pLog = new CSearchLog(L"SearchLog.xml", m_hParent, control);
    m_pLog->CreatePage();
    m_pGPS = new CSearchGPS(L"SearchGPS.xml", m_hParent);
    m_pGPS->CreatePage();
    m_pIO = new CSearchIO(L"SearchIO.xml", m_hParent);
    m_pIO->CreatePage();
    m_pEvent = new CSearchEvent(L"SearchEvent.xml", m_hParent, control);
    m_pEvent->CreatePage();
    return true;
}

// The numbers follow kTabs, not the order in which BuildPages creates the pages: event is 3 and IO
// is 4. Before BuildPages succeeds every number gives null.
CSearchWnd* CSearchDlg::GetPage(int tab) const {
    switch (tab) {
    case 0: return m_pAlarm;
    case 1: return m_pLog;
    case 2: return m_pGPS;
    case 3: return m_pEvent;
    case 4: return m_pIO;
    default: return nullptr;
    }
}

void CSearchDlg::SetTabTexts(IPageHost* owner) {
    if (!owner || !m_pTabLayout) return;
    if (dui::CControlUI* title = m_pPM ? m_pPM->FindControl(L"Search_StTitle") : nullptr)
        title->SetText(GetLangText(L"Search_StTitle").c_str());
    for (const TabRow& tab : kTabs) {
        if (dui::CControlUI* button = m_pPM ? m_pPM->FindControl(tab.button) : nullptr)
            button->SetText(GetLangText(tab.textId).c_str());
    }
    // Only the two buttons are hidden. Their pages are still initialised and added below, so the
    // tab numbers stay as they are.
    for (LPCTSTR hidden : {L"Search_BtEvent", L"Search_BtIO"}) {
        if (dui::CControlUI* button = m_pPM ? m_pPM->FindControl(hidden) : nullptr) button->SetVisible(false);
    }
    for (int tab = 0; tab < 5; ++tab) {
        if (CSearchWnd* page = GetPage(tab)) page->InitPage(owner);
    }
    // Adding in tab order makes the layout index equal the tab number, which SelectItem relies on
    // in Notify. A page skipped here for lack of a root would move the later pages down by one.
    for (int tab = 0; tab < 5; ++tab) {
        CSearchWnd* page = GetPage(tab);
        if (!page || !page->GetRoot()) continue;
        m_pTabLayout->Add(page->GetRoot());
        page->RootAdopted();
    }
    m_pTabLayout->SelectItem(0);
}

// Each entry pairs the node's text with its key, which the pages use as vehicle name and device
// id. A null control, or a list that is not a tree list, gives an empty map.
SelectedVehicleMap CSearchDlg::CheckedVehicles(dui::CListUI* tree) {
    SelectedVehicleMap out;
    auto* nodes = tree ? static_cast<dui::CTreeListUI*>(tree->GetInterface(L"TreeList")) : nullptr;
    if (!nodes) return out;
    nodes->ForEachNode([&](const dui::TreeListNode* node) {
        if (node->kind == dui::TREENODE_VEHICLE && node->checked)
            out.emplace(std::wstring(node->text), std::wstring(node->key));
    });
    return out;
}

void CSearchDlg::Notify(dui::TNotifyUI& msg) {
    if (!m_pTabLayout) return;
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // The event page keeps its channel choice for the downloads it starts.
        if (m_pEvent && name.rfind(L"SearchEvent_chn", 0) == 0) {
            m_pEvent->Notify(msg);
            return;
        }
        // Every tab button switches the layout, but only the alarm and GPS pages are also told
        // that they were chosen.
        for (int tab = 0; tab < 5; ++tab) {
            if (name != kTabs[tab].button) continue;
            m_pTabLayout->SelectItem(tab);
            if (tab == 0) m_pAlarm->Notify(msg);
            else if (tab == 2) m_pGPS->Notify(msg);
            return;
        }
        return;
    }
    if (type == DUI_MSGTYPE_ITEMCLICK || type == DUI_MSGTYPE_CLICK || type == DUI_MSGTYPE_HEADERCLICK) {
        auto* multi = m_pPM ? static_cast<dui::CListUI*>(m_pPM->FindControl(L"MainfrmMultiSelectTree")) : nullptr;
        // A click inside the device tree refreshes the selections first and then still goes on to
        // the visible page below.
        if (multi && msg.pSender && multi->GetItemIndex(msg.pSender) != -1) {
            const SelectedVehicleMap vehicles = CheckedVehicles(multi);
            for (int tab = 0; tab < 5; ++tab) {  // alarm, log, GPS, event, IO
                CSearchWnd* page = GetPage(tab);
                // A page with a job running keeps its old selection, so the vehicles do not change
                // under the job.
                if (!page || page->m_busy.load()) continue;
                page->SelectedVehicles = vehicles;
                page->ShowSelectedDevices();
            }
        }
        // The first page with a visible root gets the message, and the search ends there.
        for (int tab = 0; tab < 5; ++tab) {
            CSearchWnd* page = GetPage(tab);
            if (!page || !page->GetRoot() || !page->GetRoot()->IsVisible()) continue;
            if (page == m_pAlarm) m_pAlarm->Notify(msg);
            else if (page == m_pGPS) m_pGPS->Notify(msg);
            else if (page == m_pLog) m_pLog->Notify(msg);
            else if (page == m_pIO) m_pIO->Notify(msg);
            else if (page == m_pEvent) m_pEvent->Notify(msg);
            return;
        }
        return;
    }
    // The filter menu's message goes to the GPS page without a check that it is the page shown.
    if (type == L"Search_Menu_Filter" && m_pGPS) m_pGPS->Notify(msg);
}
