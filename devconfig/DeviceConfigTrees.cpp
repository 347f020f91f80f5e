// The device part's two trees: filled once from the global group and device
// lists, and kept current when vehicles go online or offline.
#include "devconfig/ConfigIds.h"
#include "devconfig/DeviceConfig.h"
#include "shell/SystemDep.h"

void CDeviceConfig::FillTree(dui::CTreeListUI* tree, GroupIndex& groups, VehicleIndex& vehicles, bool multi) {
    if (GroupList.empty() || DeviceList.empty() || !tree) return;
    dui::SetScrollBarSkin(tree);
    const wchar_t* check = multi ? TREELIST_UNCHECKED : L"";
    dui::TreeListNode* root = tree->AddNode(configids::kIconRoot, GetLangText(L"MainFrm_TreeControl").c_str(),
                                            dui::TREENODE_ROOTROW, 0, nullptr, check);
    if (!root) return;

    // A group whose parent is not (yet) known is left out, with its vehicles.
    for (const GroupRecord& g : GroupList) {
        dui::TreeListNode* parent = root;
        const bool child = g.parentGroup[0] != L'\0';
        if (child) {
            auto p = groups.find(g.parentGroup);
            if (p == groups.end() || !p->second.node) continue;
            parent = p->second.node;
        }
        dui::TreeListNode* node =
            tree->AddNode(configids::kIconGroup, g.groupName, dui::TREENODE_GROUP, 0, parent, check);
        if (!node) continue;
        if (child) node->key = g.groupName;
        GroupEntry entry;
        CopyText(entry.groupName, g.groupName);
        CopyText(entry.parentGroup, g.parentGroup);
        entry.node = node;
        groups.emplace(g.groupName, entry);
    }
    if (!m_pControl) return;

    CLockerGuard lock(m_lock);
    for (const DeviceInfoRecord& d : DeviceList) {
        auto g = groups.find(d.groupName);
        if (g == groups.end() || !g->second.node) continue;
        const bool online = d.state == 1;
        dui::TreeListNode* car = tree->AddNode(online ? configids::kIconCarUp : configids::kIconCarDown,
                                               d.deviceName, dui::TREENODE_VEHICLE, 0, g->second.node, check);
        if (!car) continue;
        car->key = d.deviceId;
        car->state = online ? 1 : d.state;
        car->channelCount = d.maxChannels;
        VehicleEntry entry;
        entry.device = d;
        entry.node = car;
        vehicles.emplace(d.deviceName, entry);
    }
}

void CDeviceConfig::SetDeviceOnline(const std::wstring& vehicleName, int online) {
    CLockerGuard lock(m_lock);
    auto single = m_vehicles.find(vehicleName);
    auto multi = m_multiVehicles.find(vehicleName);
    if (single == m_vehicles.end() || multi == m_multiVehicles.end() || !single->second.node ||
        !multi->second.node)
        return;
    for (dui::TreeListNode* node : {single->second.node, multi->second.node}) {
        node->state = online ? 1 : 0;
        node->SetIcon(online ? configids::kIconCarUp : configids::kIconCarDown);
    }
}
