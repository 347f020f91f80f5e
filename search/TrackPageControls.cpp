/*
 * Prepares the controls the track replay pages have in common and turns the operator's actions on
 * them into settings of the CTrackReplay. InitTrackControls sets the start state once the skin is
 * loaded; after that HandleTrackControl takes the notifications and changes the replay's flags and
 * interval. The replay is not called to act on a flag here. Controls are looked up by name under
 * the given root, and one that the skin lacks is skipped.
 */
#include "search/TrackPageControls.h"

#include <string>
#include <utility>

#include "search/SearchWnd.h"
#include "shell/SystemDep.h"
#include "shell/web/WkeWebkit.h"

namespace {

void SetVisible(dui::CControlUI* root, LPCTSTR name, bool visible) {
    if (dui::CControlUI* c = dui::FindByName(root, name)) c->SetVisible(visible);
}

}  // namespace

// Class names are compared without regard to case. Null means that the class is not one of these
// two; otherwise the caller receives a new control.
dui::CControlUI* CreateTrackPageControl(LPCTSTR pstrClass) {
    if (dui::CompareNoCase(pstrClass, L"wkeWebkit") == 0) return new kvweb::CWkeWebkitUI;
    if (dui::CompareNoCase(pstrClass, L"AnimationTabLayout") == 0) return new dui::CAnimationTabLayoutUI;
    return nullptr;
}

void InitTrackControls(dui::CControlUI* root, CTrackReplay& replay) {
    SetVisible(root, L"histroy_Label_Schedule", false);
    // The default range spans whole days, from 00:00:00 on the start picker to 23:59:59 on the end
    // picker.
    PreparePicker(dui::FindByName(root, L"history_detimestart"), 0, 0, 0);
    PreparePicker(dui::FindByName(root, L"history_detimeen"), 23, 59, 59);
    static const std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
        {L"history_labstarttime", L"History_lbdatestart"}, {L"history_labendtime", L"History_lbdateend"},
        {L"history_btplayback", L"History_btnplayback"},   {L"history_btplaypause", L"History_btnplaypause"},
        {L"history_btplayrenew", L"History_btnplayrenew"}, {L"history_btstop", L"History_btnstop"},
        {L"history_btclear", L"History_btnclear"},         {L"history_btoutput", L"History_btnoutput"},
        {L"history_btinput", L"History_btninput"},         {L"history_labslow", L"History_lbslow"},
        {L"history_labfast", L"History_lbfast"},           {L"history_labplay", L"History_lbplayinfo"},
        {L"history_mileage", L"History_LHmile"},           {L"history_optgpsinfo", L"History_optgpsinfo"},
        {L"history_optspeedgraph", L"History_optspeedgraph"}, {L"histroy_Label_Schedule", L"History_Schedule"}};
    for (const auto& [name, id] : kTexts)
        if (dui::CControlUI* c = dui::FindByName(root, name)) c->SetText(GetLangText(id).c_str());
    ShowTrackPlayButtons(root, false);
    if (auto* speed = static_cast<dui::CSliderUI*>(dui::FindByName(root, L"history_slider1"))) {
        speed->SetMinValue(0);
        // Steps count from 0, so the highest slider value is one less than their number.
        speed->SetMaxValue(CTrackReplay::kSpeedSteps - 1);
        speed->SetValue(CTrackReplay::kDefaultStep);
        speed->SetToolTip(GetLangText(CTrackReplay::TooltipOfStep(CTrackReplay::kDefaultStep)).c_str());
    }
    if (auto* progress = static_cast<dui::CSliderUI*>(dui::FindByName(root, L"history_gress1"))) {
        progress->SetMinValue(0);
        progress->SetMaxValue(100);
        progress->SetValue(0);
    }
    // Set outside the slider's block, so the replay has its default interval even when the skin
    // has no speed slider. It uses the same step as the slider, so the two agree.
    replay.IntervalMs = CTrackReplay::IntervalOfStep(CTrackReplay::kDefaultStep);
}

// Shows either Play or Pause. Resume is hidden in both states, as it appears only while a replay
// is paused, through HandleTrackControl.
void ShowTrackPlayButtons(dui::CControlUI* root, bool playing) {
    SetVisible(root, L"history_btplayback", !playing);
    SetVisible(root, L"history_btplaypause", playing);
    SetVisible(root, L"history_btplayrenew", false);
}

// Returns true when the notification was one of these controls, and false so that the caller can
// try its own.
bool HandleTrackControl(dui::TNotifyUI& msg, dui::CControlUI* root, CTrackReplay& replay) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"history_btplaypause") {
            SetVisible(root, L"history_btplaypause", false);
            SetVisible(root, L"history_btplayrenew", true);
            replay.Pause = 1;
        } else if (name == L"history_btplayrenew") {
            SetVisible(root, L"history_btplaypause", true);
            SetVisible(root, L"history_btplayrenew", false);
            replay.Pause = 0;
        } else if (name == L"history_btstop") {
            ShowTrackPlayButtons(root, false);
            // Stop drops a pending pause, seek and clear before it raises its own flag, so none of
            // them is left over from the stopped replay.
            replay.Pause = 0;
            replay.Seek = 0;
            replay.Clear = 0;
            replay.Stop = 1;
        } else if (name == L"history_btclear") {
            // Only a flag is set, as the map is cleared by the running replay.
            // CTrackPage::HandleReplayControl deals with the idle case before it calls this
            // function.
            replay.Clear = 1;
        } else {
            return false;
        }
        return true;
    }
    if (type == DUI_MSGTYPE_VALUECHANGED && name == L"history_slider1") {
        auto* speed = static_cast<dui::CSliderUI*>(msg.pSender);
        const int step = speed->GetValue();
        // The interval and the tooltip come from the same step, so a drag during a replay changes
        // both together.
        replay.IntervalMs = CTrackReplay::IntervalOfStep(step);
        speed->SetToolTip(GetLangText(CTrackReplay::TooltipOfStep(step)).c_str());
        return true;
    }
    if (type == DUI_MSGTYPE_SELECTCHANGED) {
        auto* tabs = static_cast<dui::CTabLayoutUI*>(dui::FindByName(root, L"HistroyFrm_TabLayout"));
        // Without the tab control both options fall through to false, as does a selection change
        // from another control.
        if (tabs && name == L"history_optgpsinfo") tabs->SelectItem(0);
        else if (tabs && name == L"history_optspeedgraph") tabs->SelectItem(1);
        else return false;
        return true;
    }
    return false;
}
