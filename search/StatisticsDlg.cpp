/*
 * Runs a tabbed shell of three statistics pages. BuildPages makes the skin and the pages, and
 * SetTabTexts, which does nothing before that, sets the texts, initialises the pages and moves
 * their roots into the tab layout. Notify then switches tabs or passes clicks to the page on show.
 * Tab numbers 0 to 2 mean the same page in the button table, GetPage and the layout.
 */
#include "search/StatisticsDlg.h"

#include "search/StatisticsFlow.h"
#include "search/StatisticsMileage.h"
#include "search/StatisticsVehicleOffline.h"
#include "shell/SystemDep.h"

namespace {

// In the order of the tab layout.
const wchar_t* const kButtons[] = {L"Statistics_BtMileage", L"Statistics_Flow", L"Statistics_Offline"};
// Text ids, matched to kButtons by index: a change to one table needs the same change in the
// other.
const wchar_t* const kTexts[] = {L"Statistics_Mileage", L"Statistics_Flow", L"Statistics_CarOffline"};

}  // namespace

CStatisticsDlg::CStatisticsDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm)
    : m_skinFile(skinFile ? skinFile : L""), m_hParent(parent), m_pPM(pm) {}

// The page objects belong to the shell throughout, its own root only until a container adopts it.
CStatisticsDlg::~CStatisticsDlg() {
    delete m_pMileage;
    delete m_pFlow;
    delete m_pOffline;
    if (!m_bRootAdopted) delete m_pRoot;
}

bool CStatisticsDlg::BuildPages() {
    // After a build without a tab layout, a repeated call returns false again; after a failed root
    // it tries anew.
    if (m_pRoot) return m_pTabLayout != nullptr;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    dui::CControlUI* tab = dui::FindByName(m_pRoot, L"Statistics_TabLayout");
    m_pTabLayout = tab ? static_cast<dui::CTabLayoutUI*>(tab->GetInterface(L"TabLayout")) : nullptr;
    // Leaving here keeps all three page pointers null.
    if (!m_pRoot || !m_pTabLayout) return false;
    m_pMileage = new CStatisticsMileage(L"StatisticsMileage.xml", m_hParent);
    m_pMileage->CreatePage();
    m_pFlow = new CStatisticsFlow(L"StatisticsFlow.xml", m_hParent);
    m_pFlow->CreatePage();
    m_pOffline = new CStatisticsVehicleOffline(L"StatisticsVehicleOffline.xml", m_hParent);
    m_pOffline->CreatePage();
    return true;
}

CSearchWnd* CStatisticsDlg::GetPage(int tab) const {
    switch (tab) {
    case 0: return m_pMileage;
    case 1: return m_pFlow;
    case 2: return m_pOffline;
    default: return nullptr;
    }
}

void CStatisticsDlg::SetTabTexts(IPageHost* owner) {
    // With a tab layout present, BuildPages has also made the pages, so the loops below use
    // GetPage without a null check.
    if (!owner || !m_pTabLayout) return;
    if (dui::CControlUI* title = dui::FindByName(m_pRoot, L"Statistics_StTitle"))
        title->SetText(GetLangText(L"Statistics_StTitle").c_str());
    for (int i = 0; i < 3; ++i) {
        if (dui::CControlUI* button = dui::FindByName(m_pRoot, kButtons[i])) button->SetText(GetLangText(kTexts[i]).c_str());
    }
    // Only the button is hidden; the page is still created and added, as tab 2.
    if (dui::CControlUI* offline = dui::FindByName(m_pRoot, L"Statistics_Offline")) offline->SetVisible(false);
    for (int tab = 0; tab < 3; ++tab) GetPage(tab)->InitPage(owner);
    for (int tab = 0; tab < 3; ++tab) {
        CSearchWnd* page = GetPage(tab);
        if (!page->GetRoot()) continue;
        m_pTabLayout->Add(page->GetRoot());
        // The layout now holds the root, and the page has to know it was taken.
        page->RootAdopted();
    }
    m_pTabLayout->SelectItem(0);
}

void CStatisticsDlg::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (!m_pTabLayout) return;
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // The sender's name picks the tab: "Statistics_Flow" is entry 1, so tab 1. Pages are not
        // told of the change.
        for (int i = 0; i < 3; ++i)
            if (name == kButtons[i]) m_pTabLayout->SelectItem(i);
        return;
    }
    if (type != DUI_MSGTYPE_ITEMCLICK && type != DUI_MSGTYPE_CLICK) return;
    // The tab layout hides the pages not selected, so visibility tells which page a click is meant
    // for.
    auto visible = [](CSearchWnd* page) { return page && page->GetRoot() && page->GetRoot()->IsVisible(); };
    if (visible(m_pMileage)) m_pMileage->Notify(msg, tree);
    else if (visible(m_pFlow)) m_pFlow->Notify(msg, tree);
    else if (visible(m_pOffline)) m_pOffline->Notify(msg, tree);
}
