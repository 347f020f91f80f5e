// The device part's pages, their tabs and the routing of notifications,
// and the vehicle search.
#include "devconfig/DeviceConfig.h"

#include "devconfig/AlarmLinkage.h"
#include "devconfig/ChnConfig.h"
#include "devconfig/ConfigDeviceId.h"
#include "devconfig/ConfigDlg.h"
#include "devconfig/ConfigIds.h"
#include "devconfig/ConfigSearchMenu.h"
#include "devconfig/DeviceInfo.h"
#include "devconfig/FtpUploadConfig.h"
#include "devconfig/IOWarningDlg.h"
#include "devconfig/InnertimeConfig.h"
#include "devconfig/NetWorkConfig.h"
#include "devconfig/RemoteControl.h"
#include "devconfig/SystemConfig.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

// Shared by the whole program: a click on a row of either tree stores that row's key here.
CConfigDeviceId ConfigDeviceId;

namespace {

// The static is created on first use, so the name is ready whenever a setter or constructor first
// asks for it.
std::wstring& ToolBlockName() {
    static std::wstring name = configids::kFtpToolBlock;
    return name;
}

// Constructs and builds one page and adds its root to the container; the
// page is left out (null) when it cannot be built.
template <class Page, class... Args>
Page* MakePage(dui::CContainerUI* container, dui::CPaintManagerUI* pm, Args&&... args) {
    // On success the container holds the root and the caller holds the page object. On failure the
    // object is deleted and the caller gets null, which the rest of the class treats as a page
    // that is not there.
    auto* page = new Page(std::forward<Args>(args)...);
    if (!page->CreatePage(pm) || !container->Add(page->GetRoot())) {
        delete page;
        return nullptr;
    }
    return page;
}

// Pairs a tab's control name with the language key of its caption, as the two mostly differ.
struct TabRow {
    const wchar_t* tab;
    const wchar_t* textId;
};

constexpr TabRow kTabs[] = {
    {L"Config_Device_Net", L"ConfigDevice_Net"},
    {L"Config_Device_Control", L"ConfigDevice_Remotecontrol"},
    {L"Config_Device_System", L"ConfigDevice_System"},
    {L"Config_Device_Chn", L"ConfigDevice_Chn"},
    {L"Config_Device_Info", L"ConfigDevice_Device"},
    {L"Config_Innertime_Info", L"ConfigDevice_Innertime"},
    {L"Config_FtpUpload_Info", L"ConfigDevice_FtpUpload"},
    {L"ConfigDevice_IOWarning", L"ConfigDevice_IOWarning"},
};

}  // namespace

// Takes effect for parts constructed afterwards, since the constructor hands the name to
// m_toolBlock. Call it before the configuration window is built.
void CDeviceConfig::SetToolBlockName(std::wstring name) { ToolBlockName() = std::move(name); }

// ---- Layout ---------------------------------------------------------------------

dui::CControlUI* CConfigDeviceBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    // Both trees of the layout are the same class; InitPage tells them apart later by their
    // control names.
    const std::wstring name = pstrClass;
    if (name == L"ConfigTree" || name == L"MainfrmMultiSelectTree") return new dui::CTreeListUI;
    if (name != L"ConfigDeviceChild") return nullptr;
    auto* child = new CConfigDeviceChildPage;
    m_pPart->m_pChild = child;
    // Runs in the middle of CreatePage's builder call, when m_pRoot is not yet set. Find returns
    // null during this time, which is why looking up controls waits for InitPage.
    m_pPart->CreatePages(child);
    return child;
}

CDeviceConfig::CDeviceConfig(std::wstring skinFile, CDravlink* control, dui::CPaintManagerUI* pm,
                             IPageHost* pMainFrm)
    : m_skinFile(std::move(skinFile)), m_pControl(control), m_pm(pm), m_pMainFrm(pMainFrm),
      m_toolBlock(ToolBlockName()) {
    // The upload tool's block stays open for the life of this object; the destructor closes it.
    m_toolBlock.Open();
}

// Deletes the page objects, whose roots were added to the container, and ends the popup through
// its window instead of deleting it. The window test covers a popup whose window has already gone.
CDeviceConfig::~CDeviceConfig() {
    delete m_pAlarmLinkage;
    delete m_pNetWork;
    delete m_pRemoteControl;
    delete m_pSystem;
    delete m_pChn;
    delete m_pDeviceInfo;
    delete m_pInnertime;
    delete m_pFtpUpload;
    delete m_pIOWarning;
    if (m_pSearchMenu && win::IsWindow(m_pSearchMenu->GetHWND())) win::DestroyWindow(m_pSearchMenu->GetHWND());
    m_pSearchMenu = nullptr;
    m_toolBlock.Close();
    // The vehicle indexes are cleared under the same lock that guards their reading and filling.
    CLockerGuard lock(m_lock);
    m_vehicles.clear();
    m_multiVehicles.clear();
}

bool CDeviceConfig::CreatePage() {
    // The callback lives on the stack, which is enough because the builder uses it only during
    // Create.
    CConfigDeviceBuilderCallbackEx callback(this);
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &callback, m_pm);
    return m_pRoot != nullptr;
}

void CDeviceConfig::CreatePages(CConfigDeviceChildPage* container) {
    // Built by hand because this page takes the paint manager in its constructor and its
    // CreatePage has no argument, which does not fit MakePage. A failure still ends in a null
    // pointer.
    m_pAlarmLinkage = new CAlarmLinkage(L"AlarmLinkage.xml", m_pMainFrm, m_pm);
    if (!m_pAlarmLinkage->CreatePage() || !container->Add(m_pAlarmLinkage->GetRoot())) {
        delete m_pAlarmLinkage;
        m_pAlarmLinkage = nullptr;
    }
    // A page that fails does not stop the ones after it; InitPage decides which of them are
    // indispensable.
    m_pNetWork = MakePage<CNetWorkConfig>(container, m_pm, L"NetWorkConfig.xml", m_pControl);
    m_pRemoteControl = MakePage<CRemoteControl>(container, m_pm, L"RemoteControl.xml", m_pControl);
    m_pSystem = MakePage<CSystemConfig>(container, m_pm, L"SystemConfig.xml", m_pControl);
    m_pChn = MakePage<CChnConfig>(container, m_pm, L"ChnConfig.xml", m_pControl);
    m_pDeviceInfo = MakePage<CDeviceInfo>(container, m_pm, L"DeviceInfoConfig.xml", m_pControl);
    m_pInnertime = MakePage<CInnertimeConfig>(container, m_pm, L"InnertimeConfig.xml", m_pControl);
    m_pFtpUpload = MakePage<CFtpUploadConfig>(container, m_pm, L"FtpUploadConfig.xml", m_pControl);
    m_pIOWarning = MakePage<CIOWarningDlg>(container, m_pm, L"InputIOWarning.xml", m_pControl);
}

dui::CControlUI* CDeviceConfig::Find(const wchar_t* name) const {
    return m_pRoot ? m_pm->FindSubControlByName(m_pRoot, name) : nullptr;
}

void CDeviceConfig::CheckOption(const wchar_t* name) {
    if (dui::CControlUI* c = Find(name)) {
        if (auto* option = static_cast<dui::COptionUI*>(c->GetInterface(L"Option"))) option->Selected(true);
    }
}

// Does nothing until InitPage has found the tree switch.
void CDeviceConfig::SelectTree(int item) {
    if (m_pTreeSwitch) m_pTreeSwitch->SelectItem(item);
}

void CDeviceConfig::InitPage(CConfigDlg* owner) {
    // Runs once, and only if the listed pages exist; the inner-time and FTP pages are optional and
    // are tested one by one below. If a required page is missing, nothing is set up: no captions,
    // trees or search box.
    if (m_bInit || !m_pAlarmLinkage || !m_pSystem || !m_pNetWork || !m_pRemoteControl || !m_pChn ||
        !m_pDeviceInfo || !m_pIOWarning)
        return;
    // Set before the popup is made, because SearchBoxCorner needs the owner's window to convert to
    // screen coordinates.
    m_pOwner = owner;
    for (const TabRow& row : kTabs)
        if (dui::CControlUI* tab = Find(row.tab)) tab->SetText(GetLangText(row.textId).c_str());
    SetShown(Find(L"Config_FtpUpload_Info"), true);

    m_pSearchBox = Find(L"Config_Edit_Search");
    m_pFindButton = Find(L"Config_BtPicFind");
    if (dui::CControlUI* c = Find(L"DevConfig_tree_switch"))
        m_pTreeSwitch = static_cast<dui::CTabLayoutUI*>(c->GetInterface(L"TabLayout"));
    // Item 0 goes with the device pages and item 1 with alarm linkage, the numbers ShowDevicePart
    // uses.
    SelectTree(0);

    auto tree = [this](const wchar_t* name) -> dui::CTreeListUI* {
        dui::CControlUI* c = Find(name);
        return c ? static_cast<dui::CTreeListUI*>(c->GetInterface(L"TreeList")) : nullptr;
    };
    m_pTree = tree(L"ConfigTree");
    m_pMultiTree = tree(L"MainfrmMultiSelectTree");
    // The trees are found and filled before the pages are initialised, since the channel page is
    // given m_pTree.
    FillTrees();

    m_pAlarmLinkage->InitPage(owner);
    m_pNetWork->InitPage(owner);
    m_pRemoteControl->InitPage(owner);
    m_pChn->InitPage(owner, m_pTree);
    m_pDeviceInfo->InitPage(owner);
    m_pSystem->InitPage(owner);
    if (m_pInnertime) m_pInnertime->InitPage(owner);
    if (m_pFtpUpload) m_pFtpUpload->InitPage(owner);
    m_pIOWarning->InitPage(owner);

    // All page roots share one container, so one has to be chosen at the start; the network page
    // is the default.
    ShowOnly(m_pNetWork->GetRoot());
    m_bInit = true;

    if (m_pSearchBox) {
        // Created hidden and kept for later typing. OnSearchTextChanged does nothing while this
        // pointer is null, so a layout without a search box has no popup.
        m_pSearchMenu = new CConfigSearchMenu;
        m_pSearchMenu->Init(m_pSearchBox, L"DeviceSearchWnd.xml", SearchBoxCorner(5));
        m_pSearchMenu->Hide();
    }
    m_toolPid = 0;
}

// The window may be built before the login has read the lists (a direct
// login): the trees are filled once the lists are there.
void CDeviceConfig::FillTrees() {
    // A tree with rows is left alone, so calling this again adds no second set. A tree that stayed
    // empty is tried again on the next call.
    if (m_pTree && m_pTree->GetCount() == 0) FillTree(m_pTree, m_groups, m_vehicles, false);
    if (m_pMultiTree && m_pMultiTree->GetCount() == 0) FillTree(m_pMultiTree, m_multiGroups, m_multiVehicles, true);
}

POINT CDeviceConfig::SearchBoxCorner(int offset) const {
    // With a box at left 200 and bottom 60, an offset of 5 gives the client point (195, 55). It is
    // converted to the screen only when an owner is set.
    RECT rc = m_pSearchBox ? m_pSearchBox->GetPos() : RECT{};
    POINT pt{rc.left - offset, rc.bottom - offset};
    if (m_pOwner) win::ClientToScreen(m_pOwner->GetHWND(), &pt);
    return pt;
}

// Keeps at most one page visible by hiding the others before showing `root`. The wanted page is
// passed over in the loop, so a page that is already visible is not switched off and on. Pages
// that were not built count as null and are skipped.
void CDeviceConfig::ShowOnly(dui::CControlUI* root) {
    for (dui::CControlUI* page :
         {m_pAlarmLinkage ? m_pAlarmLinkage->GetRoot() : nullptr, m_pNetWork ? m_pNetWork->GetRoot() : nullptr,
          m_pRemoteControl ? m_pRemoteControl->GetRoot() : nullptr, m_pSystem ? m_pSystem->GetRoot() : nullptr,
          m_pChn ? m_pChn->GetRoot() : nullptr, m_pDeviceInfo ? m_pDeviceInfo->GetRoot() : nullptr,
          m_pInnertime ? m_pInnertime->GetRoot() : nullptr, m_pFtpUpload ? m_pFtpUpload->GetRoot() : nullptr,
          m_pIOWarning ? m_pIOWarning->GetRoot() : nullptr}) {
        if (page && page != root) page->SetVisible(false);
    }
    SetShown(root, true);
}

// The page is opened without a click on its tab, so the tab is marked by code to match.
void CDeviceConfig::ShowRemoteControlPage() {
    if (!m_pRemoteControl) return;
    ShowOnly(m_pRemoteControl->GetRoot());
    CheckOption(L"Config_Device_Control");
}

void CDeviceConfig::ShowAlarmLinkage(int flag) {
    // The two layouts belong to the device pages, so they are shown for 0 and hidden for 1.
    SetShown(Find(L"Config_VerticalLayoutUI1"), flag == 0);
    SetShown(Find(L"Config_VerticalLayoutUI2"), flag == 0);
    if (flag == 1) {
        ShowOnly(m_pAlarmLinkage ? m_pAlarmLinkage->GetRoot() : nullptr);
    } else {
        // Leaving alarm linkage returns to the network page and marks its tab, whichever page was
        // open before.
        ShowOnly(m_pNetWork ? m_pNetWork->GetRoot() : nullptr);
        CheckOption(L"Config_Device_Net");
    }
}

void CDeviceConfig::OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount,
                            int alarmType, int alarmState) {
    if (m_pAlarmLinkage) m_pAlarmLinkage->OnAlarm(deviceId, vehicleName, channelCount, alarmType, alarmState);
}

void CDeviceConfig::OnDeviceOffline(const std::wstring& vehicleName) {
    if (m_pAlarmLinkage) m_pAlarmLinkage->OnDeviceOffline(vehicleName);
}

// ---- Notifications ------------------------------------------------------------------

// A tab shows its page (the FTP tab starts the upload tool instead). Only a
// click counts: a tab also reports losing the focus, which must not open
// its page or start the tool again.
bool CDeviceConfig::HandleTab(dui::TNotifyUI& msg, const std::wstring& name) {
    // One row ties a tab's name to its page root and to the call that informs the page. The root
    // is null when the page was not built.
    struct PageTab {
        const wchar_t* tab;
        dui::CControlUI* root;
        std::function<void()> notify;
    };
    // The lambdas capture by reference and use the page pointers untested. They may run only
    // inside this call and only after the row's root has been found non-null.
    const PageTab tabs[] = {
        {L"Config_Device_Net", m_pNetWork ? m_pNetWork->GetRoot() : nullptr,
         [&] { m_pNetWork->Notify(msg, m_pTree); }},
        {L"Config_Device_Control", m_pRemoteControl ? m_pRemoteControl->GetRoot() : nullptr,
         [&] { m_pRemoteControl->Notify(msg, m_pTree); }},
        {L"Config_Device_System", m_pSystem ? m_pSystem->GetRoot() : nullptr,
         [&] { m_pSystem->Notify(msg, m_pTree); }},
        {L"Config_Device_Chn", m_pChn ? m_pChn->GetRoot() : nullptr, [&] { m_pChn->Notify(msg, m_pTree); }},
        {L"Config_Device_Info", m_pDeviceInfo ? m_pDeviceInfo->GetRoot() : nullptr,
         [&] { m_pDeviceInfo->Notify(msg, m_pTree); }},
        {L"Config_Innertime_Info", m_pInnertime ? m_pInnertime->GetRoot() : nullptr,
         [&] { m_pInnertime->Notify(msg, m_pTree); }},
    };
    for (const PageTab& t : tabs) {
        if (name != t.tab) continue;
        // A click on the tab of the visible page does nothing, so the page is informed only when
        // it is really opened.
        if (msg.sType == DUI_MSGTYPE_CLICK && t.root && !t.root->IsVisible()) {
            ShowOnly(t.root);
            t.notify();
        }
        // True even when nothing was opened: the name belongs to a tab, so Notify must not pass
        // the notification to the page shown.
        return true;
    }
    if (name == L"ConfigDevice_IOWarning") {
        // Unlike the tabs in the table, this one informs its page on every click, even if the page
        // is already visible.
        if (msg.sType == DUI_MSGTYPE_CLICK && m_pIOWarning) {
            ShowOnly(m_pIOWarning->GetRoot());
            m_pIOWarning->Notify(msg, m_pTree);
        }
        return true;
    }
    if (name == L"Config_FtpUpload_Info") {
        // ShowOnly is not called here, so the page that was open stays in view while the tool
        // starts.
        if (msg.sType == DUI_MSGTYPE_CLICK && !(m_pFtpUpload && IsShown(m_pFtpUpload->GetRoot())))
            StartFtpClientTool();
        return true;
    }
    return false;
}

// The first shown page, in the order channel, alarm linkage (when
// `withLinkage`), network, remote control, system, device information, FTP
// upload, inner time, IO alarm, gets the notification: the remote-control
// page with `remoteTree`, the others with `tree`.
void CDeviceConfig::ForwardToShownPage(dui::TNotifyUI& msg, dui::CTreeListUI* tree, dui::CTreeListUI* remoteTree,
                                       bool withLinkage) {
    // Exactly one page can receive the notification. ShowOnly normally leaves a single page
    // visible; the order decides only if several are. The alarm-linkage page is the one that gets
    // no tree.
    if (m_pChn && IsShown(m_pChn->GetRoot())) {
        m_pChn->Notify(msg, tree);
    } else if (withLinkage && m_pAlarmLinkage && IsShown(m_pAlarmLinkage->GetRoot())) {
        m_pAlarmLinkage->Notify(msg);
    } else if (m_pNetWork && IsShown(m_pNetWork->GetRoot())) {
        m_pNetWork->Notify(msg, tree);
    } else if (m_pRemoteControl && IsShown(m_pRemoteControl->GetRoot())) {
        m_pRemoteControl->Notify(msg, remoteTree);
    } else if (m_pSystem && IsShown(m_pSystem->GetRoot())) {
        m_pSystem->Notify(msg, tree);
    } else if (m_pDeviceInfo && IsShown(m_pDeviceInfo->GetRoot())) {
        m_pDeviceInfo->Notify(msg, tree);
    } else if (m_pFtpUpload && IsShown(m_pFtpUpload->GetRoot())) {
        m_pFtpUpload->Notify(msg, tree);
    } else if (m_pInnertime && IsShown(m_pInnertime->GetRoot())) {
        m_pInnertime->Notify(msg, tree);
    } else if (m_pIOWarning && IsShown(m_pIOWarning->GetRoot())) {
        m_pIOWarning->Notify(msg, tree);
    }
}

// Sorts a notification in three steps: the search box losing the focus, then the tabs, then the
// type. HandleTab must come before the click branch, or a click on a tab would also reach the page
// shown.
void CDeviceConfig::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_WINDOWINIT) return;
    // The sender is tested for null first, because m_pSearchBox is null too when the layout has no
    // such control, and the two would then compare equal.
    if (type == DUI_MSGTYPE_KILLFOCUS && msg.pSender && msg.pSender == m_pSearchBox) {
        if (m_pSearchMenu) m_pSearchMenu->Hide();
        return;
    }
    if (HandleTab(msg, name)) return;
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"Config_BtPicFind") {
            Search();
        } else {
            // For a button click the remote-control page gets the tree and the other pages get
            // null, so those must not rely on a tree here.
            ForwardToShownPage(msg, nullptr, m_pTree, true);
        }
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
        if (!node) return;
        // Rows of the multi-select tree concern only the alarm-linkage page, and rows of the
        // single tree only the other pages, hence the false for `withLinkage`. The key is stored
        // before the page is informed, so that the page already finds the new id.
        if (m_pMultiTree && m_pMultiTree->GetItemIndex(msg.pSender) >= 0) {
            ConfigDeviceId.Set(std::wstring(node->key));
            if (m_pAlarmLinkage && IsShown(m_pAlarmLinkage->GetRoot())) m_pAlarmLinkage->Notify(msg);
        } else if (m_pTree && m_pTree->GetItemIndex(msg.pSender) >= 0) {
            ConfigDeviceId.Set(std::wstring(node->key));
            ForwardToShownPage(msg, m_pTree, m_pTree, false);
        }
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (msg.pSender && msg.pSender == m_pSearchBox) {
            OnSearchItemSelect();
        } else {
            // A selection other than in the search box goes to the page shown, alarm linkage
            // included.
            ForwardToShownPage(msg, m_pTree, m_pTree, true);
        }
    } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
        if (msg.pSender && msg.pSender == m_pSearchBox) {
            OnSearchTextChanged();
        } else if (m_pIOWarning && IsShown(m_pIOWarning->GetRoot())) {
            m_pIOWarning->Notify(msg, m_pTree);
        }
    }
}

// ---- Search ----------------------------------------------------------------------------

void CDeviceConfig::OnSearchItemSelect() {
    // Copies the chosen name only; the tree is not searched until the find button is clicked.
    if (m_pSearchMenu) m_pSearchMenu->CopySelectionTo(m_pSearchBox);
}

void CDeviceConfig::OnSearchTextChanged() {
    // Both pointers come from InitPage, so typing has no effect before it has run.
    if (!m_pSearchMenu || !m_pSearchBox) return;
    m_pSearchMenu->ShowAt(SearchBoxCorner(6));
    const std::wstring text = m_pSearchBox->GetText();
    std::vector<kvui::CSearchDeviceWnd::Device> devices;
    {
        // Ids and names are copied under the lock, and the lock is released before the popup
        // filters and fills its list. The reserve uses the index size as an upper limit, since
        // entries without a node are left out.
        CLockerGuard lock(m_lock);
        devices.reserve(m_vehicles.size());
        for (auto& [vehicle, entry] : m_vehicles)
            if (entry.node) devices.push_back({entry.deviceId, std::wstring(entry.node->text)});
    }
    m_pSearchMenu->ShowContaining(std::move(devices), text);
}

void CDeviceConfig::Search() {
    if (!m_pSearchBox) return;
    // The tree and the index below are chosen by the same flag and have to stay paired, because a
    // node from one index has its row only in the matching tree.
    dui::CTreeListUI* tree = m_bAlarmLinkage ? m_pMultiTree : m_pTree;
    if (!tree) return;
    dui::TreeListNode* node = nullptr;
    {
        CLockerGuard lock(m_lock);
        VehicleIndex& index = m_bAlarmLinkage ? m_multiVehicles : m_vehicles;
        // The whole name must match, letter case included: with a vehicle named Bus12, typing Bus1
        // lists it in the popup but finds nothing here. Choosing the entry in the popup first puts
        // the full name into the box.
        auto it = index.find(std::wstring(m_pSearchBox->GetText()));
        if (it != index.end()) node = it->second.node;
    }
    // Opens the branches above the node and keeps the row index; the selection itself waits for
    // the timer. Row 0 means that there is nothing to select, so the timer starts only for a
    // higher index: a node in row 7 sets 7 and starts it.
    if (node) m_nPendingRow = RevealTreeNode(tree, node);
    if (m_nPendingRow > 0 && m_pOwner)
        win::SetTimer(m_pOwner->GetHWND(), configids::kTimerFoundRow, configids::kTimerMs, nullptr);
}

void CDeviceConfig::SelectFoundRow() {
    // Called from the window's timer. The pending row is used once and set back to 0, so a further
    // call without a new search selects nothing.
    if (m_nPendingRow <= 0) return;
    for (dui::CTreeListUI* tree : {m_pTree, m_pMultiTree})
        if (tree) tree->SelectItem(m_nPendingRow, false);
    m_nPendingRow = 0;
}
