/*
 * Turns one device-log record text into fields and builds the content text shown for it.
 * ParseDeviceLogRecord takes tokens off the front of the text by position, so each read depends on
 * the ones before it. ComposeLogContent puts the type and subtype names in front of what
 * TranslateLogMessage makes of the message, which goes from exact lookups to looser patterns and
 * ends with the raw words. Each translated piece brings its own leading separator, and
 * ComposeLogContent removes the surplus one at the start. The tables are built on first use and
 * only read afterwards, so calls share no changing state.
 */
#include "search/SearchLogText.h"

#include <cstdlib>
#include <cwchar>
#include <map>
#include <set>

#include "shell/SystemDep.h"
#include "win/Format.h"

namespace {

const wchar_t kSep[] = L" ; ";

// Holds pointers to string literals, so entries own no text and the ids must stay literals or
// otherwise outlive the table.
struct TypeEntry {
    const wchar_t* textId;
    std::map<int, const wchar_t*> subtypes;
};

// The numbers have gaps: types 4 and 6 have no entry, nor has subtype 10 of types 1 and 2.
// ComposeLogContent leaves out the name it does not find, so a gap needs no placeholder.
const std::map<int, TypeEntry>& LogTypes() {
    static const std::map<int, TypeEntry> types = {
        {0,
         {L"SearchLog_LogName2",
          {{0, L"SearchLog_Salarmstart"}, {1, L"SearchLog_Salarmend"}, {2, L"SearchLog_Smotionstart"},
           {3, L"SearchLog_Smotionend"}, {4, L"SearchLog_DriveSpeedstart"}, {5, L"SearchLog_DriveSpeedend"},
           {6, L"SearchLog_DrivePilao"}}}},
        {1,
         {L"SearchLog_LogName3",
          {{0, L"SearchLog_Slocalpoweron"}, {1, L"SearchLog_Slocalpoweroff"}, {2, L"SearchLog_Slocallogin"},
           {3, L"SearchLog_Slocallogoff"}, {4, L"SearchLog_Slocalconfig"}, {5, L"SearchLog_Slocalrecstart"},
           {6, L"SearchLog_Slocalrecend"}, {7, L"SearchLog_Slocalupdate"}, {8, L"SearchLog_Slocalformate"},
           {9, L"SearchLog_Slocalreboot"}, {11, L"SearchLog_Slocalloginfail"},
           {12, L"SearchLog_Slocalnohadd4false"}, {13, L"SearchLog_Slocalnohdd4Sd"},
           {14, L"SearchLog_Slocalsouquanupdate"}}}},
        {2,
         {L"SearchLog_LogName4",
          {{0, L"SearchLog_Sremotelogin"}, {1, L"SearchLog_Sremotelogoff"}, {2, L"SearchLog_Sremoterecstart"},
           {3, L"SearchLog_Sremoterecend"}, {4, L"SearchLog_Sremoteconfig"}, {5, L"SearchLog_Sremotereboot"},
           {6, L"SearchLog_Sremotevoipstart"}, {7, L"SearchLog_Sremotevoipend"}, {8, L"SearchLog_Sremoteupdate"},
           {9, L"SearchLog_Sremotepoweroff"}, {11, L"SearchLog_BackFactory"}, {12, L"SearchLog_License"},
           {13, L"SearchLog_McuUpgrade"}}}},
        {3,
         {L"SearchLog_LogName5",
          {{0, L"SearchLog_Ssingnalloss"}, {1, L"SearchLog_Sshelteralarm"}, {2, L"SearchLog_Sharddiskerr"},
           {3, L"SearchLog_Sharddiskflush"}, {4, L"SearchLog_SInvalidOp"}, {5, L"SearchLog_Ssdcardflush"},
           {6, L"SearchLog_Ssddiskerror"}, {7, L"SearchLog_Ssdcardflush2"}, {8, L"SearchLog_Ssddiskerro2"}}}},
        {5,
         {L"SearchLog_LogName6",
          {{0, L"SearchLog_Snomoudle"}, {1, L"SearchLog_Snosimcard"}, {2, L"SearchLog_Sdailsuccess"},
           {3, L"SearchLog_Sdailfailed"}, {4, L"SearchLog_Sonline"}, {5, L"SearchLog_Sdown"}}}},
        {7,
         {L"SearchLog_LogName8",
          {{0, L"SearchLog_event_stop"}, {1, L"SearchLog_event_start"}, {2, L"SearchLog_event_jijia"},
           {3, L"SearchLog_event_jijian"}, {4, L"SearchLog_event_jizhuanwan"}, {5, L"SearchLog_event_penzhuan"}}}},
    };
    return types;
}

// Each word is also the tail of its language id: "Login" is looked up as "SearchLog_Login". A word
// added here therefore needs a language text under exactly that id. The match covers the whole
// message and is case-sensitive.
const std::set<std::wstring>& Keywords() {
    static const std::set<std::wstring> words = {
        L"Alarm1", L"Alarm2", L"Alarm3", L"Alarm4", L"Alarm5", L"Alarm6", L"Alarm7", L"Alarm8", L"VehiInfo",
        L"WIFISet", L"Login", L"CircleRecord", L"VideoLoss", L"TiredDrive", L"OverSpeed", L"AddUser",
        L"ModifyUser", L"DeleteUser", L"PreviewSet", L"StoreMedia", L"StoreError", L"RecordOverlay", L"ModeSet",
        L"Signal", L"LockDisk", L"Hand", L"Timing", L"RemoteCtrl", L"Illegal", L"SpeedWarn", L"SpeedAlarm",
        L"FatigueWarn", L"FatigueAlarm", L"Startup", L"FindHDD", L"HardDisk", L"ExtDisk", L"SD1", L"SD2", L"ACC",
        L"Import", L"Export", L"DateTime", L"ServerSet", L"UART", L"Restore", L"AlarmOut", L"RemoteReboot",
        L"RemoteResume", L"RemoteConfig", L"RemoteLisence", L"RemoteMCU", L"Gasoline", L"NetTextShow",
        L"G-Sensor", L"LowVoltage", L"InvalidLog", L"ReloadHDD", L"RestoreConfig", L"Finding", L"PowerOff",
        L"AutoLogoutTime", L"Unlock", L"Unfind", L"Unformat", L"DiskErr", L"DiskFull", L"RecNoSpace",
        L"ThreadAbnormal", L"BootTiming", L"NoRecRestart"};
    return words;
}

// Messages whose id cannot be built from the word itself. Several spellings may share one id, as
// "Find disk1" and "find disk 1" do; the match is exact, including case and blanks.
const std::map<std::wstring, const wchar_t*>& Messages() {
    static const std::map<std::wstring, const wchar_t*> messages = {
        {L"boot", L"SearchLog_boot"},
        {L"Shutdown", L"SearchLog_shutdown"},
        {L"Find disk1", L"SearchLog_find_disk1"},
        {L"disk1 IO error", L"SearchLog_disk1_rwerror"},
        {L"disk1 drive drop", L"SearchLog_disk1_drop"},
        {L"check no disk1 restart", L"SearchLog_disk1_no_reboot"},
        {L"disk1 error excessive", L"SearchLog_disk1_errmuch_reboot"},
        {L"Thread abnormal", L"SearchLog_thread_error"},
        {L"no rec restart", L"SearchLog_notrec_reboot"},
        {L"reload disk1", L"SearchLog_reload_disk1"},
        {L"reload disk2", L"SearchLog_reload_disk2"},
        {L"reload disk3", L"SearchLog_reload_disk3"},
        {L"much to reload", L"SearchLog_storemuch_reboot"},
        {L"disk1 recover", L"SearchLog_disk1_recover"},
        {L"disk2 recover", L"SearchLog_disk2_recover"},
        {L"disk3 recover", L"SearchLog_disk3_recover"},
        {L"disk2 IO error", L"SearchLog_disk2_rwerror"},
        {L"disk3 IO error", L"SearchLog_disk3_rwerror"},
        {L"prtcl adjust time", L"SearchLog_pro_adjusttime"},
        {L"server adjust time", L"SearchLog_svr_adjusttime"},
        {L"find disk 1", L"SearchLog_find_disk1"},
        {L"find disk 2", L"SearchLog_find_disk2"},
        {L"find disk 3", L"SearchLog_find_disk3"},
        {L"in low mod", L"SearchLog_inlow"},
        {L"out low mod", L"SearchLog_outlow"},
        {L"ChannelAll", L"SearchLog_T_HavingChn"},
        {L"Exception", L"SearchLog_T_AbnormityDispose"},
        {L"NetSet", L"SearchLog_T_SetNetwork"},
        {L"PTZSet", L"SearchLog_T_SetCloud"},
        {L"Format", L"SearchLog_T_Format"},
        {L"IdeMast", L"SearchLog_T_IDEMain"},
        {L"IdeSlav", L"SearchLog_T_IDErom"},
        {L"RecSet", L"SearchLog_T_SetCopy"},
        {L"Update", L"SearchLog_T_Upgrade"},
        {L"ImageSet", L"SearchLog_T_SetImage"},
        {L"SysPara", L"SearchLog_T_SystemParameter"},
        {L"AlarmSet", L"SearchLog_T_SetPolice"},
        {L"formatyes", L"SearchLog_T_YesFormat"},
        {L"formatno", L"SearchLog_T_NoFormat"},
    };
    return messages;
}

// The fixed text of a channel word, or empty.
std::wstring ChannelWord(const std::wstring& m) {
    if (m == L"Channel") return L"AV";
    // Only one digit from 1 to 8 is taken: "Channel3" gives "AV3", while "Channel9" and
    // "Channel12" fall through to the "Channel" pattern in TranslateLogMessage.
    if (m.size() == 8 && m.compare(0, 7, L"Channel") == 0 && m[7] >= L'1' && m[7] <= L'8')
        return std::wstring(L"AV") + m[7];
    if (m.size() == 10 && m.compare(0, 9, L"Channel1_") == 0) {
        const wchar_t d = m[9];
        // Stays -1 for a character outside 1-9 and a-e, such as '0', 'f' or a capital letter; the
        // empty answer then sends the message on to the later lookups.
        int bits = -1;
        if (d >= L'1' && d <= L'9') bits = d - L'0';
        else if (d >= L'a' && d <= L'e') bits = 10 + (d - L'a');
        if (bits <= 0) return std::wstring();
        // The digit's bits name the channels, the first channel in bit 1.
        std::wstring out = L"AV";
        bool first = true;
        // For 'a' the value is 10, binary 1010, so b = 1 and b = 3 match and the result is
        // "AV2,4"; '5' gives "AV1,3".
        for (int b = 0; b < 4; ++b) {
            if (!(bits & (1 << b))) continue;
            if (!first) out += L',';
            out += static_cast<wchar_t>(L'1' + b);
            first = false;
        }
        return out;
    }
    return std::wstring();
}

std::wstring Trim(const std::wstring& s) {
    const wchar_t* ws = L" \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    // A text of blanks only must leave here, because substr with npos as its start would throw.
    if (a == std::wstring::npos) return std::wstring();
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Takes the next blank-ended token off `rest`; without a blank the token is
// empty and `rest` stays as it was.
std::wstring NextToken(std::wstring& rest) {
    const size_t blank = rest.find(L' ');
    if (blank == std::wstring::npos) return std::wstring();
    std::wstring token = rest.substr(0, blank);
    // Takes exactly one blank with the token. Two blanks in a row thus give an empty token on the
    // next call and shift the later fields by one.
    rest.erase(0, blank + 1);
    return token;
}

// Reads the number behind the first colon, or the whole token without one: "A:12" and "12" both
// give 12. An empty token or one without digits gives 0, so a missing field reads as 0.
long TokenNumber(const std::wstring& token) {
    const size_t colon = token.find(L':');
    const std::wstring value = colon == std::wstring::npos ? token : token.substr(colon + 1);
    return std::wcstol(value.c_str(), nullptr, 10);
}

}  // namespace

// Token names are not checked, only their order counts: "D:7 T:1 S:2 C:0 M:x y" gives type 1,
// subtype 2, time 0 and message "x y".
DeviceLogRecord ParseDeviceLogRecord(const std::wstring& text) {
    DeviceLogRecord r;
    std::wstring rest = text;
    NextToken(rest);  // the device
    r.type = static_cast<int>(TokenNumber(NextToken(rest)));
    // A type 4 record is read as having no subtype token; taking one would swallow the time. Its
    // subtype stays 0.
    if (r.type != 4) r.subtype = static_cast<int>(TokenNumber(NextToken(rest)));
    r.time = static_cast<std::int32_t>(TokenNumber(NextToken(rest)));
    SYSTEMTIME st{};
    UnixTimeToSystemTime(r.time, st);
    r.timeText = win::Format(L"%04d-%02d-%02d %02d:%02d:%02d ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                             st.wSecond);
    // The message is the remainder, not a token, because it may contain blanks. Only the first
    // colon splits it, so later colons stay in the message; without a colon it stays empty.
    const size_t colon = rest.find(L':');
    if (colon != std::wstring::npos) r.message = rest.substr(colon + 1);
    return r;
}

bool TranslateLogKeyword(const std::wstring& message, std::wstring& out) {
    const std::wstring channel = ChannelWord(message);
    if (!channel.empty()) {
        out = kSep + channel;
        return true;
    }
    if (Keywords().count(message)) {
        out = kSep + GetLangText(L"SearchLog_" + message);
        return true;
    }
    out.clear();
    return false;
}

std::wstring FormatLangPattern(const std::wstring& pattern, const std::wstring& arg) {
    const size_t at = pattern.find(L"%s");
    // A pattern without "%s" is returned alone and the argument is dropped.
    if (at == std::wstring::npos) return pattern;
    return pattern.substr(0, at) + arg + pattern.substr(at + 2);
}

std::wstring TranslateLogMessage(const std::wstring& raw) {
    const std::wstring message = Trim(raw);
    if (message.empty()) return std::wstring();
    std::wstring out;
    // Exact lookups have to precede the pattern loop: "AlarmSet" and "ChannelAll" have their own
    // entries in Messages, but would otherwise be taken as "Alarm" with "Set" and "Channel" with
    // "All".
    if (TranslateLogKeyword(message, out)) return out;
    auto it = Messages().find(message);
    if (it != Messages().end()) return kSep + GetLangText(it->second);
    // The word may stand anywhere in the message; what precedes it is dropped and what follows
    // becomes the argument. "Channel" is tried first, so "Channel9 Alarm" uses the channel pattern
    // with "9 Alarm".
    for (auto [word, id] : {std::pair{L"Channel", L"SearchLog_T_Chn"}, std::pair{L"Alarm", L"SearchLog_T_Police"}}) {
        const size_t at = message.find(word);
        if (at != std::wstring::npos)
            return kSep + FormatLangPattern(GetLangText(id), message.substr(at + std::wcslen(word)));
    }
    return kSep + message;
}

std::wstring ComposeLogContent(const std::wstring& logKind, int type, int subtype, const std::wstring& message) {
    std::wstring text;
    if (logKind != L"6") {
        auto it = LogTypes().find(type);
        if (it != LogTypes().end()) {
            // The separator here stands between type and subtype; the one before the message comes
            // from TranslateLogMessage. Type 1, subtype 2 and "Login" give three texts joined by "
            // ; ".
            text = GetLangText(it->second.textId) + kSep;
            auto sub = it->second.subtypes.find(subtype);
            if (sub != it->second.subtypes.end()) text += GetLangText(sub->second);
        }
    }
    text += TranslateLogMessage(message);
    // Without a type text the string starts with the message's separator. Trimming first brings
    // the semicolon to index 0, where the next check looks: " ; Login" becomes "; Login" and then
    // " Login", with the inner blank kept.
    text = Trim(text);
    if (!text.empty() && text[0] == L';') text.erase(0, 1);
    return text;
}
