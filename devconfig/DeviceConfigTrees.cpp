// The device part's two trees: filled once from the global group and device
// lists, and kept current when vehicles go online or offline.
#include "devconfig/DeviceConfig.h"

void CDeviceConfig::FillTree(dui::CTreeListUI* tree, GroupIndex& groups, VehicleIndex& vehicles, bool multi) {
    configtree::Fill(tree, groups, vehicles, multi, m_pControl != nullptr, m_lock);
}

void CDeviceConfig::SetDeviceOnline(const std::wstring& vehicleName, int online) {
    CLockerGuard lock(m_lock);
    auto single = m_vehicles.find(vehicleName);
    auto multi = m_multiVehicles.find(vehicleName);
    if (single == m_vehicles.end() || multi == m_multiVehicles.end() || !single->second.node ||
        !multi->second.node)
        return;
    configtree::SetOnline(m_vehicles, vehicleName, online != 0);
    configtree::SetOnline(m_multiVehicles, vehicleName, online != 0);
}
