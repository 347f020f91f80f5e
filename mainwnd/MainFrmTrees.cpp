// The main window's two device trees: filling them from the device lists,
// keeping icons and counters in step with the device-info event, the
// selection sync between the trees and the device search.
#include <ctime>

#include "devconfig/KvConfig.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/preview/LoopViewDlg.h"
#include "mainwnd/MainFrmSearchMenu.h"
#include "shell/control/DeviceText.h"
#include "mainwnd/preview/KvPreview.h"
#include "shell/SystemDep.h"
#include "win/Format.h"
#include "win/Window.h"

using dui::CTreeListUI;
using dui::TreeListNode;

std::wstring SelectedVehicleName;
CTreeListUI* TreeSyncSource = nullptr;

namespace {

std::wstring CountText(const std::wstring& name, int online, int total) {
    return win::Format(L"%s(%d/%d)", name.c_str(), online, total);
}

std::wstring TreeRootLabel() { return GetLangText(L"MainFrm_TreeControl"); }

TreeListNode* FirstNode(CTreeListUI* tree) {
    if (!tree || tree->GetCount() == 0) return nullptr;
    return CTreeListUI::NodeOf(tree->GetItemAt(0));
}

void StartTreeSyncTimer(UINT delayMs) {
    if (pMainFrmDlg && pMainFrmDlg->GetHWND()) win::SetTimer(pMainFrmDlg->GetHWND(), TIMER_TREE_SYNC, delayMs, nullptr);
}

void ExpandCollapsedAncestors(CTreeListUI* tree, TreeListNode* node) {
    if (!tree || !node) return;
    std::vector<TreeListNode*> collapsed;
    for (TreeListNode* p = node->parent; p && p != tree->GetRoot(); p = p->parent)
        if (!p->expanded) collapsed.push_back(p);
    // From the top down, so every expanded branch shows its rows.
    for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) tree->ExpandNode(*it, true);
}

}  // namespace

// ---- Filling ----------------------------------------------------------------

void CMainFrmDlg::PopulateTree() {
    m_pTree = static_cast<CTreeListUI*>(m_PaintManager.FindControl(L"MainfrmTree"));
    if (GroupList.empty() || DeviceList.empty() || !m_pTree) return;
    m_pTree->SetExpandCallback([this](TreeListNode* node) { AddChannelNodes(node); });
    FillTree(m_pTree, m_mainGroups, m_mainVehicles, false);
}

void CMainFrmDlg::AddChannelNodes(TreeListNode* vehicle) {
    if (!m_pTree || !vehicle || vehicle->kind != dui::TREENODE_VEHICLE || !vehicle->children.empty()) return;
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(vehicle->text);
    // A second vehicle of a name has nodes but no entries.
    std::vector<ChannelEntry>* entries =
        it != m_mainVehicles.end() && it->second.deviceNode == vehicle ? &it->second.channels : nullptr;
    for (int c = 0; c < vehicle->channelCount; ++c) {
        TreeListNode* ch = m_pTree->AddNode(MAINFRM_ICON_CHANNEL_CLOSE, win::Format(L"%s%d", L"chn", c + 1).c_str(),
                                            dui::TREENODE_CHANNEL, c, vehicle);
        if (ch && entries && static_cast<size_t>(c) < entries->size()) (*entries)[static_cast<size_t>(c)].node = ch;
    }
}

void CMainFrmDlg::EnsureChannelNodes(const std::wstring& vehicleName) {
    TreeListNode* vehicle = nullptr;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(vehicleName);
        if (it != m_mainVehicles.end()) vehicle = it->second.deviceNode;
    }
    AddChannelNodes(vehicle);
}

void CMainFrmDlg::PopulateMultiSelectTree() {
    m_pMultiTree = static_cast<CTreeListUI*>(m_PaintManager.FindControl(L"MainfrmMultiSelectTree"));
    if (GroupList.empty() || DeviceList.empty() || !m_pMultiTree) return;
    FillTree(m_pMultiTree, m_multiGroups, m_multiVehicles, true);
}

// The tree's shape follows the lists: groups in list order (a group whose
// parent is not yet known is left out, with its vehicles), each group's
// subgroups before its vehicles, vehicles in list order, and the first
// group or vehicle of a name keeps the index entry. The rows are added
// depth first so that each lands at the end of the list.
namespace {

struct FillPlan {
    struct Group {
        const GroupRecord* record;
        std::vector<size_t> subgroups;  // indexes into groups
        std::vector<size_t> devices;    // indexes into DeviceList
    };
    std::vector<Group> groups;
    std::vector<size_t> topGroups;
};

FillPlan PlanTree() {
    FillPlan plan;
    std::map<std::wstring, size_t> byName;  // first group of a name
    for (const GroupRecord& g : GroupList) {
        const size_t at = plan.groups.size();
        if (g.parentGroup[0]) {
            auto parent = byName.find(g.parentGroup);
            if (parent == byName.end()) continue;
            plan.groups[parent->second].subgroups.push_back(at);
        } else {
            plan.topGroups.push_back(at);
        }
        plan.groups.push_back({&g, {}, {}});
        byName.emplace(g.groupName, at);
    }
    for (size_t i = 0; i < DeviceList.size(); ++i) {
        auto g = byName.find(DeviceList[i].groupName);
        if (g != byName.end()) plan.groups[g->second].devices.push_back(i);
    }
    return plan;
}

}  // namespace

void CMainFrmDlg::FillTree(CTreeListUI* tree, GroupIndex& groups, VehicleMap& vehicles, bool multi) {
    const wchar_t* prefix = multi ? TREELIST_UNCHECKED : L"";
    TreeListNode* root =
        tree->AddNode(MAINFRM_ICON_ROOT, TreeRootLabel().c_str(), dui::TREENODE_ROOTROW, 0, nullptr, prefix);
    dui::SetScrollBarSkin(tree);
    if (!root) return;

    const FillPlan plan = PlanTree();
    struct Built {
        TreeListNode* node = nullptr;
        std::vector<ChannelEntry> channels;
    };
    std::vector<Built> built(DeviceList.size());

    CLockerGuard lock(m_treeLock);
    auto addGroup = [&](auto& self, size_t index, TreeListNode* parent) -> void {
        const FillPlan::Group& plannedGroup = plan.groups[index];
        const GroupRecord& g = *plannedGroup.record;
        TreeListNode* node = tree->AddNode(MAINFRM_ICON_GROUP, g.groupName, dui::TREENODE_GROUP, 0, parent, prefix);
        if (!node) return;
        node->key = g.groupName;
        GroupNodeInfo fresh;
        CopyText(fresh.groupName, g.groupName);
        CopyText(fresh.parentGroup, g.parentGroup);
        fresh.groupNode = node;
        auto [entry, inserted] = groups.emplace(g.groupName, std::move(fresh));
        for (size_t sub : plannedGroup.subgroups) self(self, sub, node);
        if (!inserted) return;  // a later group of the same name holds no vehicles
        GroupNodeInfo& group = entry->second;
        group.deviceNames.reserve(plannedGroup.devices.size());
        for (size_t i : plannedGroup.devices) {
            const DeviceInfoRecord& d = DeviceList[i];
            group.deviceNames.emplace_back(d.deviceName);
            ++group.deviceCount;
            const bool online = d.state == 1;
            if (online) {
                ++group.onlineCount;
                if (!multi) ++m_onlineCount;
            }
            TreeListNode* car = tree->AddNode(online ? MAINFRM_ICON_CAR_UP : MAINFRM_ICON_CAR_DOWN, d.deviceName,
                                              dui::TREENODE_VEHICLE, 0, node, prefix);
            if (!car) continue;
            car->state = d.state;
            car->key = d.deviceId;
            car->channelCount = d.maxChannels;
            built[i].node = car;
            if (multi) continue;
            // A fleet has hundreds of thousands of channels: their nodes are
            // made when the vehicle opens (AddChannelNodes); the entries,
            // which hold their states, are made now.
            car->hasExpander = d.maxChannels > 0;
            if (car->row) car->Rebuild();
            built[i].channels.resize(d.maxChannels);
            for (int c = 0; c < d.maxChannels; ++c)
                built[i].channels[static_cast<size_t>(c)].recording = (d.recState >> c) & 1;
        }
        if (group.deviceCount > 0)
            node->SetText(CountText(group.groupName, group.onlineCount, group.deviceCount).c_str());
    };
    for (size_t top : plan.topGroups) addGroup(addGroup, top, root);

    // The vehicle map keeps the first vehicle of a name in list order. The
    // record is large: it is built in its map entry, never copied.
    for (size_t i = 0; i < DeviceList.size(); ++i) {
        if (!built[i].node) continue;
        auto [entry, inserted] = vehicles.try_emplace(std::wstring(DeviceList[i].deviceName));
        if (!inserted) continue;
        TreeItemData& data = entry->second;
        data.deviceNode = built[i].node;
        data.device = DeviceList[i];
        data.channels = std::move(built[i].channels);
    }
    root->SetText(CountText(TreeRootLabel(), m_onlineCount, static_cast<int>(DeviceList.size())).c_str());
}

// ---- Device-info event ----------------------------------------------------------

void CMainFrmDlg::OnDeviceInfo(const wchar_t* text) {
    if (!text) return;
    DeviceInfoRecord ev = ParseDeviceText(text, false);

    const std::wstring id = ev.deviceId;
    auto name = DeviceNameMap.find(id);
    const std::wstring treeName = name != DeviceNameMap.end() ? name->second : std::wstring();
    auto known = DeviceMap.find(id);
    if (known != DeviceMap.end()) {
        ev.storeType = known->second.storeType;
        ev.hasHdd = known->second.hasHdd;
        ev.sdCount = known->second.sdCount;
        ev.hasOutStore = known->second.hasOutStore;
    }
    auto copyFields = [&ev](DeviceInfoRecord& r) {
        r.state = ev.state;
        CopyText(r.model, ev.model);
        CopyText(r.version, ev.version);
        r.devType = ev.devType;
        r.storeType = ev.storeType;
        r.hasHdd = ev.hasHdd;
        r.sdCount = ev.sdCount;
        r.hasOutStore = ev.hasOutStore;
    };
    {
        CLockerGuard lock(m_treeLock);
        for (VehicleMap* map : {&m_mainVehicles, &m_multiVehicles}) {
            auto v = map->find(treeName);
            if (v != map->end()) copyFields(v->second.device);
        }
    }
    {
        CLockerGuard lock(DeviceListLock());
        for (DeviceInfoRecord& r : DeviceList) {
            if (id == r.deviceId && std::wstring(ev.deviceName) == r.deviceName) {
                copyFields(r);
                break;
            }
        }
    }
    if (known != DeviceMap.end()) copyFields(known->second);

    const int online = ev.state == 1 ? 1 : 0;
    if (m_pConfig) m_pConfig->SetDeviceOnline(ev.deviceName, online);
    if (m_pLoopView) m_pLoopView->SetDeviceOnline(ev.deviceName, online);
    const std::wstring stateText = GetLangText(online ? L"SearchLog_Sonline" : L"SearchLog_Sdown");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::wstring timeText =
        win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec);
    if (m_pPreview) m_pPreview->AddOnOffLineRow(ev.deviceName, timeText, stateText);

    CLockerGuard lock(m_treeLock);
    auto main = m_mainVehicles.find(treeName);
    if (main != m_mainVehicles.end()) UpdateVehicleNode(main->second, ev.state, 0);
    auto multi = m_multiVehicles.find(treeName);
    if (multi != m_multiVehicles.end()) UpdateVehicleNode(multi->second, ev.state, 1);
}

// Any state but 1 counts as offline: a vehicle is counted in or out of its
// group and of the total only when it really changes sides, so repeated or
// unusual states never count it twice.
void CMainFrmDlg::UpdateVehicleNode(TreeItemData& data, int state, int tree) {
    TreeListNode* node = data.deviceNode;
    if (!node) return;
    const bool wasOnline = node->state == 1;
    const bool nowOnline = state == 1;
    node->state = state;
    if (wasOnline == nowOnline) return;
    if (nowOnline) {
        if (tree == 0) ++m_onlineCount;
        node->SetIcon(MAINFRM_ICON_CAR_UP);
    } else {
        if (tree == 0) {
            for (ChannelEntry& ch : data.channels)
                if (ch.node) ch.node->SetIcon(MAINFRM_ICON_CHANNEL_CLOSE);
            if (m_pConfig && m_pConfig->GetConfigDlg()) m_pConfig->GetConfigDlg()->OnDeviceOffline(std::wstring(node->text));
            --m_onlineCount;
        }
        node->SetIcon(MAINFRM_ICON_CAR_DOWN);
    }
    if (tree == 0) RefreshOnlineCount();
    UpdateGroupCount(node, state, tree);
}

void CMainFrmDlg::UpdateGroupCount(TreeListNode* vehicleNode, int state, int tree) {
    if (!vehicleNode || !vehicleNode->parent) return;
    TreeListNode* parent = vehicleNode->parent;
    CLockerGuard lock(m_treeLock);
    GroupIndex& groups = tree == 0 ? m_mainGroups : m_multiGroups;
    auto g = groups.find(parent->key);
    if (g == groups.end()) return;
    g->second.onlineCount += state == 1 ? 1 : -1;
    parent->SetText(CountText(g->second.groupName, g->second.onlineCount, g->second.deviceCount).c_str());
}

void CMainFrmDlg::RefreshOnlineCount() {
    CLockerGuard lock(m_treeLock);
    // The vehicle count follows the tree: the lists may arrive after the
    // window was set up (a direct login), and trees are filled anew.
    if (m_pEtDeviceNumber)
        m_pEtDeviceNumber->SetText(win::Format(L"%d", static_cast<int>(m_mainVehicles.size())).c_str());
    dui::CControlUI* count = m_PaintManager.FindControl(L"Preview_EtOnLineCount");
    if (!count) return;
    count->SetText(win::Format(L"%d", m_onlineCount).c_str());
    const int total = static_cast<int>(DeviceList.size());
    TreeListNode* root = FirstNode(m_pTree);
    if (!root || total < m_onlineCount) return;
    const std::wstring text = CountText(TreeRootLabel(), m_onlineCount, total);
    root->SetText(text.c_str());
    if (TreeListNode* multiRoot = FirstNode(m_pMultiTree)) multiRoot->SetText(text.c_str());
}

// ---- Selection ---------------------------------------------------------------------

void SelectDeviceInTrees(const std::wstring& name, CTreeListUI* source) {
    if (name == SelectedVehicleName) return;
    SelectedVehicleName = name;
    if (!pMainFrmDlg) return;
    TreeSyncSource = source;
    StartTreeSyncTimer(100);
}

void RestartTreeSyncTimer(UINT delayMs) {
    if (!SelectedVehicleName.empty()) StartTreeSyncTimer(delayMs);
}

void SyncTreeSelection() {
    if (!pMainFrmDlg) return;
    CTreeListUI* source = TreeSyncSource;
    for (CTreeListUI* tree : {pMainFrmDlg->GetMainTree(), pMainFrmDlg->GetMultiSelectTree()}) {
        if (!tree || tree == source) continue;
        SelectNodeInTree(tree, pMainFrmDlg);
        TreeSyncSource = tree;
    }
    const program::SyncTree update = program::GetExtraSyncTree();
    if (update.tree && update.tree != source) {
        SelectNodeInTree(update.tree, update.owner);
        TreeSyncSource = update.tree;
    }
}

void SelectNodeInTree(CTreeListUI* tree, dui::INotifyUI* owner) {
    if (!tree || !owner) return;
    TreeListNode* node = nullptr;
    if (!FindNodeByLabel(SelectedVehicleName, tree->GetRoot(), node) || !node) return;
    // A row is made when its branch first opens: the selection opens it.
    if (!tree->IsNodeShown(node)) ExpandCollapsedAncestors(tree, node);
    if (!node->row) return;
    // The other trees follow quietly: the keyboard stays where the operator is
    // typing (a date box, the find box).
    tree->SelectItem(tree->GetItemIndex(node->row), false, false);
    dui::TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_ITEMCLICK;
    msg.pSender = node->row;
    msg.wParam = kSyncItemClick;
    owner->Notify(msg);
}

bool FindNodeByLabel(const std::wstring& label, TreeListNode* start, TreeListNode*& out) {
    if (!start) return false;
    if (start->text == label) {
        out = start;
        return true;
    }
    bool found = false;
    for (TreeListNode* child : start->children) {
        if (child->text == label) {
            out = child;
            return true;
        }
        if (!child->children.empty() && FindNodeByLabel(label, child, out)) found = true;
    }
    return found;
}

void CMainFrmDlg::RevealVehicle(const std::wstring& name) {
    TreeListNode* mainNode = nullptr;
    TreeListNode* multiNode = nullptr;
    {
        CLockerGuard lock(m_treeLock);
        auto m = m_mainVehicles.find(name);
        if (m == m_mainVehicles.end() || !m->second.deviceNode) return;
        mainNode = m->second.deviceNode;
        auto s = m_multiVehicles.find(name);
        if (s != m_multiVehicles.end()) multiNode = s->second.deviceNode;
    }
    ExpandCollapsedAncestors(m_pTree, mainNode);
    ExpandCollapsedAncestors(m_pMultiTree, multiNode);
}

// A find comes from no tree: the sync moves both trees to the vehicle
// (skipping the tree of the last click would leave one of them behind).
void CMainFrmDlg::SelectVehicleByName(const std::wstring& name) {
    RevealVehicle(name);
    SelectedVehicleName = name;
    TreeSyncSource = nullptr;
    if (!name.empty()) StartTreeSyncTimer(100);
}

void CMainFrmDlg::SelectVehicleFromSearchBox() {
    dui::CControlUI* box = m_PaintManager.FindControl(L"Mainfrm_Edit_Search");
    SelectVehicleByName(box ? std::wstring(box->GetText()) : std::wstring());
}

void CMainFrmDlg::PrepareSearchNames() {
    auto names = std::make_shared<kvui::CSearchDeviceWnd::DeviceList>();
    {
        CLockerGuard lock(m_treeLock);
        names->reserve(m_mainVehicles.size());
        for (auto& [name, data] : m_mainVehicles)
            if (data.deviceNode) names->push_back({data.device.deviceId, data.deviceNode->text});
    }
    m_searchNames = std::move(names);
}

void CMainFrmDlg::SearchTree(const std::wstring& text) {
    if (text.empty() || !m_pSearchMenu) return;
    if (!m_searchNames) PrepareSearchNames();
    m_pSearchMenu->ShowMatches(m_searchNames, L"*" + text + L"*");
}

std::wstring CMainFrmDlg::GetSelectedNodeText() {
    if (!m_pTree) return {};
    const int sel = m_pTree->GetCurSel();
    if (sel < 0) return {};
    TreeListNode* node = CTreeListUI::NodeOf(m_pTree->GetItemAt(sel));
    return node ? std::wstring(node->key) : std::wstring();
}
