/*
 * Shows and saves a recorder's system settings, which travel as four parameter blocks: system,
 * time adjustment, overspeed alarm and fatigue alarm. BeforeLoad notes the device type and
 * rebuilds the key-lock list, ReadDevice fetches the blocks and ParseAll turns them into Values,
 * and the function it returns stores the raw list values and calls Show. WriteSystemConfig goes
 * the other way, from the controls to four block texts. The raw values in m_sent link the two
 * directions: a list without a selection is saved with what the device last sent.
 */
#include "devconfig/SystemConfig.h"

#include <iterator>

#include "control/Dravlink.h"
#include "devconfig/ParamText.h"
#include "shell/SystemDep.h"

namespace {

using comboitems::Entry;
using comboitems::Fill;

// An entry holds an item name, a text id and a tag. Where the tags are all 0, the position in the
// table is the device's value, so these entries must keep their order.
constexpr Entry kDiskFull[] = {{L"DiskFull_Combo_0", L"SystemConfig_SelOverWrite0", 0},
                               {L"DiskFull_Combo_1", L"SystemConfig_SelOverWrite1", 0}};
constexpr Entry kLanguage[] = {{L"language_Combo_0", L"Login_BtChinese", 0},
                               {L"language_Combo_1", L"Login_BtEnglish", 0},
                               {L"language_Combo_2", L"Login_BtChin", 0}};
// The tags are seconds. The device sends and receives the seconds, while the list works with
// positions, so reading looks up the tag and saving writes it.
constexpr Entry kKeyLockOld[] = {
    {L"KeyboardLockTime_Combo_0", L"SystemConfig_SelLockTime0", 0},
    {L"KeyboardLockTime_Combo_1", L"SystemConfig_SelLockTime1", 60},
    {L"KeyboardLockTime_Combo_2", L"SystemConfig_SelLockTime2", 120},
    {L"KeyboardLockTime_Combo_3", L"SystemConfig_SelLockTime3", 300},
    {L"KeyboardLockTime_Combo_4", L"SystemConfig_SelLockTime4", 600},
    {L"KeyboardLockTime_Combo_5", L"SystemConfig_SelLockTime5", 1200},
    {L"KeyboardLockTime_Combo_6", L"SystemConfig_SelLockTime6", 1800},
};
// The shorter list for new device types, without 120 and 1200 seconds. Positions therefore differ
// between the tables: 300 seconds is position 3 in the old one and 2 here.
constexpr Entry kKeyLockNew[] = {
    {L"KeyboardLockTime_Combo_0", L"SystemConfig_SelLockTime0", 0},
    {L"KeyboardLockTime_Combo_1", L"SystemConfig_SelLockTime1", 60},
    {L"KeyboardLockTime_Combo_3", L"SystemConfig_SelLockTime3", 300},
    {L"KeyboardLockTime_Combo_4", L"SystemConfig_SelLockTime4", 600},
    {L"KeyboardLockTime_Combo_6", L"SystemConfig_SelLockTime6", 1800},
};
constexpr Entry kSwitchTime[] = {
    {L"SwitchTime_Combo_0", L"SystemConfig_SelSwitchTime0", 0},
    {L"SwitchTime_Combo_1", L"SystemConfig_SelSwitchTime1", 5},
    {L"SwitchTime_Combo_2", L"SystemConfig_SelSwitchTime2", 10},
    {L"SwitchTime_Combo_3", L"SystemConfig_SelSwitchTime3", 20},
    {L"SwitchTime_Combo_4", L"SystemConfig_SelSwitchTime4", 30},
    {L"SwitchTime_Combo_5", L"SystemConfig_SelSwitchTime5", 60},
    {L"SwitchTime_Combo_6", L"SystemConfig_SelSwitchTime6", 120},
    {L"SwitchTime_Combo_7", L"SystemConfig_SelSwitchTime7", 300},
};
constexpr Entry kStartMode[] = {{L"startmod_Combo_0", L"SystemConfig_StartModeAcc", 0},
                                {L"startmod_Combo_1", L"SystemConfig_StartModeTime", 0}};
constexpr Entry kAdjustMode[] = {{L"ajusttimeset_Combo_0", L"SystemConfig_Selajusttime0", 0},
                                 {L"ajusttimeset_Combo_1", L"SystemConfig_Selajusttime1", 0},
                                 {L"ajusttimeset_Combo_2", L"SystemConfig_Selajusttime2", 0}};
constexpr Entry kZone[] = {{L"zone_Combo_0", L"SystemConfig_timezone0", 0},
                           {L"zone_Combo_1", L"SystemConfig_timezone1", 0}};
// Used for new device types only; older ones show the delay in an edit field. The tags are seconds
// and are written as the block's value.
constexpr Entry kPreviewDelay[] = {
    {L"0", L"SystemConfig_cmb_0s", 0},    {L"1", L"SystemConfig_cmb_5s", 5},
    {L"2", L"SystemConfig_cmd_10s", 10},  {L"3", L"SystemConfig_cmd_20s", 20},
    {L"4", L"SystemConfig_cmd_30s", 30},  {L"5", L"SystemConfig_cmd_1m", 60},
    {L"6", L"SystemConfig_cmd_2m", 120},  {L"7", L"SystemConfig_cmd_5m", 300},
};

constexpr const wchar_t* kDiskFullList = L"SystemConfig_cmb_DiskFull";
constexpr const wchar_t* kStandardList = L"SystemConfig_cmb_standard";
constexpr const wchar_t* kLanguageList = L"SystemConfig_cmb_language";
constexpr const wchar_t* kKeyLockList = L"SystemConfig_cmb_KeyboardLockTime";
constexpr const wchar_t* kSwitchList = L"SystemConfig_cmb_SwitchTime";
constexpr const wchar_t* kStartList = L"SystemConfig_cmb_startmod";
constexpr const wchar_t* kAdjustList = L"SystemConfig_cmb_ajusttimeset";
constexpr const wchar_t* kZoneList = L"SystemConfig_cmb_zone";
constexpr const wchar_t* kPreviewList = L"SystemConfig_cmd_PrivewDelay";
constexpr const wchar_t* kPreviewEdit = L"SystemConfig_edit_PrivewDelay";

// The order is shared with the values array in Show and the keys array in WriteSystemConfig:
// enable, display, buzzer, voice. Moving a box here would tie it to another switch.
constexpr const wchar_t* kSpeedBoxes[] = {L"SystemConfig_speed_opt_use", L"SystemConfig_speed_opt_show",
                                          L"SystemConfig_speed_opt_be", L"SystemConfig_speed_opt_voice"};
constexpr const wchar_t* kDriverBoxes[] = {L"SystemConfig_driver_opt_use", L"SystemConfig_driver_opt_show",
                                           L"SystemConfig_driver_opt_be", L"SystemConfig_driver_opt_voice"};

// Gives the position of the entry whose tag equals the value, or 0, the first item, when there is
// none. In kSwitchTime, 20 gives 3 and 45 gives 0.
template <size_t N>
int IndexOfTag(const Entry (&entries)[N], int value) {
    for (size_t i = 0; i < N; ++i)
        if (static_cast<int>(entries[i].tag) == value) return static_cast<int>(i);
    return 0;
}

}  // namespace

CSystemConfig::CSystemConfig(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"SystemConfig") {}

// StopPage is called here, while this class's members and its ReadDevice override still exist; by
// the time the base destructor runs they are gone.
CSystemConfig::~CSystemConfig() { StopPage(); }

void CSystemConfig::InitPage(CConfigDlg* owner) {
    SetOwnTexts({L"SystemConfig_text_DiskFull",        L"SystemConfig_text_SwitchTime",
                 L"SystemConfig_text_startmod",        L"SystemConfig_text_language",
                 L"SystemConfig_text_standard",        L"SystemConfig_text_WriteDelay",
                 L"SystemConfig_text_ShutDelay",       L"SystemConfig_text_PrivewDelay",
                 L"SystemConfig_text_KeyboardLockTime", L"SystemConfig_text_ajusttimeset",
                 L"SystemConfig_text_zonenum",         L"SystemConfig_speed_txt_speedalarm",
                 L"SystemConfig_speed_txt_use",        L"SystemConfig_speed_txt_show",
                 L"SystemConfig_speed_txt_be",         L"SystemConfig_speed_txt_voice",
                 L"SystemConfig_speed_txt_km",         L"SystemConfig_driver_txt_speedalarm",
                 L"SystemConfig_driver_txt_use",       L"SystemConfig_driver_txt_show",
                 L"SystemConfig_driver_txt_be",        L"SystemConfig_driver_txt_voice",
                 L"SystemConfig_txt_hours",            L"SystemConfig_txt_minute",
                 L"SystemConfig_btn_Save",             L"SystemConfig_text_zone"});
    Fill(FindCombo(kDiskFullList), kDiskFull);
    // These labels are the names themselves, not text ids as in the tables above.
    const Entry standards[] = {{L"standard_Combo_0", L"PAL", 0}, {L"standard_Combo_1", L"NTSC", 0}};
    Fill(FindCombo(kStandardList), standards, false);
    Fill(FindCombo(kLanguageList), kLanguage);
    Fill(FindCombo(kKeyLockList), kKeyLockOld);
    Fill(FindCombo(kSwitchList), kSwitchTime);
    Fill(FindCombo(kStartList), kStartMode);
    Fill(FindCombo(kAdjustList), kAdjustMode);
    Fill(FindCombo(kZoneList), kZone);
    Fill(FindCombo(kPreviewList), kPreviewDelay);
    for (const wchar_t* list :
         {kDiskFullList, kStandardList, kLanguageList, kKeyLockList, kSwitchList, kStartList, kAdjustList, kZoneList})
        comboitems::Select(FindCombo(list), 0);
    // The preview list and the preview edit field stand for the same setting. The page starts with
    // the list hidden, and Show switches between them by device type.
    SetVisible(kPreviewList, false);
    StartPage(owner, m_worker, L"SystemConfig_Label_Schedule");
}

void CSystemConfig::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    // CheckSaveDevice is asked only when HandleDeviceNotify returned true, and nothing is written
    // unless both agree.
    if (HandleDeviceNotify(msg, tree, L"Config_Device_System", L"SystemConfig_btn_Save") && CheckSaveDevice())
        WriteSystemConfig(CurrentDeviceId());
}

// Fixes the device type for the coming read, so that ParseAll looks up the key-lock position in
// the same table the list is filled from here.
void CSystemConfig::BeforeLoad() {
    m_bLoadNewDevice = bNewDeviceType(CurrentDeviceId());
    RebuildKeyLockList();
}

void CSystemConfig::RebuildKeyLockList() {
    dui::CComboUI* list = FindCombo(kKeyLockList);
    if (!list) return;
    if (bNewDeviceType(CurrentDeviceId())) {
        Fill(list, kKeyLockNew);
    } else {
        Fill(list, kKeyLockOld);
    }
    list->SelectItem(0);
}

// The same seconds need the table of the right device type: 1800 is position 6 for an old device
// and 4 for a new one.
int CSystemConfig::KeyLockIndex(int seconds, bool newDevice) {
    return newDevice ? IndexOfTag(kKeyLockNew, seconds) : IndexOfTag(kKeyLockOld, seconds);
}

// Position -1 leaves a list without a selection. WriteSystemConfig recognizes this and writes the
// device's last sent value, so a cleared list is not saved as its first item.
void CSystemConfig::ClearFields() {
    for (const wchar_t* list : {kDiskFullList, kKeyLockList, kSwitchList, kStartList, kLanguageList, kAdjustList,
                                kZoneList})
        comboitems::Select(FindCombo(list), -1);
    for (const wchar_t* edit : {L"SystemConfig_edit_ShutDelay", kPreviewEdit, L"SystemConfig_edit_WriteDelay",
                                L"SystemConfig_edit_zonenum"})
        if (dui::CControlUI* c = Find(edit)) c->SetText(L"");
}

// ---- Reading ---------------------------------------------------------------------------

CSystemConfig::Values CSystemConfig::ParseAll(const std::wstring& system, const std::wstring& adjust,
                                              const std::wstring& overSpeed, const std::wstring& fatigue,
                                              bool newDevice) {
    // A block that came back empty leaves its part of Values unset, and Show then leaves the
    // controls of that part as they are.
    Values v;
    v.newDevice = newDevice;
    if (!system.empty()) {
        // The values are taken by position, not by key, so the order of the calls below is the
        // order of the block's fields. The keys passed to item only name the entries in v.sent.
        devparam::PositionalReader r(system);
        // A list item's value, kept as sent.
        auto item = [&](const wchar_t* key) { return v.sent[key] = r.Next(); };
        Values::System s;
        s.diskFull = devparam::ReadNumber(item(L"DISKFULL"));
        s.videoFormat = devparam::ReadNumber(item(L"VIDEOFORMAT"));
        // The list position is worked out here, while v.sent keeps the seconds as the device sent
        // them for a later save.
        s.keyLock = KeyLockIndex(devparam::ReadNumber(item(L"KEYLOCKTIME")), newDevice);
        s.language = devparam::ReadNumber(item(L"LANGUAGE"));
        s.switchTime = IndexOfTag(kSwitchTime, devparam::ReadNumber(item(L"SWITCHTIME")));
        s.shutDelay = r.Next();
        // Passes over the seventh value, which the page does not use. Without this the preview
        // delay would receive it, and the write delay and start mode would each be one field off.
        r.Skip();
        // Kept as text because its use depends on the device type: Show looks up a list position
        // for a new device and puts the text into the edit field for an old one.
        s.previewDelay = item(L"PREVIEWDELAY");
        s.writeDelay = r.Next();
        s.startMode = devparam::ReadNumber(item(L"STARTMODE"));
        v.system = s;
    }
    if (!adjust.empty()) {
        devparam::PositionalReader r(adjust);
        Values::Adjust a;
        a.type = devparam::ReadNumber(v.sent[L"ADJUST_TYPE"] = r.Next());
        a.zone = devparam::ReadNumber(v.sent[L"TIME_ZONE"] = r.Next());
        a.zoneNumber = r.Next();
        v.adjust = a;
    }
    if (!overSpeed.empty()) {
        Values::Alarm a;
        // The targets are listed in the order of the format's fields. "ENABLE:1 DISPLAY:0 BUZZER:1
        // VOICE:0 SPEED:80" sets enable and buzzer to 1 and speed to 80.
        devparam::ScanFixed(overSpeed, L"ENABLE:%d DISPLAY:%d BUZZER:%d VOICE:%d SPEED:%d",
                            {&a.enable, &a.display, &a.buzzer, &a.voice, &a.speed});
        v.overSpeed = a;
    }
    if (!fatigue.empty()) {
        Values::Alarm a;
        devparam::ScanFixed(fatigue, L"ENABLE:%d DISPLAY:%d BUZZER:%d VOICE:%d HOURS:%d MINUTE:%d",
                            {&a.enable, &a.display, &a.buzzer, &a.voice, &a.hours, &a.minutes});
        v.fatigue = a;
    }
    return v;
}

std::function<void()> CSystemConfig::ReadDevice(const std::wstring& deviceId) {
    auto read = [&](const wchar_t* key) {
        return m_pControl ? m_pControl->GetDeviceParam(deviceId, key) : std::wstring();
    };
    // Read once, so the whole parse uses one device type, the one noted by BeforeLoad.
    const bool newDevice = m_bLoadNewDevice.load();
    const std::wstring system = read(L"SYSTEMINFO");
    const std::wstring adjust = read(L"ADJUSTTIME");
    const std::wstring overSpeed = read(L"ALARMOVERSPEED");
    const std::wstring fatigue = read(L"ALARMFATIGUEDRIVING");
    Values values = ParseAll(system, adjust, overSpeed, fatigue, newDevice);
    // The values and the device id are captured by copy, since the locals here are gone by the
    // time the function runs. It touches m_sent and the controls, which the reading part above
    // leaves alone.
    return [this, values, deviceId] {
        // Values of another device are dropped first. For the same device the new ones are merged
        // in, so a block that came back empty this time keeps the values sent earlier.
        if (deviceId != m_sentDevice) m_sent.clear();
        m_sentDevice = deviceId;
        for (const auto& [key, value] : values.sent) m_sent[key] = value;
        Show(values);
    };
}

std::wstring CSystemConfig::SentValue(const std::wstring& deviceId, const wchar_t* key) const {
    // Values belong to the device that sent them. For any other device the answer is empty, so one
    // recorder's settings are not written to another.
    if (deviceId != m_sentDevice) return {};
    auto it = m_sent.find(key);
    return it == m_sent.end() ? std::wstring() : it->second;
}

void CSystemConfig::Show(const Values& v) {
    // Set together with the shown values, apart from m_bLoadNewDevice, which already changes when
    // a load begins. The save uses this one to pick the preview control that matches what is on
    // the page.
    m_bNewDevice = v.newDevice;
    if (v.system) {
        const Values::System& s = *v.system;
        comboitems::Select(FindCombo(kDiskFullList), s.diskFull);
        comboitems::Select(FindCombo(kStandardList), s.videoFormat);
        comboitems::Select(FindCombo(kKeyLockList), s.keyLock);
        comboitems::Select(FindCombo(kLanguageList), s.language);
        comboitems::Select(FindCombo(kSwitchList), s.switchTime);
        if (dui::CControlUI* c = Find(L"SystemConfig_edit_ShutDelay")) c->SetText(s.shutDelay.c_str());
        SetVisible(kPreviewList, v.newDevice);
        SetVisible(kPreviewEdit, !v.newDevice);
        if (v.newDevice) {
            // The text "20" becomes position 3 of kPreviewDelay; a number that is not in the table
            // selects the first item.
            comboitems::Select(FindCombo(kPreviewList), IndexOfTag(kPreviewDelay, devparam::ReadNumber(s.previewDelay)));
        } else if (dui::CControlUI* c = Find(kPreviewEdit)) {
            c->SetText(s.previewDelay.c_str());
        }
        if (dui::CControlUI* c = Find(L"SystemConfig_edit_WriteDelay")) c->SetText(s.writeDelay.c_str());
        comboitems::Select(FindCombo(kStartList), s.startMode);
    }
    if (v.adjust) {
        comboitems::Select(FindCombo(kAdjustList), v.adjust->type);
        comboitems::Select(FindCombo(kZoneList), v.adjust->zone);
        if (dui::CControlUI* c = Find(L"SystemConfig_edit_zonenum")) c->SetText(v.adjust->zoneNumber.c_str());
    }
    // Pairs the four switches with the boxes by position. Any value other than 0 ticks the box,
    // and a box missing from the skin is passed over.
    auto showSwitches = [this](const Values::Alarm& a, const wchar_t* const (&boxes)[4]) {
        const int values[] = {a.enable, a.display, a.buzzer, a.voice};
        for (int i = 0; i < 4; ++i)
            if (dui::COptionUI* o = FindOption(boxes[i])) o->Selected(values[i] != 0);
    };
    if (v.overSpeed) {
        showSwitches(*v.overSpeed, kSpeedBoxes);
        if (dui::CControlUI* c = Find(L"SystemConfig_edit_km")) c->SetText(std::to_wstring(v.overSpeed->speed).c_str());
    }
    if (v.fatigue) {
        showSwitches(*v.fatigue, kDriverBoxes);
        if (dui::CControlUI* c = Find(L"SystemConfig_edit_hours")) c->SetText(std::to_wstring(v.fatigue->hours).c_str());
        if (dui::CControlUI* c = Find(L"SystemConfig_edit_minute"))
            c->SetText(std::to_wstring(v.fatigue->minutes).c_str());
    }
}

// ---- Saving ------------------------------------------------------------------------------

void CSystemConfig::WriteSystemConfig(const std::wstring& deviceId) {
    auto text = [this](const wchar_t* name) {
        dui::CControlUI* c = Find(name);
        return c ? std::wstring(c->GetText()) : std::wstring();
    };
    // Every item goes in its place: a list without a selection (after a
    // clearing) writes what the device last sent, which it keeps so.
    auto index = [&](devparam::WriteText& t, const wchar_t* key, const wchar_t* list) {
        const int sel = comboitems::Selected(FindCombo(list));
        if (sel >= 0) t.Item(key, sel);
        else t.Item(key, SentValue(deviceId, key));
    };
    // For lists whose tag is the device's value. On a new device, position 2 of the key-lock list
    // is written as 300, which would be wrong as a position and differs from the old table.
    auto tag = [&](devparam::WriteText& t, const wchar_t* key, const wchar_t* list) {
        dui::CComboUI* combo = FindCombo(list);
        if (comboitems::Selected(combo) >= 0) t.Item(key, static_cast<long long>(comboitems::SelectedTag(combo)));
        else t.Item(key, SentValue(deviceId, key));
    };
    devparam::WriteText system;
    index(system, L"DISKFULL", kDiskFullList);
    index(system, L"VIDEOFORMAT", kStandardList);
    tag(system, L"KEYLOCKTIME", kKeyLockList);
    index(system, L"LANGUAGE", kLanguageList);
    tag(system, L"SWITCHTIME", kSwitchList);
    system.Typed(L"SHUTDOWNDELAY", text(L"SystemConfig_edit_ShutDelay"));
    if (m_bNewDevice) {
        // The position indexes kPreviewDelay directly, so it is checked against the table's size
        // first. Position 5 is written as "60"; without a selection the value last sent is used.
        const int sel = comboitems::Selected(FindCombo(kPreviewList));
        system.Item(L"PREVIEWDELAY", sel >= 0 && sel < static_cast<int>(std::size(kPreviewDelay))
                                         ? std::to_wstring(kPreviewDelay[sel].tag)
                                         : SentValue(deviceId, L"PREVIEWDELAY"));
    } else {
        system.Typed(L"PREVIEWDELAY", text(kPreviewEdit));
    }
    system.Typed(L"WRITEDISKDELAY", text(L"SystemConfig_edit_WriteDelay"));
    index(system, L"STARTMODE", kStartList);

    devparam::WriteText adjust;
    index(adjust, L"ADJUST_TYPE", kAdjustList);
    index(adjust, L"TIME_ZONE", kZoneList);
    adjust.Typed(L"ZONENUM", text(L"SystemConfig_edit_zonenum"));

    // Writes a box as 1 when ticked and 0 otherwise; a box missing from the skin also counts as 0.
    auto switches = [this](devparam::WriteText& t, const wchar_t* const (&boxes)[4]) {
        const wchar_t* keys[] = {L"ENABLE", L"DISPLAY", L"BUZZER", L"VOICE"};
        for (int i = 0; i < 4; ++i) {
            dui::COptionUI* o = FindOption(boxes[i]);
            t.Item(keys[i], o && o->IsSelected() ? 1 : 0);
        }
    };
    devparam::WriteText overSpeed;
    switches(overSpeed, kSpeedBoxes);
    overSpeed.Typed(L"SPEED", text(L"SystemConfig_edit_km"));
    devparam::WriteText fatigue;
    switches(fatigue, kDriverBoxes);
    fatigue.Typed(L"HOURS", text(L"SystemConfig_edit_hours")).Typed(L"MINUTE", text(L"SystemConfig_edit_minute"));

    // All four blocks are checked before the first is written, so a refused entry in any of them
    // leaves the device unchanged.
    if (!system.Acceptable() || !adjust.Acceptable() || !overSpeed.Acceptable() || !fatigue.Acceptable()) {
        ShowTypedValueRefused();
        return;
    }
    bool ok = true;
    // A failed block does not stop the ones after it. If ADJUSTTIME fails, both alarm blocks are
    // still sent, and ok stays false to the end.
    for (const auto& [key, t] : {std::pair{L"SYSTEMINFO", &system}, std::pair{L"ADJUSTTIME", &adjust},
                                 std::pair{L"ALARMOVERSPEED", &overSpeed}, std::pair{L"ALARMFATIGUEDRIVING", &fatigue}}) {
        const long result = m_pControl ? m_pControl->SetDeviceParam(deviceId, key, t->Text()) : -1;
        ok = ok && result == 0;
    }
    // Success is shown only when all four writes returned 0. After the error message, some of the
    // blocks may already have been accepted by the device.
    if (ok) {
        ShowMessage(L"SystemConfig_Message_ClueOn", L"SystemConfig_Message_Succeed");
    } else {
        ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_Message_Error");
    }
}
