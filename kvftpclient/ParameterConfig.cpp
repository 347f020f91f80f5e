/*
 * Shows, edits and sends the upload rules of devices. The page's label texts hold the rules being
 * edited: a confirmed rule dialog and a device's stored message are both written into labels, and
 * opening the dialog or saving parses those labels back. Each label form and its parser therefore
 * have to change together. Saving builds one body from the checked tabs and sends it to the
 * checked devices, keeping a copy for each one that was sent. The checked devices and the stored
 * messages are shared with the link's receive thread under m_lock.
 */
#include "kvftpclient/ParameterConfig.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "kvftpclient/FTPConfigSet.h"
#include "kvftpclient/KvFTPMainDlg.h"
#include "kvftpclient/ToolMessageDialog.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Format.h"

CParameterConfig g_ParameterConfig;

namespace {

constexpr std::size_t kHeader = ServerMsgHeader::kSize;
// Caps what ParseChannelLabel returns, and through it the number of items BuildRecordItems writes
// into the message buffer.
constexpr int kMaxRecordItems = 8;

std::wstring Numbered(const wchar_t* format, int n) { return win::Format(format, n); }
// Box numbers map to tabs throughout: 1 is the record tab, 2 to 7 are IO 1 to 6 (box = IO number +
// 1), and 8 is the alarm tab.
std::wstring Box(int n) { return Numbered(L"FTPConfig_Chk_%d", n); }

// Reads a decimal number at the start of `text` (after blanks when
// `blanks`); 0 when there is none.
std::uint32_t LeadingNumber(const std::wstring& text, std::size_t at = 0, bool blanks = false) {
    if (blanks)
        while (at < text.size() && text[at] == L' ') ++at;
    // Stops at the first character that is no digit, so trailing text such as a unit does no harm.
    // A start at or past the end of the text gives 0, which callers that skip a button-name prefix
    // count on.
    std::uint32_t v = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        v = std::min<std::uint32_t>(v * 10 + static_cast<std::uint32_t>(text[at] - L'0'), 0xFFFFFFFu);
    return v;
}

// "H:M:S" as seconds; missing parts count 0.
std::uint32_t ClockSeconds(const std::wstring& side) {
    // Example: "08:30:15" gives parts 8, 30 and 15, so (8 * 60 + 30) * 60 + 15 = 30615. "8:30"
    // leaves the last part 0 and gives 30600.
    std::uint32_t part[3] = {0, 0, 0};
    std::size_t at = 0;
    // `at` may equal the size after a trailing colon; that part then reads as 0.
    for (int i = 0; i < 3 && at <= side.size(); ++i) {
        part[i] = LeadingNumber(side, at);
        const std::size_t colon = side.find(L':', at);
        if (colon == std::wstring::npos) break;
        at = colon + 1;
    }
    return (part[0] * 60 + part[1]) * 60 + part[2];
}

// The number between `prefix` and `suffix` in a before or after label.
int SecondsBetween(const std::wstring& text, const std::wstring& prefix) {
    // The label has to be in the language LANG returns now: when the prefix is not found, the
    // seconds read as 0.
    const std::size_t at = text.find(prefix);
    if (at == std::wstring::npos) return 0;
    // Blanks are skipped because InitPage puts one before the number while SecondsLabel puts none.
    // The cap of 255 keeps the value within the single byte BuildAlarmLikeItem casts it to, so a
    // label showing 300 yields 255.
    return static_cast<int>(std::min<std::uint32_t>(LeadingNumber(text, at + prefix.size(), true), 255));
}

}  // namespace

// ---- Label forms -------------------------------------------------------------------------------

std::wstring CParameterConfig::TimeLabel(std::uint32_t start, std::uint32_t end) {
    // The reverse of ParseTimeText: 30615 seconds prints as 08:30:15 (30615 / 3600 = 8, 1815 / 60
    // = 30, 30615 % 60 = 15).
    return win::Format(L"%02u:%02u:%02u-%02u:%02u:%02u", start / 3600, start % 3600 / 60, start % 60, end / 3600,
                       end % 3600 / 60, end % 60);
}

// Joins the names of the set bits with slashes: 5 (1 + 4) becomes "WIFI/3G4G", which ParseNetText
// turns back into 5. No known bit set gives an empty text, and TabRule takes that as a tab without
// a rule.
std::wstring CParameterConfig::NetworkLabel(std::uint32_t networks) {
    std::wstring text;
    auto add = [&text](const std::wstring& token) { text += (text.empty() ? L"" : L"/") + token; };
    if (networks & 1) add(L"WIFI");
    if (networks & 2) add(LANG(L"FTPRecord_Ethernet"));
    if (networks & 4) add(L"3G4G");
    return text;
}

// Bit c - 1 stands for channel c: 0x05 lists channels 1 and 3, as "1,3" directly after the
// translated prefix. ParseChannelLabel needs exactly that prefix to read the list back.
std::wstring CParameterConfig::ChannelLabel(std::uint32_t channels) {
    std::wstring text = LANG(L"FTPRecord_Chn");
    bool first = true;
    for (int c = 1; c <= 8; ++c) {
        if (!(channels & (1u << (c - 1)))) continue;
        text += win::Format(first ? L"%d" : L",%d", c);
        first = false;
    }
    return text;
}

std::wstring CParameterConfig::SecondsLabel(const wchar_t* prefixKey, int seconds) {
    return win::Format(L"%s%d%s", LANG(prefixKey).c_str(), seconds, LANG(L"FTPRecord_AlarmSecond").c_str());
}

// Splits at the first dash and converts both sides with ClockSeconds. The order of the two times
// is not checked here: an end before the start is passed on as it is.
void CParameterConfig::ParseTimeText(const std::wstring& text, std::uint32_t& start, std::uint32_t& end) {
    const std::size_t dash = text.find(L'-');
    if (dash == std::wstring::npos) {
        // Not a range (a skin's text): the whole day, as the rule dialog starts.
        start = 0;
        end = UploadRuleItem::kWholeDay;
        return;
    }
    start = ClockSeconds(text.substr(0, dash));
    end = ClockSeconds(text.substr(dash + 1));
}

// Has to recognise the very names NetworkLabel writes, including the translated one. An unknown or
// empty token adds no bit.
std::uint32_t CParameterConfig::AddNetToken(const std::wstring& token) {
    if (token == L"WIFI") return 1;
    if (token == LANG(L"FTPRecord_Ethernet")) return 2;
    if (token == L"3G4G") return 4;
    return 0;
}

std::uint32_t CParameterConfig::ParseNetText(const std::wstring& text) {
    // At most three tokens: the first, the second and the rest.
    std::uint32_t networks = 0;
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = i < 2 ? text.find(L'/', at) : std::wstring::npos;
        networks |= AddNetToken(text.substr(at, slash == std::wstring::npos ? std::wstring::npos : slash - at));
        if (slash == std::wstring::npos) break;
        // After a trailing slash `at` equals the text's size, which substr accepts: the last token
        // is then empty and adds nothing.
        at = slash + 1;
    }
    return networks;
}

// ---- Controls --------------------------------------------------------------------------------------

std::wstring CParameterConfig::LabelText(const std::wstring& name) {
    // A control the skin does not have reads as an empty text. The parsers then fall back to the
    // whole day, no network, no channel and 0 seconds.
    dui::CControlUI* c = Find(name.c_str());
    return c ? std::wstring(c->GetText()) : std::wstring();
}

void CParameterConfig::SetLabel(const std::wstring& name, const std::wstring& text) {
    if (dui::CControlUI* c = Find(name.c_str())) c->SetText(text.c_str());
}

bool CParameterConfig::IsChecked(const std::wstring& box) {
    // A missing box counts as unchecked, so its tab is left out of the saved rules.
    auto* c = FindAs<dui::CCheckBoxUI>(box.c_str(), L"CheckBox");
    return c && c->GetCheck();
}

void CParameterConfig::ParseTimeLabel(const std::wstring& label, std::uint32_t& start, std::uint32_t& end) {
    ParseTimeText(LabelText(label), start, end);
}

std::uint32_t CParameterConfig::ParseNetLabel(const std::wstring& label) { return ParseNetText(LabelText(label)); }

// Fills the page with translated texts before any device is shown. The starting labels use the
// forms the parsers read: the channel label names all eight channels, and the IO tabs start with 5
// seconds before and after. The time labels are not set here, so they keep the skin's text until a
// rule is shown or confirmed.
void CParameterConfig::InitPage() {
    SetLabel(L"FTPConfig_Bt1_Record", LANG(L"FTPConfig_Bt_Record"));
    SetLabel(L"FTPConfig_Bt_Alarm", LANG(L"FTPConfig_Bt_Alarm"));
    SetLabel(L"FTPConfig_Bt_Save", LANG(L"FTPConfig_Bt_Save"));
    const std::wstring set = LANG(L"FTPConfig_Bt_Set"), all = LANG(L"FTPRecord_EthernetALL");
    SetLabel(L"FTPConfig_Bt_SetRecord", set);
    SetLabel(L"FTPConfig_Bt_SetAlarm", set);
    SetLabel(L"FTPConfig_Lab_SetChnRecord", LANG(L"FTPRecord_Chn") + L"1,2,3,4,5,6,7,8");
    SetLabel(L"FTPConfig_Lab_SetNetRecord", all);
    SetLabel(L"FTPConfig_Lab_SetNetAlarm", all);
    const std::wstring second = LANG(L"FTPRecord_AlarmSecond");
    const std::wstring before = win::Format(L"%s 5%s", LANG(L"FTPRecord_AlarmBefor").c_str(), second.c_str());
    const std::wstring after = win::Format(L"%s 5%s", LANG(L"FTPRecord_AlarmBack").c_str(), second.c_str());
    for (int n = 1; n <= 6; ++n) {
        const std::wstring tab = Numbered(L"FTPConfig_Bt_IO%d", n);
        // The control's name doubles as its translation key.
        SetLabel(tab, LANG(tab.c_str()));
        SetLabel(Numbered(L"FTPConfig_Bt_SetIO%d", n), set);
        SetLabel(Numbered(L"FTPConfig_Lab_SetNetIO%d", n), all);
        SetLabel(Numbered(L"FTPConfig_Lab_BeforeIO%d", n), before);
        SetLabel(Numbered(L"FTPConfig_Lab_BackIO%d", n), after);
    }
}

// Enables or disables the controls a box governs, without touching the box itself. Labels keep
// their text while disabled, so the rule is still there when the tab is switched on again.
void CParameterConfig::SetTabEnabled(const std::wstring& box, bool on) {
    auto enable = [this, on](const std::wstring& name) {
        if (dui::CControlUI* c = Find(name.c_str())) c->SetEnabled(on);
    };
    if (box == Box(1)) {
        for (const wchar_t* name : {L"FTPConfig_Bt_SetRecord", L"FTPConfig_Lab_SetTimeRecord",
                                    L"FTPConfig_Lab_SetNetRecord", L"FTPConfig_Lab_SetChnRecord"})
            enable(name);
    } else if (box == Box(8)) {
        for (const wchar_t* name :
             {L"FTPConfig_Bt_SetAlarm", L"FTPConfig_Lab_SetTimeAlarm", L"FTPConfig_Lab_BeforeAlarm",
              L"FTPConfig_Lab_BackAlarm", L"FTPConfig_Lab_SetNetAlarm", L"FTPConfig_Lab_SetChnAlarm"})
            enable(name);
    } else {
        // Box n + 1 belongs to IO n: box 4 switches the controls of IO 3. A name that fits no box
        // changes nothing.
        for (int n = 1; n <= 6; ++n)
            if (box == Box(n + 1)) SetIoTabEnabled(n, on);
    }
}

void CParameterConfig::SetIoTabEnabled(int n, bool on) {
    for (const wchar_t* format : {L"FTPConfig_Lab_SetTimeIO%d", L"FTPConfig_Bt_SetIO%d", L"FTPConfig_Lab_BeforeIO%d",
                                  L"FTPConfig_Lab_BackIO%d", L"FTPConfig_Lab_SetNetIO%d", L"FTPConfig_Lab_SetChnIO%d"})
        if (dui::CControlUI* c = Find(Numbered(format, n).c_str())) c->SetEnabled(on);
}

// Sets the box and its controls together, so that they agree when code rather than a click changes
// the tab.
void CParameterConfig::SetTabChecked(const std::wstring& box, bool on) {
    if (auto* c = FindAs<dui::CCheckBoxUI>(box.c_str(), L"CheckBox")) c->SetCheck(on);
    SetTabEnabled(box, on);
}

// The click comes before the box changes: an unchecked box is becoming checked.
void CParameterConfig::OnTabCheckClicked(const std::wstring& box) { SetTabEnabled(box, !IsChecked(box)); }

void CParameterConfig::OnClick(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    // The record rule has no seconds before and after, so its dialog runs without alarm mode. The
    // rfind at position 0 is a prefix test that catches the set buttons of the IO tabs.
    if (name == L"FTPConfig_Bt_SetRecord") {
        RunRuleDialog(name, false);
    } else if (name == L"FTPConfig_Bt_SetAlarm" || name.rfind(L"FTPConfig_Bt_SetIO", 0) == 0) {
        RunRuleDialog(name, true);
    } else if (name == L"FTPConfig_Bt_Save") {
        Save();
    } else {
        for (int n = 1; n <= 8; ++n)
            if (name == Box(n)) OnTabCheckClicked(name);
    }
}

// Carries a tab's rule through the dialog and back: TabRule parses the labels, the dialog edits,
// and ApplyRuleToTab writes the labels again. Nothing is sent to a device until Save.
void CParameterConfig::RunRuleDialog(const std::wstring& button, bool alarmMode) {
    CFTPConfigSet dialog;
    dialog.SetAlarmMode(alarmMode);
    UploadRule stored;
    // TabRule can return false with `stored` partly filled, so the rule is handed over only on
    // true; otherwise the dialog keeps its own defaults.
    if (TabRule(button, stored)) dialog.SetShownRule(stored);
    dialog.ShowDialog(m_hOwner, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                      0);
    UploadRule rule;
    dialog.GetRule(&rule);
    ApplyRuleToTab(button, rule);
}

void CParameterConfig::ApplyRuleToTab(const std::wstring& button, const UploadRule& rule) {
    // An unconfirmed rule must leave the labels alone, since they are the tab's current rule.
    if (!rule.confirmed) return;
    const std::wstring channels = ChannelLabel(rule.channels), networks = NetworkLabel(rule.networks);
    const std::wstring before = SecondsLabel(L"FTPRecord_AlarmBefor", rule.secondsBefore);
    const std::wstring after = SecondsLabel(L"FTPRecord_AlarmBack", rule.secondsAfter);
    std::wstring suffix;
    if (button == L"FTPConfig_Bt_SetRecord") {
        SetLabel(L"FTPConfig_Lab_SetChnRecord", channels);
        SetLabel(L"FTPConfig_Lab_SetNetRecord", networks);
        SetLabel(L"FTPConfig_Lab_SetTimeRecord", rule.timeText);
        return;
    }
    if (button == L"FTPConfig_Bt_SetAlarm") {
        suffix = L"Alarm";
    } else {
        // The number follows the fixed part of the button's name: "FTPConfig_Bt_SetIO3" gives 3. A
        // name without a number gives 0 and is turned away by the range test.
        const int n = static_cast<int>(LeadingNumber(button, std::wcslen(L"FTPConfig_Bt_SetIO")));
        if (n < 1 || n > 6) return;
        suffix = Numbered(L"IO%d", n);
    }
    SetLabel(L"FTPConfig_Lab_SetTime" + suffix, rule.timeText);
    SetLabel(L"FTPConfig_Lab_Before" + suffix, before);
    SetLabel(L"FTPConfig_Lab_Back" + suffix, after);
    SetLabel(L"FTPConfig_Lab_SetNet" + suffix, networks);
    SetLabel(L"FTPConfig_Lab_SetChn" + suffix, channels);
}

// ---- Showing a device ------------------------------------------------------------------------------

void CParameterConfig::OnDeviceCheckChanged(dui::TreeListNode* node) {
    if (!node) return;
    const std::wstring name = node->text;
    std::lock_guard<std::mutex> g(m_lock);
    if (node->checked) m_checked.emplace(name, node);
    else m_checked.erase(name);
}

void CParameterConfig::StoreDeviceRules(std::uint32_t length, const std::uint8_t* message,
                                        const std::wstring& deviceName) {
    // What could not be a rules message, or would not fit its entry, is not kept.
    if (!message || length < kHeader || length > upload::kRulesStoreSize) return;
    std::lock_guard<std::mutex> g(m_lock);
    // The whole message is copied, header included, and replaces what was stored under that name.
    // ShowDeviceRules counts its offsets from the start of the header.
    m_store[deviceName] = Stored{length, std::vector<std::uint8_t>(message, message + length)};
}

// Returns a copy, so the caller can read it after the lock is released. An empty result means
// nothing is stored, because stored messages are at least a header long.
std::vector<std::uint8_t> CParameterConfig::StoredRules(const std::wstring& deviceName) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_store.find(deviceName);
    return it == m_store.end() ? std::vector<std::uint8_t>() : it->second.bytes;
}

std::vector<std::wstring> CParameterConfig::CheckedDevices() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::wstring> names;
    for (const auto& entry : m_checked) names.push_back(entry.first);
    return names;
}

// Checks the tab's box, which also enables its controls, and fills its labels. The channel label
// is left as it is.
void CParameterConfig::ShowIoRule(int n, const std::wstring& time, const std::wstring& network,
                                  const std::wstring& before, const std::wstring& after) {
    SetTabChecked(Box(n + 1), true);
    SetLabel(Numbered(L"FTPConfig_Lab_SetTimeIO%d", n), time);
    SetLabel(Numbered(L"FTPConfig_Lab_BeforeIO%d", n), before);
    SetLabel(Numbered(L"FTPConfig_Lab_BackIO%d", n), after);
    SetLabel(Numbered(L"FTPConfig_Lab_SetNetIO%d", n), network);
}

// Shows the rules stored under the device's name, or asks the service for them by the device's id
// and returns false. The page is filled from a copy, so the lock is not held while controls change
// or the request goes out.
bool CParameterConfig::ShowDeviceRules(const std::wstring& deviceId, const std::wstring& deviceName) {
    std::vector<std::uint8_t> copy;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (auto it = m_store.find(deviceName); it != m_store.end()) {
            copy = it->second.bytes;
            found = true;
        }
    }
    // Cleared first because the message lists only the rules that exist: a tab without an item
    // must not stay checked from the device shown before.
    for (int n = 1; n <= 8; ++n) SetTabChecked(Box(n), false);
    if (!found) {
        if (m_pOwner) m_pOwner->RequestUploadRule(deviceId);
        return false;
    }
    const std::size_t size = copy.size();
    const int count = size > kHeader ? copy[kHeader + upload::kRulesCountAt] : 0;
    std::size_t at = kHeader + upload::kRulesItemsAt;
    // Record rules come as one item for each channel but share one tab, so they are gathered here
    // and shown after the loop.
    std::wstring recordTime, recordNet, channels;
    for (int i = 0; i < count && at < size; ++i) {
        // The logon item differs in size from a rule item, so it has to be recognised by its type
        // byte before anything is decoded. Stepping by the wrong size would misread every item
        // after it.
        if (copy[at] == upload::kLogonItemType) {
            at += upload::kLogonItemSize;
            continue;
        }
        // The count comes from the message, so the size decides: an item cut off by the end is
        // dropped, and those already decoded stay shown.
        if (at + UploadRuleItem::kSize > size) break;
        const UploadRuleItem item = UploadRuleItem::Decode(copy.data() + at);
        at += UploadRuleItem::kSize;
        const std::wstring time = TimeLabel(item.start, item.end), net = NetworkLabel(item.networks);
        const std::wstring before = SecondsLabel(L"FTPRecord_AlarmBefor", item.secondsBefore);
        const std::wstring after = SecondsLabel(L"FTPRecord_AlarmBack", item.secondsAfter);
        if (item.IsRecord()) {
            // The tab has one time and one network label, so the first record item with a
            // non-empty text supplies each. Later items add only their channel.
            if (recordTime.empty()) recordTime = time;
            if (recordNet.empty()) recordNet = net;
            // The channel is coded in the type: items of type kRecordItemBase + 1 and
            // kRecordItemBase + 3 build the same "1,3" list that ChannelLabel writes.
            const int channel = item.type - upload::kRecordItemBase;
            channels = channels.empty() ? win::Format(L"%s%d", LANG(L"FTPRecord_Chn").c_str(), channel)
                                        : win::Format(L"%s,%d", channels.c_str(), channel);
        } else if (item.IsIo()) {
            ShowIoRule(item.type - upload::kIoItemBase, time, net, before, after);
        } else if (item.type == upload::kAlarmItemType) {
            SetTabChecked(Box(8), true);
            SetLabel(L"FTPConfig_Lab_SetTimeAlarm", time);
            SetLabel(L"FTPConfig_Lab_SetNetAlarm", net);
            SetLabel(L"FTPConfig_Lab_BeforeAlarm", before);
            SetLabel(L"FTPConfig_Lab_BackAlarm", after);
        }
    }
    // A non-empty text means at least one record item was seen; without one the record tab stays
    // unchecked.
    if (!channels.empty()) {
        SetTabChecked(Box(1), true);
        SetLabel(L"FTPConfig_Lab_SetTimeRecord", recordTime);
        SetLabel(L"FTPConfig_Lab_SetNetRecord", recordNet);
        SetLabel(L"FTPConfig_Lab_SetChnRecord", channels);
    }
    return true;
}

// ---- Save --------------------------------------------------------------------------------------------

// Eight at the most, whatever a label shows: a record rule holds no more.
std::vector<std::uint32_t> CParameterConfig::ParseChannelLabel(const std::wstring& label) {
    std::vector<std::uint32_t> channels;
    const std::wstring text = LabelText(label);
    const std::wstring prefix = LANG(L"FTPRecord_Chn");
    // Without the current language's prefix the label is not a channel list, and the result is
    // empty.
    if (text.compare(0, prefix.size(), prefix) != 0) return channels;
    for (std::size_t at = prefix.size(); at < text.size() && channels.size() < static_cast<std::size_t>(kMaxRecordItems);) {
        const std::size_t comma = text.find(L',', at);
        const std::wstring token = text.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at);
        const bool digits = !token.empty() && token[0] >= L'0' && token[0] <= L'9';
        const std::uint32_t c = LeadingNumber(token);
        // Anything outside 1 to 8 is dropped and reading goes on: a list of "1,3,9" gives 1 and 3.
        // Duplicates are kept: they set the same bit in TabRule, but BuildRecordItems writes an
        // item for each.
        if (digits && c >= 1 && c <= 8) channels.push_back(c);
        if (comma == std::wstring::npos) break;
        at = comma + 1;
    }
    return channels;
}

// Rebuilds the rule of the tab that `button` belongs to from its labels, as the reverse of
// ApplyRuleToTab. The suffix picks the label set: "Record", "Alarm" or "IO1" to "IO6".
bool CParameterConfig::TabRule(const std::wstring& button, UploadRule& rule) {
    std::wstring suffix;
    if (button == L"FTPConfig_Bt_SetRecord") {
        suffix = L"Record";
    } else if (button == L"FTPConfig_Bt_SetAlarm") {
        suffix = L"Alarm";
    } else {
        const int n = static_cast<int>(LeadingNumber(button, std::wcslen(L"FTPConfig_Bt_SetIO")));
        if (n < 1 || n > 6) return false;
        suffix = Numbered(L"IO%d", n);
    }
    // A tab without a rule yet (its label names no network) keeps the dialog's defaults.
    rule.networks = ParseNetLabel(L"FTPConfig_Lab_SetNet" + suffix);
    if (rule.networks == 0) return false;
    std::uint32_t start = 0, end = 0;
    ParseTimeLabel(L"FTPConfig_Lab_SetTime" + suffix, start, end);
    rule.start = static_cast<int>(start);
    rule.end = static_cast<int>(end);
    // Channel c becomes bit c - 1, so "1,3" sets 0x05, the form ChannelLabel expects.
    for (const std::uint32_t c : ParseChannelLabel(L"FTPConfig_Lab_SetChn" + suffix)) rule.channels |= 1u << (c - 1);
    // The record tab has no labels for seconds before and after.
    if (suffix != L"Record") {
        rule.secondsBefore = SecondsBetween(LabelText(L"FTPConfig_Lab_Before" + suffix), LANG(L"FTPRecord_AlarmBefor"));
        rule.secondsAfter = SecondsBetween(LabelText(L"FTPConfig_Lab_Back" + suffix), LANG(L"FTPRecord_AlarmBack"));
    }
    return true;
}

// Writes one item for each channel of the record label, all with the same times and networks, and
// returns how many. The caller needs room at `out` for eight items and moves on by the returned
// count; a label without a channel writes nothing and gives 0.
int CParameterConfig::BuildRecordItems(std::uint8_t* out) {
    std::uint32_t start = 0, end = 0;
    ParseTimeLabel(L"FTPConfig_Lab_SetTimeRecord", start, end);
    const std::uint32_t networks = ParseNetLabel(L"FTPConfig_Lab_SetNetRecord");
    int items = 0;
    // Only channels 1 to 8 make items, eight at the most: the message buffer
    // holds no more, whatever a label shows.
    for (const std::uint32_t c : ParseChannelLabel(L"FTPConfig_Lab_SetChnRecord")) {
        UploadRuleItem item;
        item.type = static_cast<std::uint8_t>(upload::kRecordItemBase + c);
        item.start = start;
        item.end = end;
        item.networks = static_cast<std::uint8_t>(networks);
        item.Encode(out + items * UploadRuleItem::kSize);
        ++items;
    }
    return items;
}

// Shared by the IO tabs and the alarm tab, whose items differ only in type and in the labels they
// are read from. Exactly one item is written at `out`; the channel label is not part of it.
void CParameterConfig::BuildAlarmLikeItem(std::uint8_t type, const std::wstring& timeLabel,
                                          const std::wstring& netLabel, const std::wstring& beforeLabel,
                                          const std::wstring& afterLabel, std::uint8_t* out) {
    UploadRuleItem item;
    item.type = type;
    ParseTimeLabel(timeLabel, item.start, item.end);
    item.networks = static_cast<std::uint8_t>(ParseNetLabel(netLabel));
    item.secondsBefore =
        static_cast<std::uint8_t>(SecondsBetween(LabelText(beforeLabel), LANG(L"FTPRecord_AlarmBefor")));
    item.secondsAfter = static_cast<std::uint8_t>(SecondsBetween(LabelText(afterLabel), LANG(L"FTPRecord_AlarmBack")));
    item.Encode(out);
}

void CParameterConfig::BuildIoItem(int n, std::uint8_t* out) {
    BuildAlarmLikeItem(static_cast<std::uint8_t>(upload::kIoItemBase + n), Numbered(L"FTPConfig_Lab_SetTimeIO%d", n),
                       Numbered(L"FTPConfig_Lab_SetNetIO%d", n), Numbered(L"FTPConfig_Lab_BeforeIO%d", n),
                       Numbered(L"FTPConfig_Lab_BackIO%d", n), out);
}

void CParameterConfig::BuildAlarmItem(std::uint8_t* out) {
    BuildAlarmLikeItem(upload::kAlarmItemType, L"FTPConfig_Lab_SetTimeAlarm", L"FTPConfig_Lab_SetNetAlarm",
                       L"FTPConfig_Lab_BeforeAlarm", L"FTPConfig_Lab_BackAlarm", out);
}

// Lays out the time, the item count, the logon item and then the items of the checked tabs in box
// order. Returns false when no box is checked; `length` then covers just the logon item, and Save
// replaces it with an empty rule list.
bool CParameterConfig::BuildRulesBody(std::uint8_t* body, std::size_t& length) {
    upload::Put32(body + upload::kRulesTimeAt, static_cast<std::uint32_t>(std::time(nullptr)));
    std::uint8_t block[upload::kLogonReplySize];
    CopyLogonReplyBlock(block);
    upload::EncodeLogonItem(body + upload::kRulesItemsAt, block);
    length = upload::kRulesItemsAt + upload::kLogonItemSize;
    // Starts at 1 for the logon item. With channels 1 and 3 on the record tab and the alarm tab
    // checked, the count is 1 + 2 + 1 = 4. The highest is 1 + 8 + 6 + 1 = 16, which fits the one
    // count byte.
    int count = 1;
    bool built = false;
    for (int box = 1; box <= 8; ++box) {
        if (!IsChecked(Box(box))) continue;
        // Set by the box, not by the items: a checked record tab whose label names no channel
        // still returns true, with no item of its own.
        built = true;
        int items = 1;
        if (box == 1) items = BuildRecordItems(body + length);
        else if (box == 8) BuildAlarmItem(body + length);
        else BuildIoItem(box - 1, body + length);
        count += items;
        // `length` is also where the next item goes, so it has to advance by exactly what was
        // written.
        length += static_cast<std::size_t>(items) * UploadRuleItem::kSize;
    }
    body[upload::kRulesCountAt] = static_cast<std::uint8_t>(count);
    return built;
}

// A device name the 32-byte header text cannot hold is cut at a character
// boundary (the service finds the device by its id).
static std::string HeaderName(const std::wstring& name) {
    std::string text = win::WideToCp936(name);
    std::size_t keep = 0;
    for (std::size_t at = 0; at < text.size();) {
        // In code page 936 a byte from 0x81 up starts a two-byte character. With 31 bytes usable,
        // a name of 16 such characters (32 bytes) stops at 30 and keeps 15 whole ones.
        const std::size_t width = static_cast<unsigned char>(text[at]) >= 0x81 ? 2 : 1;
        if (at + width > ServerMsgHeader::kTextSize - 1) break;
        at += width;
        keep = at;
    }
    text.resize(keep);
    return text;
}

// Sends the page's rules to the checked devices and then reports the outcome in one box. The body
// is built once; only the header changes from device to device. A failure with one device does not
// stop the others.
void CParameterConfig::Save() {
    std::uint8_t message[upload::kMaxRequest] = {};
    ServerMsgHeader h;
    h.command = CmdUploadRule;
    bool none = false, linkDown = false;
    std::wstring longIds;  // names of the devices whose id the header cannot carry
    {
        // The boxes wait until the lock is given back: the link's receive
        // thread stores the service's rules under it.
        std::lock_guard<std::mutex> g(m_lock);
        none = m_checked.empty();
        std::size_t bodySize = 0;
        // No box checked is a valid request: it goes out with a count of 0 and ends where the
        // items would start, which leaves out the logon item already written.
        if (!none && !BuildRulesBody(message + kHeader, bodySize)) {
            bodySize = upload::kRulesItemsAt;
            message[kHeader + upload::kRulesCountAt] = 0;
        }
        h.length = static_cast<std::uint32_t>(kHeader + bodySize);
        // Rules that did not reach the service are not kept as the device's:
        // its stored rules stay what the service holds.
        for (const auto& [name, node] : m_checked) {
            const std::string id = win::WideToCp936(std::wstring(node->key));
            // A device whose id does not fit is skipped and named to the user. Unlike the name,
            // the id cannot be cut, because the service finds the device by it.
            if (!h.SetText2(id)) {
                longIds += (longIds.empty() ? L"" : L", ") + name;
                continue;
            }
            // The header object is reused, so the name is written in both cases; otherwise the
            // previous device's name would stay in it.
            if (id.empty()) h.SetText1("");
            else h.SetText1(HeaderName(name));
            h.Encode(message);
            if (!m_pOwner || !m_pOwner->SendToService(message, h.length)) {
                linkDown = true;
                continue;
            }
            // Written directly because m_lock is already held: StoreDeviceRules locks the same
            // std::mutex, which one thread must not lock twice.
            m_store[name] = Stored{h.length, std::vector<std::uint8_t>(message, message + h.length)};
        }
    }
    if (none) return ShowToolMessage(m_hOwner, L"FTPConfigSet_Msg_Device");
    std::wstring text;
    // Both problems can occur in one save and are then shown on separate lines. The saved text
    // appears only when neither did.
    if (!longIds.empty()) text = LANG(L"FTPConfigSet_Msg_IdTooLong") + L" " + longIds;
    if (linkDown) text += (text.empty() ? L"" : L"\n") + LANG(L"FTPConfigSet_Msg_LinkDown");
    ShowToolMessageText(m_hOwner, text.empty() ? LANG(L"FTPConfigSet_Msg_Save") : text);
}
