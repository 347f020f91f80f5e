/*
 * Shows the selected vehicle's raised linkage alarms as one line of text and passes on the request
 * to clear them. Showing a vehicle writes its name into a control, and clearing reads the name
 * back from there, so that control is the only record of the vehicle concerned. Without a linkage
 * page the line says there are no alarms and clearing does nothing.
 */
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
    ShowAlarmList({});
    SetLabel(L"MainFrm_ClearAlarm", L"MainFrm_ClearAlarm");
}

void CMainFrmAlarmInfo::ShowVehicle(const std::wstring& vehicleName) {
    if (!m_pRoot) return;
    SetText(Find(L"MainFrm_AlarmInfo_EtID"), vehicleName);
    std::set<int> types;
    std::wstring list;
    if (m_pLinkage && m_pLinkage->ActiveAlarmsOf(vehicleName, types)) {
        for (int type : types) {
            // Keeps the index inside the table, whose slot 0 is null.
            if (type < 1 || type > 9) continue;
            list += GetLangText(kTypeNames[type]) + L";";
        }
    }
    // Drops the last separator: types 2 and 4 give "name2;name4", in ascending order because the
    // set is sorted.
    if (!list.empty()) list.pop_back();
    ShowAlarmList(list);
}

void CMainFrmAlarmInfo::ShowAlarmList(const std::wstring& list) {
    // Red is for alarms; without any the line says so in the panel's
    // plain colour.
    auto* label = dynamic_cast<dui::CLabelUI*>(Find(L"MainFrm_AlarmInfo_AlarmInfo"));
    // The cast also gives null when the skin has no such control.
    if (!label) return;
    label->SetTextColor(list.empty() ? kNoAlarmColour : kAlarmColour);
    SetText(label, list.empty() ? GetLangText(L"MainFrm_AlarmInfo_None") : list);
}

void CMainFrmAlarmInfo::ClearAlarm() {
    dui::CControlUI* id = Find(L"MainFrm_AlarmInfo_EtID");
    const std::wstring name = id ? std::wstring(id->GetText()) : std::wstring();
    if (name.empty() || !m_pLinkage) return;
    CAlaramLinkTodoThread& todo = m_pLinkage->TodoThread();
    // The callback is fetched once, tested, then called with code 2 and after it code 0, both for
    // the same vehicle.
    if (CAlaramLinkTodoThread::Callback callback = todo.GetCallback()) {
        callback(2, name, todo.GetCallbackUser());
        callback(0, name, todo.GetCallbackUser());
    }
}
