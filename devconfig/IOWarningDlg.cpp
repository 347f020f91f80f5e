/*
 * Shows the IO alarm settings of a chosen recorder, one input at a time, and saves them. A tree or
 * tab click goes through TakeDevice to a thread that fetches and parses the document, then posts
 * the records to the UI thread, where the combos and controls are filled. A save reads the
 * controls on the UI thread first and hands a finished copy to another thread for the device call.
 * The records and the shown input are used on the UI side alone, while the channel count is shared
 * under m_lock. InitPage must run first, as Notify ignores everything before it.
 */
#include "devconfig/IOWarningDlg.h"

#include <algorithm>
#include <bit>
#include <cwctype>

#include "control/Dravlink.h"
#include "devconfig/ConfigDeviceId.h"
#include "devconfig/ParamText.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/CodePage.h"

namespace {

constexpr const wchar_t* kChannel = L"Config_IOWarning_InputCHNValue";
constexpr const wchar_t* kPicSwitch = L"Config_IOWarning_ChangPicValue";
constexpr const wchar_t* kCopyTo = L"Config_IOWarning_CopyCHNValue";
constexpr const wchar_t* kReportType = L"Config_IOWarning_ReportTypeValue";
constexpr const wchar_t* kDelay = L"Config_IOWarning_DelayTimeValue";
constexpr const wchar_t* kTrigger = L"Config_IOWarning_StrikeTypeValue";
constexpr const wchar_t* kEvent = L"Config_IOWarning_EventValue";
constexpr const wchar_t* kSnapCount = L"Config_IOWarning_SnapPicNumValue";
constexpr const wchar_t* kSnapInterval = L"Config_IOWarning_SnapPicIntervalTimeValue";
constexpr const wchar_t* kSnapIntervalLabel = L"Config_IOWarning_SnapPicIntervalTime";
constexpr const wchar_t* kEnableValue = L"Config_IOWarning_EnableValue";
constexpr const wchar_t* kLogic = L"Config_IOWarning_LogicOppositeValue";
constexpr const wchar_t* kBeeper = L"Config_IOWarning_BeeperValue";
constexpr const wchar_t* kOut1 = L"Config_IOWarning_OneChnOption";
constexpr const wchar_t* kOut2 = L"Config_IOWarning_TwoChnOption";
constexpr const wchar_t* kRecordPrefix = L"Config_IOWarning_Recordchan";
constexpr const wchar_t* kSnapPrefix = L"Config_IOWarning_SnapPicChan";
// Tag of the copy-to-all row. The other rows carry their index as tag, and a save takes tags below
// 32 as bit numbers, so this one must lie outside that range.
constexpr UINT_PTR kCopyToAll = 999;
constexpr int kMaxChannels = 8;
constexpr int kMaxSnapInterval = 300;

constexpr const wchar_t* kIoCaption = L"ChnConfig_Message_ClueOn";

// Options are numbered from 0, so the number in the name is also the bit in the mask.
std::wstring OptionName(const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); }

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    // The lengths are compared first because std::equal is given no end for b and would read past
    // a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

}  // namespace

CIOWarningDlg::CIOWarningDlg(std::wstring skinFile, CDravlink* control) : CConfigPage(std::move(skinFile), control) {}

// Waits for the running threads, including their device calls, because their work uses this
// object.
CIOWarningDlg::~CIOWarningDlg() { JoinFinished(true); }

void CIOWarningDlg::InitPage(CConfigDlg* owner) {
    m_pOwner = owner;
    SetOwnTexts({L"Config_IOWarning_InputCHN",      L"Config_IOWarning_StrikeType",
                 L"Config_IOWarning_PositiveLabel", L"Config_IOWarning_NegativeLabel",
                 L"Config_IOWarning_LogicOpposite", L"Config_IOWarning_Enable",
                 L"Config_IOWarning_Beeper",        L"Config_IOWarning_Output",
                 L"Config_IOWarning_ChangPic",      L"Config_IOWarning_DelayTime",
                 L"Config_IOWarning_EventName",     L"Config_IOWarning_ReportType",
                 L"Config_IOWarning_NOReport",      L"Config_IOWarning_Report",
                 L"Config_IOWarning_EmergReport",   L"Config_IOWarning_RecordChan",
                 L"Config_IOWarning_SnapPicChan",   L"Config_IOWarning_SnapPicNum",
                 L"Config_IOWarning_SnapPicIntervalTime", L"Config_IOWarning_CopyTo",
                 L"Config_IOWarning_SaveConfig"});
    SetVisible(L"Config_IOWarning_GIFSCHEDULE", false);
    // Set last, so Notify acts on nothing until the page is prepared.
    m_bInit = true;
}

// ---- Threads ------------------------------------------------------------------------

void CIOWarningDlg::StartThread(std::function<void()> work) {
    // Finished threads are cleared away on each start, which keeps the list from growing with
    // every fetch and save.
    JoinFinished(false);
    // The flag lives on the heap, shared by the thread and its list entry, because entries move
    // when the vector grows or erases while the thread may still have to set it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Counted before the thread exists; counting afterwards could let a quick thread subtract
    // first.
    ++m_nRunning;
    std::thread t([this, done, work = std::move(work)] {
        work();
        --m_nRunning;
        // Set as the thread's last step, so a join after seeing it has next to nothing left to
        // wait for.
        done->store(true);
    });
    m_threads.push_back({std::move(t), done});
}

// With false it joins just the threads that have reported done and does not hold up the caller for
// a device call; with true it waits for the rest as well.
void CIOWarningDlg::JoinFinished(bool all) {
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (all || it->done->load()) {
            // The join must come before the erase: destroying a std::thread that is still joinable
            // ends the program.
            if (it->thread.joinable()) it->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Notifications ------------------------------------------------------------------

void CIOWarningDlg::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (!m_bInit) return;
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    DebugLogW("IOWarningDlg:Notify", L"%s %s", type.c_str(), name.c_str());
    if (type == DUI_MSGTYPE_ITEMCLICK) {
        dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
        if (node && node->kind == dui::TREENODE_VEHICLE && GetOwner()) TakeDevice(node, false);
    } else if (type == DUI_MSGTYPE_CLICK && name == L"ConfigDevice_IOWarning") {
        // A negative selection means no row is chosen, and then the tab click does nothing.
        dui::TreeListNode* node = tree && tree->GetCurSel() >= 0 ? dui::CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel())) : nullptr;
        if (node) TakeDevice(node, true);
    } else if (type == DUI_MSGTYPE_CLICK && name == L"Config_IOWarning_SaveConfig") {
        IOAlarmSettings settings;
        // The controls are read here, on the UI thread. The new thread gets copies of the settings
        // and the device id, so edits or another device chosen meanwhile do not change what is
        // saved.
        if (!GetConfgiSetttingFromGUI(settings)) return;
        StartThread([this, settings, device = m_sShownDevice] { SetIOWarningConfigInfo(settings, device); });
    } else if (type == DUI_MSGTYPE_ITEMSELECT && name == kChannel) {
        dui::CComboUI* channel = FindCombo(kChannel);
        const int sel = comboitems::Selected(channel);
        if (sel < 0) return;
        const int tag = static_cast<int>(comboitems::SelectedTag(channel));
        // Selecting the input that is already shown must not refill the controls, as that would
        // throw away edits not yet saved.
        if (tag == m_shown.inputChannel) return;
        auto it = m_records.find(tag);
        // A tag without a record shows a default one, with its numbers and masks at zero.
        m_shown = it != m_records.end() ? it->second : IOAlarmChannelConfig{};
        FillControls();
    } else if (type == DUI_MSGTYPE_TEXTCHANGED && (name == kSnapCount || name == kSnapInterval)) {
        OnSnapshotEdit(name);
    }
}

// State 1 leads to a fetch. In other states the controls are emptied and, for a vehicle, the
// offline message appears. From the tree the owner has already been checked in Notify, so it is
// asked for here only when the call comes from the tab.
void CIOWarningDlg::TakeDevice(dui::TreeListNode* node, bool fromTab) {
    if (node->state == 1) {
        {
            CLockerGuard lock(m_lock);
            ConfigDeviceId.Set(std::wstring(node->key));
            // Capped at the eight options the page has per mask: a recorder with 16 channels
            // counts as 8.
            m_nChannelCount = std::min(node->channelCount, kMaxChannels);
        }
        StartThread([this] { OnClickIOWarningBtn(); });
        return;
    }
    ClearControls();
    // A group or the root is no device: nothing to report for it.
    if (node->kind != dui::TREENODE_VEHICLE) return;
    if (!fromTab || GetOwner()) ShowMessage(kIoCaption, L"ChnConfig_Message_offline");
}

// ---- Fetching ----------------------------------------------------------------------------

void CIOWarningDlg::OnClickIOWarningBtn() {
    // Held through the whole fetch, so a second click waits here and then finds the new fetch
    // time, which lets it skip a repeated request for the same device.
    std::lock_guard<std::mutex> fetch(m_fetchMutex);
    const std::wstring chosen = ConfigDeviceId.Get();
    const std::uint64_t now = win::GetClock().NowMs();
    bool needed = true;
    if (m_bFetched && EqualNoCase(chosen, m_sFetchedId)) {
        std::wstring interval = ReadLangIni(L"Version", L"Intervaltime");
        int seconds = devparam::ReadNumber(interval);
        // A missing or zero interval falls back to 2 seconds.
        if (interval.empty() || seconds == 0) seconds = 2;
        // The first test covers a clock that was set back; the unsigned difference would otherwise
        // wrap to a huge number. With 2 seconds and a last time of 10000, a call at 12000 is
        // skipped and one at 12001 fetches.
        needed = now < m_fetchTime || now - m_fetchTime > static_cast<std::uint64_t>(seconds) * 1000;
        if (!needed) DebugLogW("IOWarningDlg:OnClickIOWarningBtn", L"%s", L"no need to fetch again");
    } else {
        m_sFetchedId = chosen;
    }
    if (needed) GetIOWarningConfigInfo(m_sFetchedId);
    // Also set when the fetch was skipped, so the interval runs from the last call, and it is
    // taken after the device has answered.
    m_fetchTime = win::GetClock().NowMs();
}

void CIOWarningDlg::GetIOWarningConfigInfo(const std::wstring& deviceId) {
    ++m_nFetches;
    long length = 0;
    const std::wstring doc = m_pControl ? m_pControl->GetIOWarningConfig(deviceId, &length) : std::wstring();
    // Set before the answer is looked at, so a failed fetch counts for the interval too.
    m_bFetched = true;
    if (doc.empty() || length == 0) {
        DebugLogW("IOWarningDlg:GetIOWarningConfigInfo", L"%s", L"GetIOAlarmConfig Fail");
        PostToUi([this] { ClearControls(); });
        return;
    }
    std::vector<int> channels;
    std::map<int, IOAlarmChannelConfig> records;
    std::string error;
    // The return value is not needed: a failed parse and a document without inputs both fill the
    // error text and leave the channel list empty, which the posted function tests.
    ParseIOAlarmDocument(win::WideToUtf8(doc), channels, records, &error);
    if (!error.empty()) DebugLogA("IOWarningDlg:ParseXML", "%s", error.c_str());
    // The lists are captured by copy since the locals are gone when this runs. Changing the
    // members in here keeps them on the UI side, where Notify and a save read them.
    PostToUi([this, deviceId, channels, records] {
        m_channels = channels;
        m_records = records;
        if (m_channels.empty()) {
            DebugLogA("IOWarningDlg:GetIOWarningConfigInfo", "%s", "m_deviceConfig.size()=0 ");
            return;
        }
        // Saves go to this id. It changes together with the shown values, so choosing another
        // device while its fetch is running does not redirect a save of the old ones.
        m_sShownDevice = deviceId;
        m_shown = m_records[m_channels.front()];
        // The combos need their rows before FillControls can select in them.
        FillChannelCombos();
        FillControls();
    });
}

// ---- Filling the controls -------------------------------------------------------------

void CIOWarningDlg::FillChannelCombos() {
    dui::CComboUI* channel = FindCombo(kChannel);
    dui::CComboUI* copyTo = FindCombo(kCopyTo);
    comboitems::Clear(channel);
    comboitems::Clear(copyTo);
    for (size_t i = 0; i < m_channels.size(); ++i) {
        // The text counts from 1 and the tag from 0: the first input reads "1" and "IN1" with tag
        // 0. In the copy list the tag becomes the bit number on saving.
        if (channel) channel->AddItem(L"", std::to_wstring(i + 1).c_str(), i);
        if (copyTo) copyTo->AddItem(L"", (L"IN" + std::to_wstring(i + 1)).c_str(), i);
    }
    // Must stay the last row, because FillControls reaches it as the row count minus one.
    if (copyTo) copyTo->AddItem(L"", GetLangText(L"Config_IOWarning_COPYTOALL").c_str(), kCopyToAll);
    comboitems::Select(channel, 0);
}

void CIOWarningDlg::FillControls() {
    int channelCount = 0;
    {
        // The lock covers just the copy, so it is not held while the controls are filled.
        CLockerGuard lock(m_lock);
        channelCount = m_nChannelCount;
    }
    const IOAlarmChannelConfig& r = m_shown;
    auto at = std::find(m_channels.begin(), m_channels.end(), r.inputChannel);
    // The row is the input's place in the document order; an input that is not listed falls back
    // to the first row.
    comboitems::Select(FindCombo(kChannel), at == m_channels.end() ? 0 : static_cast<int>(at - m_channels.begin()));
    for (const auto& [name, value] : {std::pair{kEnableValue, r.enabled}, std::pair{kLogic, r.logic},
                                      std::pair{kBeeper, r.buzzer}})
        if (dui::COptionUI* o = FindOption(name)) o->Selected(value != 0);

    if (dui::CComboUI* trigger = FindCombo(kTrigger)) {
        trigger->RemoveAll();
        const std::wstring negative = GetLangText(L"Config_IOWarning_NegativeLabel");
        const std::wstring positive = GetLangText(L"Config_IOWarning_PositiveLabel");
        // Bit 0 of the mask decides whether the user may choose. Otherwise a single disabled row
        // shows the current value, and that row carries the value as its tag, so a save still
        // sends it unchanged.
        if (r.triggerLevels & 1) {
            trigger->AddItem(L"", negative.c_str(), 0);
            trigger->AddItem(L"", positive.c_str(), 1);
            comboitems::Select(trigger, r.trigger);
            trigger->SetEnabled(true);
        } else {
            trigger->AddItem(L"", (r.trigger == 1 ? positive : negative).c_str(), static_cast<UINT_PTR>(r.trigger));
            comboitems::Select(trigger, 0);
            trigger->SetEnabled(false);
        }
    }

    // Shows as many outputs as the recorder reports. A count outside 0 to 2 leaves these controls
    // as they are.
    if (r.alarmOutCount >= 0 && r.alarmOutCount <= 2) {
        SetVisible(kOut1, r.alarmOutCount >= 1);
        SetVisible(L"Config_IOWarning_OneChnValue", r.alarmOutCount >= 1);
        SetVisible(kOut2, r.alarmOutCount == 2);
        SetVisible(L"Config_IOWarning_TwoChnValue", r.alarmOutCount == 2);
        if (r.alarmOutCount >= 1) {
            if (dui::COptionUI* o = FindOption(kOut1)) o->Selected(r.alarmOut & 1);
            if (dui::COptionUI* o = FindOption(kOut2)) o->Selected(r.alarmOutCount == 2 && (r.alarmOut & 2));
        }
    }

    if (dui::CComboUI* pic = FindCombo(kPicSwitch)) {
        pic->RemoveAll();
        // Row 0 is no change, then one row per channel, then the continue row. With 4 channels
        // that makes six rows, 0 to 5, and the stored value is directly the row number.
        for (int i = 0; i <= channelCount + 1; ++i) {
            std::wstring text = i == 0                  ? GetLangText(L"Config_IOWarning_NOPICCHANGE")
                                : i == channelCount + 1 ? GetLangText(L"Config_IOWarning_CHANGECONTINUE")
                                                        : L"AV" + std::to_wstring(i);
            pic->AddItem(L"", text.c_str(), static_cast<UINT_PTR>(i));
        }
        comboitems::Select(pic, r.picSwitch);
    }
    if (dui::CControlUI* ev = Find(kEvent)) ev->SetText(win::Utf8ToWide(r.eventName).c_str());
    if (dui::CComboUI* report = FindCombo(kReportType)) {
        report->RemoveAll();
        // The tag is the row count before adding, so the three rows get 0, 1 and 2, matching the
        // stored report type.
        for (const wchar_t* key : {L"Config_IOWarning_NOReport", L"Config_IOWarning_Report", L"Config_IOWarning_EmergReport"})
            report->AddItem(L"", GetLangText(key).c_str(), static_cast<UINT_PTR>(report->GetCount()));
        comboitems::Select(report, r.reportType);
    }
    if (dui::CComboUI* delay = FindCombo(kDelay)) {
        delay->RemoveAll();
        const std::wstring unit = GetLangText(L"Config_IOWarning_DELAYTIMEUNIT");
        for (int i = 0; i < 5; ++i) delay->AddItem(L"", (std::to_wstring(i) + unit).c_str(), static_cast<UINT_PTR>(i));
        comboitems::Select(delay, r.delay);
    }
    FillMaskOptions(kRecordPrefix, r.recordValid, r.recorded);
    FillMaskOptions(kSnapPrefix, r.snapValid, r.photographed);
    FillSnapshotEdits();

    if (dui::CComboUI* copyTo = FindCombo(kCopyTo)) {
        const int listed = static_cast<int>(m_channels.size());
        // As many set bits as listed inputs is shown as copy-to-all: with four inputs the mask 15
        // selects the last row.
        if (std::popcount(r.copyTo) == listed) {
            comboitems::Select(copyTo, copyTo->GetCount() - 1);
        } else {
            // The combo can show one target, so the lowest set bit wins: a mask of 6 selects row
            // 1. Without a set bit the selection is not touched.
            for (int bit = 0; bit < listed && bit < 32; ++bit) {
                if (r.copyTo & (1u << bit)) {
                    comboitems::Select(copyTo, bit);
                    break;
                }
            }
        }
    }
}

void CIOWarningDlg::FillMaskOptions(const wchar_t* prefix, std::uint32_t valid, std::uint32_t selected) {
    int channelCount = 0;
    {
        CLockerGuard lock(m_lock);
        channelCount = m_nChannelCount;
    }
    // Options past the channel count are hidden and their labels disabled. The others can be used
    // where their valid bit is set, and are checked only if the selected bit is set as well. With
    // 4 channels, valid 3 and selected 6, options 0 and 1 are enabled and just option 1 is
    // checked.
    for (int i = 0; i < kMaxChannels; ++i) {
        const std::wstring name = OptionName(prefix, i);
        dui::COptionUI* option = FindOption(name.c_str());
        dui::CControlUI* label = Find((name + L"value").c_str());
        if (i >= channelCount) {
            if (option) option->SetVisible(false);
            if (label) label->SetEnabled(false);
            continue;
        }
        const bool may = (valid >> i) & 1;
        if (option) {
            option->SetVisible(true);
            option->SetEnabled(may);
            option->Selected(may && ((selected >> i) & 1));
        }
        if (label) label->SetEnabled(may);
    }
}

void CIOWarningDlg::FillSnapshotEdits() {
    dui::CControlUI* count = Find(kSnapCount);
    dui::CControlUI* interval = Find(kSnapInterval);
    dui::CControlUI* label = Find(kSnapIntervalLabel);
    auto set = [](dui::CControlUI* c, const std::wstring& text, bool enabled) {
        if (!c) return;
        c->SetText(text.c_str());
        c->SetEnabled(enabled);
    };
    // The three types are the ones a save derives from the edits: 0 is one picture, 1 is two
    // pictures with interval 0, and 2 takes the stored count and interval. A stored zero is shown
    // as an empty field in type 2; other types leave the edits alone.
    switch (m_shown.snapType) {
    case 0:
        if (count) count->SetText(L"1");
        set(interval, L"", false);
        if (label) label->SetEnabled(false);
        break;
    case 1:
        if (count) count->SetText(L"2");
        set(interval, L"0", false);
        break;
    case 2:
        if (count) count->SetText(m_shown.snapCount ? std::to_wstring(m_shown.snapCount).c_str() : L"");
        set(interval, m_shown.snapInterval ? std::to_wstring(m_shown.snapInterval) : L"", true);
        if (label) label->SetEnabled(true);
        break;
    default:
        break;
    }
}

// Empties the controls alone; the records, the shown input and the shown device id stay in their
// members.
void CIOWarningDlg::ClearControls() {
    for (const wchar_t* name : {kLogic, kEnableValue, kBeeper, kOut1, kOut2})
        if (dui::COptionUI* o = FindOption(name)) o->Selected(false);
    for (const wchar_t* prefix : {kRecordPrefix, kSnapPrefix})
        for (int i = 0; i < kMaxChannels; ++i)
            if (dui::COptionUI* o = FindOption(OptionName(prefix, i).c_str())) o->Selected(false);
    for (const wchar_t* combo : {kChannel, kPicSwitch, kTrigger, kReportType, kDelay, kCopyTo})
        comboitems::Clear(FindCombo(combo));
    for (const wchar_t* edit : {kEvent, kSnapCount, kSnapInterval})
        if (dui::CControlUI* c = Find(edit)) c->SetText(L"");
}

// ---- Snapshot edits while typing ----------------------------------------------------

void CIOWarningDlg::OnSnapshotEdit(const std::wstring& name) {
    dui::CControlUI* count = Find(kSnapCount);
    dui::CControlUI* interval = Find(kSnapInterval);
    dui::CControlUI* label = Find(kSnapIntervalLabel);
    if (!count || !interval) return;
    const int n = devparam::ReadNumber(count->GetText());
    if (name == kSnapCount) {
        // A single picture has no interval, so that field is emptied and locked; from two pictures
        // on it opens again.
        if (n == 1) {
            interval->SetText(L"");
            interval->SetEnabled(false);
            if (label) label->SetEnabled(false);
        } else if (n >= 2) {
            interval->SetEnabled(true);
            if (label) label->SetEnabled(true);
        } else if (n == 0) {
            count->SetText(L"");
        }
        return;
    }
    // With fewer than two pictures the interval has no meaning and is not corrected.
    if (n < 2) return;
    const int t = devparam::ReadNumber(interval->GetText());
    // Too large an interval is cut to the limit, so 450 becomes 300. A zero is raised to 1 except
    // with two pictures, where zero is a setting of its own, snapshot type 1.
    if (t > kMaxSnapInterval) {
        interval->SetText(std::to_wstring(kMaxSnapInterval).c_str());
    } else if (t == 0 && n != 2) {
        interval->SetText(L"1");
    }
    // Uses the number as typed, before the correction above, so the border still marks a value
    // that was just replaced.
    interval->SetAttribute(L"bordercolor", t > kMaxSnapInterval || t == 0 ? L"0xFF000000" : L"0xFFFFFFFF");
}

// ---- Saving --------------------------------------------------------------------------

bool CIOWarningDlg::GetConfgiSetttingFromGUI(IOAlarmSettings& s) {
    const int channel = comboitems::Selected(FindCombo(kChannel));
    if (channel < 0) {
        DebugLogW("IOWarningDlg:GetConfgiSetttingFromGUI", L"%s", L"no channel chosen");
        return false;
    }
    // The row position is sent, not the input number from the document.
    s.channelPosition = channel;
    auto selected = [this](const wchar_t* name) {
        dui::COptionUI* o = FindOption(name);
        return o && o->IsSelected();
    };
    s.enable = selected(kEnableValue) ? 1 : 0;
    s.buzzer = selected(kBeeper) ? 1 : 0;
    s.logic = selected(kLogic) ? 1 : 0;
    // Output 1 is bit 0 and output 2 is bit 1, so both together give 3.
    s.alarmOut = (selected(kOut1) ? 1 : 0) + (selected(kOut2) ? 2 : 0);
    // The tag is needed here rather than the row: when the level is fixed, the only row is row 0
    // but may carry tag 1.
    s.trigger = static_cast<long long>(comboitems::SelectedTag(FindCombo(kTrigger)));
    s.picSwitch = comboitems::Selected(FindCombo(kPicSwitch));
    s.delay = static_cast<long long>(comboitems::SelectedTag(FindCombo(kDelay)));
    s.reportType = static_cast<long long>(comboitems::SelectedTag(FindCombo(kReportType)));
    s.recorded = s.photographed = 0;
    for (int i = 0; i < kMaxChannels; ++i) {
        if (selected(OptionName(kRecordPrefix, i).c_str())) s.recorded |= 1u << i;
        if (selected(OptionName(kSnapPrefix, i).c_str())) s.photographed |= 1u << i;
    }
    s.copyTo = 0;
    dui::CComboUI* copyTo = FindCombo(kCopyTo);
    if (comboitems::Selected(copyTo) >= 0) {
        const UINT_PTR tag = comboitems::SelectedTag(copyTo);
        if (tag == kCopyToAll) {
            const size_t listed = std::min<size_t>(m_channels.size(), 32);
            // Sets one bit per listed input, so 4 inputs give 15. All 32 need their own case
            // because shifting a 32-bit value by 32 is undefined.
            s.copyTo = listed >= 32 ? 0xFFFFFFFFu : (1u << listed) - 1;
        } else if (tag < 32) {
            s.copyTo = 1u << tag;
        }
    }

    dui::CControlUI* count = Find(kSnapCount);
    dui::CControlUI* interval = Find(kSnapInterval);
    const std::wstring countText = count ? std::wstring(count->GetText()) : std::wstring();
    const std::wstring intervalText = interval ? std::wstring(interval->GetText()) : std::wstring();
    auto reject = [this] {
        if (GetOwner()) ShowMessage(kIoCaption, L"Config_IOWarning_INVALIDPARAM");
        return false;
    };
    const long long n = devparam::ReadNumber(countText);
    const long long t = devparam::ReadNumber(intervalText);
    if (countText.empty()) return reject();
    // Derives the type from count and interval. A count of 1 ignores the interval field; otherwise
    // an empty interval is refused. Count 2 with interval 0 gives type 1, and the rest is type 2,
    // for example 3 pictures with interval 5.
    if (n == 1) {
        s.snapType = 0, s.snapCount = 1, s.snapInterval = 0;
    } else if (intervalText.empty()) {
        return reject();
    } else if (n == 2 && t == 0) {
        s.snapType = 1, s.snapCount = 2, s.snapInterval = 0;
    } else {
        s.snapType = 2, s.snapCount = n, s.snapInterval = t;
    }

    dui::CControlUI* ev = Find(kEvent);
    s.eventName = ev ? std::wstring(ev->GetText()) : std::wstring();
    // The name becomes part of a text of KEY:value items, so one that would add an item of its own
    // is refused before anything is sent.
    if (devparam::TypedValueAddsItem(s.eventName)) {
        if (GetOwner()) ShowMessage(kIoCaption, L"ChnConfig_Message_ItemInValue");
        return false;
    }
    return true;
}

// Runs on the thread started by Notify, so it works from its copies and reads no controls. Without
// a control the result is -1 and is reported as an error.
void CIOWarningDlg::SetIOWarningConfigInfo(const IOAlarmSettings& settings, const std::wstring& device) {
    const std::wstring text = BuildIOAlarmText(settings);
    DebugLogW("IOWarningDlg:SetIOWarningConfigInfo", L"%s", text.c_str());
    const long result = m_pControl ? m_pControl->SetIOWarningConfig(device, text) : -1;
    if (result != 0) DebugLogA("IOWarningDlg:SetIOWarningConfigInfo", "SetIOAlarmConfig Fail(ret=%ld)", result);
    PostToUi([this, result] {
        // Asked when the posted function runs, not when it was posted, because the owner may have
        // changed during the device call.
        if (!GetOwner()) return;
        ShowMessage(kIoCaption, result == 0 ? L"ChnConfig_Message_Succeed" : L"ChnConfig_Message_Error");
    });
}
