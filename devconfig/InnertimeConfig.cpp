/*
 * Shows and saves one device parameter, the TIME item of the block GPSINNERTIME2, on top of
 * CDevicePage. Reading is split in two: ReadDevice asks the device and returns a function that
 * later fills the edit. A click on save goes through Notify to WriteInnerTime, which checks the
 * typed text before anything is sent.
 */
#include "devconfig/InnertimeConfig.h"

#include "control/Dravlink.h"
#include "devconfig/ParamText.h"

namespace {

constexpr const wchar_t* kField = L"SystemConfig_cmb_Gpsinnertime";
constexpr int kMaxInterval = 600;

}  // namespace

CInnertimeConfig::CInnertimeConfig(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"SystemConfig") {}

// The worker is a member of this class and its read ends in the ReadDevice override, so it has to
// stop here, before either is gone.
CInnertimeConfig::~CInnertimeConfig() { StopPage(); }

void CInnertimeConfig::InitPage(CConfigDlg* owner) {
    SetOwnTexts({L"SystemConfig_text_Gpsinnertime", L"SystemConfig_btn_Save"});
    StartPage(owner, m_worker, L"SystemConfig_Label_Schedule");
}

void CInnertimeConfig::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (HandleDeviceNotify(msg, tree, L"Config_Innertime_Info", L"SystemConfig_btn_Save") && CheckSaveDevice())
        WriteInnerTime(CurrentDeviceId());
}

std::function<void()> CInnertimeConfig::ReadDevice(const std::wstring& deviceId) {
    const std::wstring answer = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"GPSINNERTIME2") : std::wstring();
    if (answer.empty()) return nullptr;
    return [this, value = devparam::ItemValue(answer)] {
        if (dui::CControlUI* c = Find(kField)) c->SetText(value.c_str());
    };
}

void CInnertimeConfig::WriteInnerTime(const std::wstring& deviceId) {
    dui::CControlUI* field = Find(kField);
    const std::wstring typed = field ? std::wstring(field->GetText()) : std::wstring();
    const int seconds = devparam::ReadNumber(typed);
    // Both ends are accepted: 0 and 600 go on, 601 is refused before any device call.
    if (seconds < 0 || seconds > kMaxInterval) {
        ShowMessage(L"SystemConfig_Message_ClueOn", L"SystemConfig_text_InnerAlert");
        return;
    }
    devparam::WriteText text;
    // The typed text is passed on, not the parsed number, which serves only the range check.
    text.Typed(L"TIME", typed);
    if (!text.Acceptable()) {
        ShowTypedValueRefused();
        return;
    }
    // Without a control the result is -1, so the user gets the error message.
    const long result = m_pControl ? m_pControl->SetDeviceParam(deviceId, L"GPSINNERTIME2", text.Text()) : -1;
    if (result == 0) {
        ShowMessage(L"SystemConfig_Message_ClueOn", L"SystemConfig_Message_Succeed");
    } else {
        ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_Message_Error");
    }
}
