/*
 * Reads a recorder's identity and version blocks, shows them in edits and writes the identity
 * block back. ReadDevice runs on the worker and touches no control: it parses both answers into
 * plain values and returns a closure that fills the edits on the UI thread. The kBusFields table
 * drives clearing, parsing, filling and saving, so its row order has to stay that of the device's
 * answer.
 */
#include "devconfig/DeviceInfo.h"

#include "control/Dravlink.h"
#include "devconfig/ParamText.h"

namespace {

// The fields "BUSINFO" fills, in the device's order, and the keys they are
// written with.
constexpr std::pair<const wchar_t*, const wchar_t*> kBusFields[] = {
    {L"DeviceInfo_edit_show_dvrId", L"NEWDEVID"},
    {L"DeviceInfo_edit_show_dvrname", L"DEVICENAME"},
    {L"DeviceInfo_edit_show_carno", L"LPN"},
    {L"DeviceInfo_edit_show_linenumber", L"LINENUM"},
    {L"DeviceInfo_edit_show_producenumber", L"PRODUCTNUM"},
};
// Kept out of kBusFields so that Save never writes the model and version back.
constexpr const wchar_t* kModel = L"DeviceInfo_edit_show_dvrmodel";
constexpr const wchar_t* kVersion = L"DeviceInfo_edit_show_version";

}  // namespace

CDeviceInfo::CDeviceInfo(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"DeviceInfo") {}

// The worker has to stop while m_worker and this class's ReadDevice still exist; both are gone
// before the base destructor runs.
CDeviceInfo::~CDeviceInfo() { StopPage(); }

void CDeviceInfo::InitPage(CConfigDlg* owner) {
    SetOwnTexts({L"DeviceInfo_text_dvrid", L"DeviceInfo_text_dvrname", L"DeviceInfo_text_show_carno",
                 L"DeviceInfo_text_linenumber", L"DeviceInfo_text_producenumber", L"DeviceInfo_text_dvrmodel",
                 L"DeviceInfo_text_version", L"DeviceInfo_btn_Save"});
    StartPage(owner, m_worker, L"deviceinfoconfig_Label_Schedule");
}

void CDeviceInfo::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (HandleDeviceNotify(msg, tree, L"Config_Device_Info", L"DeviceInfo_btn_Save")) Save();
}

void CDeviceInfo::ClearFields() {
    for (const auto& [edit, key] : kBusFields)
        if (dui::CControlUI* c = Find(edit)) c->SetText(L"");
    for (const wchar_t* edit : {kModel, kVersion})
        if (dui::CControlUI* c = Find(edit)) c->SetText(L"");
}

// Gives exactly one entry per kBusFields row, which lets the closure in ReadDevice index the
// result without a length check.
std::vector<std::wstring> CDeviceInfo::ParseBusInfo(const std::wstring& answer) {
    devparam::PositionalReader reader(answer);
    std::vector<std::wstring> values;
    for (size_t i = 0; i < std::size(kBusFields); ++i) values.push_back(reader.Next());
    return values;
}

std::pair<std::wstring, std::wstring> CDeviceInfo::ParseSysVer(const std::wstring& answer) {
    devparam::PositionalReader reader(answer);
    std::wstring model = reader.Next();
    reader.Skip();
    return {model, reader.RestValue()};
}

std::function<void()> CDeviceInfo::ReadDevice(const std::wstring& deviceId) {
    const std::wstring bus = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"BUSINFO") : std::wstring();
    const std::wstring ver = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"SYSVER") : std::wstring();
    // An empty answer, which is also what a missing control gives, leaves its optional unset. The
    // closure then leaves those fields untouched, so one block can fail while the other is still
    // shown.
    std::optional<std::vector<std::wstring>> busValues;
    std::optional<std::pair<std::wstring, std::wstring>> verValues;
    if (!bus.empty()) busValues = ParseBusInfo(bus);
    if (!ver.empty()) verValues = ParseSysVer(ver);
    // Captures copies of the values, since the locals are gone by the time the UI thread runs it.
    return [this, busValues, verValues] {
        if (busValues) {
            for (size_t i = 0; i < std::size(kBusFields); ++i)
                if (dui::CControlUI* c = Find(kBusFields[i].first)) c->SetText((*busValues)[i].c_str());
        }
        if (verValues) {
            if (dui::CControlUI* c = Find(kModel)) c->SetText(verValues->first.c_str());
            if (dui::CControlUI* c = Find(kVersion)) c->SetText(verValues->second.c_str());
        }
    };
}

void CDeviceInfo::Save() {
    if (!CheckSaveDevice()) return;
    devparam::WriteText text;
    for (const auto& [edit, key] : kBusFields) {
        dui::CControlUI* c = Find(edit);
        text.Typed(key, devparam::Trim(c ? std::wstring(c->GetText()) : std::wstring()));
    }
    // Checked after all the fields are collected, so one refused value stops the whole write.
    if (!text.Acceptable()) {
        ShowTypedValueRefused();
        return;
    }
    // Without a control the result is -1 and the operator sees the error message; only 0 counts as
    // success.
    const long result = m_pControl ? m_pControl->SetDeviceParam(CurrentDeviceId(), L"BUSINFO", text.Text()) : -1;
    ShowPrefixMessage(result == 0 ? L"_Message_Succeed" : L"_Message_Error");
}
