/*
 * Fills a vehicle tree from the program's group and device lists and later switches the vehicles'
 * icons. Fill makes one pass over the groups, entering each added node in an index, and then hangs
 * each vehicle under the group it finds there. SetOnline uses the vehicle index to reach a row
 * without searching the tree.
 */
#include "devconfig/ConfigTrees.h"

#include "devconfig/ConfigIds.h"
#include "shell/SystemDep.h"

namespace configtree {

void Fill(dui::CTreeListUI* tree, GroupIndex& groups, VehicleIndex& vehicles, bool withCheck, bool withVehicles,
          Locker& lock) {
    if (GroupList.empty() || DeviceList.empty() || !tree) return;
    dui::SetScrollBarSkin(tree);
    const wchar_t* check = withCheck ? TREELIST_UNCHECKED : L"";
    dui::TreeListNode* root = tree->AddNode(configids::kIconRoot, GetLangText(L"MainFrm_TreeControl").c_str(),
                                            dui::TREENODE_ROOTROW, 0, nullptr, check);
    if (!root) return;

    for (const GroupRecord& g : GroupList) {
        dui::TreeListNode* parent = root;
        const bool child = g.parentGroup[0] != L'\0';
        if (child) {
            // The parent is looked up among the groups already added, so a parent has to come
            // before its children in GroupList.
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
        // Entered after the node exists, so that later child groups and the vehicles can find it.
        // The first entry of a name is kept.
        groups.emplace(g.groupName, entry);
    }
    if (!withVehicles) return;

    // Only the vehicle pass needs the lock; the group index is filled without it.
    CLockerGuard guard(lock);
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
        // Indexed by name, not by id, because both SetOnline and the search look a vehicle up by
        // its name.
        vehicles.emplace(d.deviceName, VehicleEntry{d.deviceId, car});
    }
}

bool SetOnline(VehicleIndex& vehicles, const std::wstring& vehicleName, bool online) {
    auto it = vehicles.find(vehicleName);
    if (it == vehicles.end() || !it->second.node) return false;
    it->second.node->state = online ? 1 : 0;
    it->second.node->SetIcon(online ? configids::kIconCarUp : configids::kIconCarDown);
    return true;
}

}  // namespace configtree
