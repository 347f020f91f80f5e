#include "mainwnd/MainFrmAlarmInfo.h"

#include <set>

#include "devconfig/AlarmLinkage.h"
#include "shell/SystemDep.h"

namespace {

// The names of the linkage types 1 to 9.
constexpr const wchar_t* kTypeNames[] = {
    nullptr,
    L"AlarmLinkage_SpeedAlarm",
    L"AlarmLinkage_STSignalPolice",
    L"AlarmLinkage_STfatiguedrive",
    L"AlarmLinkage_ShelterAlarm",
    L"AlarmLinkage_MergencyAlarm",
    L"AlarmLinkage_DetectionType1Alarm",
    L"AlarmLinkage_TirePressAlarm",
    L"AlarmLinkage_SDError",
    L"AlarmLinkage_HDDError",
};

}  // namespace

void CMainFrmAlarmInfo::InitTexts() {
    SetLabel(L"MainFrm_AlarmInfo_StID", L"MainFrm_AlarmInfo_StID");
    SetLabel(L"MainFrm_AlarmInfo_Alarm", L"MainFrm_AlarmInfo_Alarm");
    SetLabel(L"MainFrm_AlarmInfo_AlarmInfo", L"MainFrm_NoVideoLoss");
    SetLabel(L"MainFrm_ClearAlarm", L"MainFrm_ClearAlarm");
}

void CMainFrmAlarmInfo::ShowVehicle(const std::wstring& vehicleName) {
    if (!m_pRoot) return;
    SetText(Find(L"MainFrm_AlarmInfo_EtID"), vehicleName);
    std::set<int> types;
    std::wstring list;
    if (m_pLinkage && m_pLinkage->ActiveAlarmsOf(vehicleName, types)) {
        for (int type : types) {
            if (type < 1 || type > 9) continue;
            list += GetLangText(kTypeNames[type]) + L";";
        }
    }
    if (list.empty()) list = GetLangText(L"MainFrm_NoVideoLoss");
    else list.pop_back();
    SetText(Find(L"MainFrm_AlarmInfo_AlarmInfo"), list);
}

void CMainFrmAlarmInfo::ClearAlarm() {
    dui::CControlUI* id = Find(L"MainFrm_AlarmInfo_EtID");
    const std::wstring name = id ? std::wstring(id->GetText()) : std::wstring();
    if (name.empty() || !m_pLinkage) return;
    CAlaramLinkTodoThread& todo = m_pLinkage->TodoThread();
    if (CAlaramLinkTodoThread::Callback callback = todo.GetCallback()) {
        callback(2, name, todo.GetCallbackUser());
        callback(0, name, todo.GetCallbackUser());
    }
}
