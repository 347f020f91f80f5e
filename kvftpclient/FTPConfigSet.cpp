/*
 * Fills the rule dialog, checks what the operator entered and hands it over as an UploadRule.
 * InitWindow sets defaults, lays a stored rule over them and clears the result fields, so
 * SetAlarmMode and SetShownRule belong before the dialog opens. A click on OK runs Validate, which
 * reads the controls into the result fields and reports the first fault. GetRule copies those
 * fields afterwards, and the caller tells an accepted rule from a cancelled one by `confirmed`.
 */
#include "kvftpclient/FTPConfigSet.h"

#include <algorithm>
#include <cwchar>

#include "kvftpclient/ToolMessageDialog.h"
#include "win/Format.h"

namespace {

// Seconds since midnight, the date being ignored: 08:30:15 gives 28800 + 1800 + 15 = 30615.
int DaySeconds(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

}  // namespace

void CFTPConfigSet::InitWindow() {
    auto find = [this](const wchar_t* name) { return m_PaintManager.FindControl(name); };
    // The mode hides one of two rows, but the controls in it still exist and Validate still reads
    // them.
    if (dui::CControlUI* c = find(m_bAlarmMode ? L"FTPSet_HorizontalLayout2" : L"FTPSet_HorizontalLayout1"))
        c->SetVisible(false);
    dui::CControlUI* start = find(L"FTPSet_Time_StartTime");
    dui::CControlUI* end = find(L"FTPSet_Time_EndTime");
    // The pointer stays null when the skin lacks the control; SetPickerToday and Validate both
    // skip a null picker.
    m_pStart = start ? static_cast<dui::CDateTimeUI*>(start->GetInterface(L"DateTime")) : nullptr;
    m_pEnd = end ? static_cast<dui::CDateTimeUI*>(end->GetInterface(L"DateTime")) : nullptr;
    SetPickerToday(m_pStart, 2, 0, 0, 0);
    SetPickerToday(m_pEnd, 2, 23, 59, 59);
    for (const wchar_t* name : {L"FTPSet_Edit_BeforSecord", L"FTPSet_Edit_BackSecord"}) {
        if (auto* edit = static_cast<dui::CEditUI*>(find(name) ? find(name)->GetInterface(L"Edit") : nullptr)) {
            edit->SetNumberOnly(true);
            edit->SetText(L"5");
        }
    }
    for (int n = 1; n <= 8; ++n)
        if (dui::CCheckBoxUI* box = CheckBox(win::Format(L"FTPSet_Chk_%d", n).c_str())) box->SetCheck(true);
    for (const wchar_t* name : {L"FTPSet_Lab_Wifi", L"FTPSet_Lab_Ethernet", L"FTPSet_Lab_4g"})
        if (dui::CCheckBoxUI* box = CheckBox(name)) box->SetCheck(true);
    // The stored rule has to follow the defaults, because ShowRule leaves the channels alone in
    // alarm mode and the seconds alone in Record mode.
    if (m_hasShown) ShowRule(m_shown);
    // Clearing the results keeps values of an earlier opening out of GetRule when the operator
    // cancels at once.
    m_channels = m_networks = 0;
    m_secondsBefore = m_secondsAfter = m_start = m_end = 0;
    m_timeText.clear();
    m_bConfirmed = false;
    // Each pair is a control name and its text key. The two often differ, and both second labels
    // share one key.
    const wchar_t* const labels[][2] = {
        {L"FTPSet_Lab_StartTime", L"FTPRecord_Lab_StartTime"}, {L"FTPSet_Lab_EndTime", L"FTPRecord_Lab_EndTime"},
        {L"FTPSet_Lab_AlarmBefor", L"FTPRecord_AlarmBefor"},   {L"FTPSet_Lab_AlarmBack", L"FTPRecord_AlarmBack"},
        {L"FTPSet_Lab_BeforSecord", L"FTPRecord_AlarmSecond"}, {L"FTPSet_Lab_BackSecord", L"FTPRecord_AlarmSecond"},
        {L"FTPSet_Lab_Chn", L"FTPRecord_Chn"},                 {L"FTPSet_Lab_Net", L"FTPConfig_Bt_Net"},
        {L"FTPSet_Lab_Ethernet", L"FTPRecord_Ethernet"},       {L"FTPSet_Bt_OK", L"SearchFilter_btn_ok"},
        {L"FTPSet_Bt_Cancel", L"SearchFilter_btn_cancel"},
    };
    for (const auto& [name, key] : labels)
        if (dui::CControlUI* c = find(name)) c->SetText(LANG(key).c_str());
}

void CFTPConfigSet::ShowRule(const UploadRule& rule) {
    auto clock = [](dui::CDateTimeUI* picker, int seconds) {
        // Splits seconds since midnight into clock fields: 66600 gives 18 hours, 1800 / 60 = 30
        // minutes and 0 seconds.
        SetPickerToday(picker, 2, static_cast<WORD>(seconds / 3600), static_cast<WORD>(seconds % 3600 / 60),
                       static_cast<WORD>(seconds % 60));
    };
    clock(m_pStart, rule.start);
    clock(m_pEnd, rule.end);
    const std::pair<const wchar_t*, int> seconds[] = {{L"FTPSet_Edit_BeforSecord", rule.secondsBefore},
                                                      {L"FTPSet_Edit_BackSecord", rule.secondsAfter}};
    if (m_bAlarmMode)
        for (const auto& [name, value] : seconds)
            if (dui::CControlUI* edit = m_PaintManager.FindControl(name)) edit->SetText(std::to_wstring(value).c_str());
    // Channels belong to record rules only; the alarm-like ones keep the defaults.
    if (!m_bAlarmMode)
        for (int n = 1; n <= 8; ++n)
            if (dui::CCheckBoxUI* box = CheckBox(win::Format(L"FTPSet_Chk_%d", n).c_str()))
                box->SetCheck((rule.channels & (1u << (n - 1))) != 0);
    // These bits must match the ones Validate assembles. A value of 5 ticks Wifi and 4g and clears
    // Ethernet.
    const std::pair<const wchar_t*, std::uint32_t> networks[] = {
        {L"FTPSet_Lab_Wifi", 1u}, {L"FTPSet_Lab_Ethernet", 2u}, {L"FTPSet_Lab_4g", 4u}};
    for (const auto& [name, bit] : networks)
        if (dui::CCheckBoxUI* box = CheckBox(name)) box->SetCheck((rule.networks & bit) != 0);
}

void CFTPConfigSet::Notify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    if (name == L"FTPSet_Bt_Close" || name == L"FTPSet_Bt_Cancel") {
        m_bConfirmed = false;
        // Cancel and OK close with the same code, so only m_bConfirmed tells them apart.
        Close(1);
    } else if (name == L"FTPSet_Bt_OK" && Validate()) {
        // Reached only when Validate has passed; after a failed check the dialog stays open with
        // the entries as typed.
        m_bConfirmed = true;
        Close(1);
    }
}

dui::CCheckBoxUI* CFTPConfigSet::CheckBox(const wchar_t* name) {
    dui::CControlUI* c = m_PaintManager.FindControl(name);
    return c ? static_cast<dui::CCheckBoxUI*>(c->GetInterface(L"CheckBox")) : nullptr;
}

// A box missing from the skin counts as unchecked.
bool CFTPConfigSet::IsChecked(const wchar_t* name) {
    dui::CCheckBoxUI* box = CheckBox(name);
    return box && box->GetCheck();
}

bool CFTPConfigSet::Validate() {
    // Without a picker the time keeps the 0 set by InitWindow.
    if (m_pStart) m_start = DaySeconds(m_pStart->GetTime());
    if (m_pEnd) m_end = DaySeconds(m_pEnd->GetTime());
    m_timeText = CParameterConfig::TimeLabel(static_cast<std::uint32_t>(m_start), static_cast<std::uint32_t>(m_end));
    // Equal times pass, but a range across midnight is refused: 22:00 to 06:00 gives 79200 and
    // 21600.
    if (m_end < m_start) {
        ShowToolMessage(m_hWnd, L"FTPConfigSet_Msg_Time");
        return false;
    }
    // Empty text reads as 0, below the lower limit of 1, and 999999 becomes 100000, still above
    // the upper limit of 180.
    auto seconds = [this](const wchar_t* name) {
        dui::CControlUI* c = m_PaintManager.FindControl(name);
        // Out-of-range digits stay out of range, whatever their length.
        return c ? static_cast<int>(std::clamp(std::wcstol(c->GetText().c_str(), nullptr, 10), 0L, 100000L)) : 0;
    };
    m_secondsBefore = seconds(L"FTPSet_Edit_BeforSecord");
    m_secondsAfter = seconds(L"FTPSet_Edit_BackSecord");
    m_channels = 0;
    // Box n sets bit n - 1, so boxes 1 and 3 give 1 + 4 = 5.
    for (int n = 1; n <= 8; ++n)
        if (IsChecked(win::Format(L"FTPSet_Chk_%d", n).c_str())) m_channels |= 1u << (n - 1);
    m_networks = (IsChecked(L"FTPSet_Lab_Wifi") ? 1u : 0u) | (IsChecked(L"FTPSet_Lab_Ethernet") ? 2u : 0u) |
                 (IsChecked(L"FTPSet_Lab_4g") ? 4u : 0u);
    // Both limits are inclusive. Record mode reads the seconds too but accepts whatever they hold.
    if (m_bAlarmMode &&
        (m_secondsBefore < 1 || m_secondsBefore > 180 || m_secondsAfter < 1 || m_secondsAfter > 180)) {
        ShowToolMessage(m_hWnd, L"FTPConfigSet_Msg_Alarm");
        return false;
    }
    if (!m_networks) {
        ShowToolMessage(m_hWnd, L"FTPConfigSet_Msg_Net");
        return false;
    }
    // Alarm mode may end with no channel ticked; a record rule needs at least one.
    if (!m_bAlarmMode && !m_channels) {
        ShowToolMessage(m_hWnd, L"FTPConfigSet_Msg_Chn");
        return false;
    }
    return true;
}

// The fields are copied whether or not the rule was confirmed. After a refused OK and then Cancel
// they hold the refused entries, with `confirmed` false.
void CFTPConfigSet::GetRule(UploadRule* rule) const {
    if (!rule) return;
    rule->channels = m_channels;
    rule->networks = m_networks;
    rule->secondsBefore = m_secondsBefore;
    rule->secondsAfter = m_secondsAfter;
    rule->start = m_start;
    rule->end = m_end;
    rule->timeText = m_timeText;
    rule->confirmed = m_bConfirmed;
}
