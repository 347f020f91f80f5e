/*
 * Fills the local settings page from its file, checks the edits on saving, writes them back and
 * passes the result on as numbers. InitPage has to run first: it sets the message owner, without
 * which SaveConfig does nothing, and the folder that ReadConfig reads from. Between the file and
 * the controls the values rest in m_values as texts; Record turns them into integers for the owner
 * after each successful read and each completed save. The speed unit also goes into the
 * program-wide SpeedInMiles flag.
 */
#include "shell/settings/NativeConfig.h"

#include "shell/SystemDep.h"
#include "shell/settings/NativeConfigFile.h"
#include "shell/settings/SettingsOwner.h"
#include "shell/settings/UserFile.h"
#include "win/CodePage.h"

#include <climits>
#include <cwchar>

namespace {

// The text's leading decimal integer as _wtoi reads it (0 without digits).
int IntOf(const std::wstring& text) {
    // Going through long long lets a text such as 3000000000 be seen as too large and clamped to
    // INT_MAX, where a plain cast would change its value.
    long long v = std::wcstoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool IsWholeNumber(const std::wstring& text) {
    // Nine digits reach 999999999 at most, which fits an int, so IntOf never clamps a text
    // accepted here. Signs, spaces and trailing letters are refused, unlike in IntOf.
    if (text.empty() || text.size() > 9) return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
    }
    return true;
}

const wchar_t* Flag(bool on) { return on ? L"1" : L"0"; }

}  // namespace

// CheckJPG is 1 in each record, because ReadConfig leaves that value alone and SaveConfig sets it
// to 1. IO, IOName and Sytle stay with the page and are not passed on.
LocalSettingsRecord CNativeConfig::Record() const {
    LocalSettingsRecord r;
    r.CheckConvertgps = IntOf(m_values.CheckConvertgps);
    r.CheckJPG = IntOf(m_values.CheckJPG);
    r.bRemoteSnap = IntOf(m_values.bRemoteSnap);
    r.RemoteSnap = IntOf(m_values.RemoteSnap);
    r.MapType = IntOf(m_values.MapType);
    r.MPHKM = IntOf(m_values.MPHKM);
    r.CheckShutdownView = IntOf(m_values.CheckShutdownView);
    r.ShutdownView = IntOf(m_values.ShutdownView);
    r.VideoSlowTime = IntOf(m_values.VideoSlowTime);
    return r;
}

void CNativeConfig::InitPage(HWND msgOwner) {
    m_hMsgOwner = msgOwner;
    if (dui::CControlUI* c = Find(L"NativeConfig_VerticalLayout5")) c->SetVisible(false);
    if (dui::CControlUI* c = Find(L"NativeConfig_VerticalLayoutUI8")) c->SetVisible(false);
    // The control names double as language keys. A control that the skin lacks is skipped, here
    // and below.
    for (const wchar_t* name :
         {L"NativeConfig_btn_Save", L"NativeConfig_text_ShutdownView", L"NativeConfig_text_ShutdownViewTime",
          L"NativeConfig_text_sytle", L"NativeConfig_text_RemoteSnap", L"NativeConfig_text_RemoteSnapTime",
          L"NativeConfig_text_Nuit", L"NativeConfig_text_map", L"NativeConfig_text_Convertgps",
          L"NativeConfig_video_settinglabel"}) {
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(name).c_str());
    }
    if (dui::CControlUI* c = Find(L"NativeConfig_video_timeunit")) {
        c->SetText(GetLangText(L"PlayBackFrm_Second").c_str());
    }

    auto* io = static_cast<dui::CComboUI*>(Find(L"NativeConfig_cmb_IO"));
    auto* ioName = static_cast<dui::CComboUI*>(Find(L"NativeConfig_cmb_IOName"));
    auto* style = static_cast<dui::CComboUI*>(Find(L"NativeConfig_cmb_sytle"));
    auto* map = static_cast<dui::CComboUI*>(Find(L"NativeConfig_cmb_map"));
    // Item names count from 0 and shown texts from 1: the first entry is IO_Combo_0 with I/O-1.
    for (int i = 0; i < 8; ++i) {
        std::wstring n = std::to_wstring(i);
        std::wstring shown = std::to_wstring(i + 1);
        if (io) io->AddItem((L"IO_Combo_" + n).c_str(), (L"I/O-" + shown).c_str());
        if (ioName) {
            ioName->AddItem((L"IOName_Combo_" + n).c_str(), GetLangText(L"NativeConfig_I/O-" + shown).c_str());
        }
    }
    if (style) {
        style->AddItem(L"sytle_Combo_0", GetLangText(L"NativeConfig_Sytle-1").c_str());
        style->AddItem(L"sytle_Combo_1", GetLangText(L"NativeConfig_Sytle-2").c_str());
    }
    if (map) {
        map->AddItem(L"", GetLangText(L"NativeConfig_cmb_amap").c_str());
        map->AddItem(L"", GetLangText(L"NativeConfig_cmb_goole").c_str());
    }
    // Comes after the filling, since an empty combo has no item to select. Index 0 then stays when
    // the file cannot be read.
    for (dui::CComboUI* combo : {io, ioName, style, map}) {
        if (combo) combo->SelectItem(0, false, false);
    }

    auto* slow = Find(L"NativeConfig_video_slowdowntime");
    if (slow) slow->SetText(m_values.VideoSlowTime.c_str());
    // Has to be set before ReadConfig, which builds the file's path from it.
    m_infoFolder = GetInfoFolder();
    auto check = [this](const wchar_t* name, bool on) {
        if (auto* box = static_cast<dui::CCheckBoxUI*>(Find(name))) box->SetCheck(on);
    };
    // Without a readable file the controls set so far stay and only these two boxes are ticked.
    // m_values keeps what it had, as ReadConfig stores nothing before the text has parsed.
    if (!ReadConfig()) {
        check(L"NativeConfig_cb_CheckConvertgps", true);
        check(L"NativeConfig_cb_CheckJPG", true);
        return;
    }
    if (io) io->SelectItem(IntOf(m_values.IO), false, false);
    if (ioName) ioName->SelectItem(IntOf(m_values.IOName), false, false);
    if (style) style->SelectItem(IntOf(m_values.Sytle), false, false);
    if (map) map->SelectItem(IntOf(m_values.MapType), false, false);
    if (auto* c = Find(L"NativeConfig_edit_ShutdownView")) c->SetText(m_values.ShutdownView.c_str());
    if (auto* c = Find(L"NativeConfig_edit_RemoteSnap")) c->SetText(m_values.RemoteSnap.c_str());
    check(L"NativeConfig_cb_CheckConvertgps", IntOf(m_values.CheckConvertgps) != 0);
    check(L"NativeConfig_cb_ShutdownView", IntOf(m_values.CheckShutdownView) != 0);
    // The box named CheckJPG shows bRemoteSnap, not the CheckJPG value; SaveConfig stores it the
    // same way.
    check(L"NativeConfig_cb_CheckJPG", IntOf(m_values.bRemoteSnap) != 0);
    bool miles = IntOf(m_values.MPHKM) != 0;
    // The two unit boxes mirror one value: MPHKM 1 ticks mph and clears kmh, 0 does the reverse.
    // Saving reads only the mph box.
    check(L"NativeConfig_cb_mph", miles);
    check(L"NativeConfig_cb_kmh", !miles);
    program::SpeedInMiles = miles;
    if (slow) slow->SetText(m_values.VideoSlowTime.c_str());
}

bool CNativeConfig::ReadConfig() {
    std::string text;
    std::vector<settings::Attributes> users;
    if (!settings::ReadSettingsText(m_infoFolder + L"\\" + kNativeConfigFile, text) ||
        !settings::ParseUserElements(text, users, 1)) {
        return false;
    }
    // A text that parses without a user element is no failure: the empty attributes make each read
    // below give its fallback.
    settings::Attributes user = users.empty() ? settings::Attributes() : users.front();
    // The fallbacks equal the defaults in Values and must be changed together with them. An
    // attribute that is present but empty stays an empty text, which IntOf later reads as 0.
    auto read = [&user](const char* name, const wchar_t* fallback) {
        return settings::HasAttribute(user, name) ? win::Cp936ToWide(settings::AttributeOf(user, name))
                                                  : std::wstring(fallback);
    };
    m_values.IO = read("IO", L"0");
    m_values.IOName = read("IOName", L"0");
    m_values.Sytle = read("Sytle", L"0");
    m_values.ShutdownView = read("ShutdownView", L"10");
    m_values.RemoteSnap = read("RemoteSnap", L"5");
    m_values.CheckConvertgps = read("CheckConvertgps", L"1");
    m_values.CheckShutdownView = read("CheckShutdownView", L"0");
    m_values.bRemoteSnap = read("bRemoteSnap", L"0");
    m_values.MapType = read("MapType", L"0");
    m_values.MPHKM = read("MPHKM", L"0");
    m_values.VideoSlowTime = read("VideoSlowTime", L"2");
    if (m_pOwner) m_pOwner->SetNativeConfig(Record());
    return true;
}

void CNativeConfig::FocusAndSelect(const wchar_t* editName) {
    auto* edit = static_cast<dui::CEditUI*>(Find(editName));
    if (!edit) return;
    edit->SetFocus();
    edit->SetSelAll();
}

void CNativeConfig::SaveConfig() {
    if (!m_hMsgOwner) return;
    auto text = [this](const wchar_t* name) {
        dui::CControlUI* c = Find(name);
        return c ? std::wstring(c->GetText()) : std::wstring();
    };
    auto checked = [this](const wchar_t* name) {
        auto* box = static_cast<dui::CCheckBoxUI*>(Find(name));
        return box && box->GetCheck();
    };
    auto selected = [this](const wchar_t* name) {
        auto* combo = static_cast<dui::CComboUI*>(Find(name));
        return std::to_wstring(combo ? combo->GetCurSel() : -1);
    };

    const std::wstring slow = text(L"NativeConfig_video_slowdowntime");
    // Checked before anything is stored, so a refusal here leaves m_values, the speed unit and the
    // file untouched.
    if (slow.empty() || IntOf(slow) < 0 || IntOf(slow) > 20) {
        ShowMessage(L"NativeConfig_video_paramUnvalid");
        FocusAndSelect(L"NativeConfig_video_slowdowntime");
        return;
    }
    Values v = m_values;
    v.IO = selected(L"NativeConfig_cmb_IO");
    v.IOName = selected(L"NativeConfig_cmb_IOName");
    v.Sytle = selected(L"NativeConfig_cmb_sytle");
    v.MapType = selected(L"NativeConfig_cmb_map");

    v.ShutdownView = text(L"NativeConfig_edit_ShutdownView");
    v.CheckShutdownView = Flag(checked(L"NativeConfig_cb_ShutdownView"));
    // The time is checked only while its option is on; otherwise the text is stored as typed. A
    // bad time such as 0 or 1000 does not stop the save: the option is stored off with time 1,
    // while the controls still show what was entered.
    if (v.CheckShutdownView == L"1" &&
        (!IsWholeNumber(v.ShutdownView) || IntOf(v.ShutdownView) < 1 || IntOf(v.ShutdownView) > 999)) {
        ShowMessage(L"NativeConfig_MessageShutdownTimeError");
        FocusAndSelect(L"NativeConfig_edit_ShutdownView");
        v.ShutdownView = L"1";
        v.CheckShutdownView = L"0";
    }
    v.RemoteSnap = text(L"NativeConfig_edit_RemoteSnap");
    v.bRemoteSnap = Flag(checked(L"NativeConfig_cb_CheckJPG"));
    // The same handling for 1 to 1440, but the text goes through IntOf alone, so 30x counts as 30.
    if (v.bRemoteSnap == L"1" && (IntOf(v.RemoteSnap) < 1 || IntOf(v.RemoteSnap) > 1440)) {
        ShowMessage(L"NativeConfig_MessageRemoteSnapTimeError");
        FocusAndSelect(L"NativeConfig_edit_RemoteSnap");
        v.bRemoteSnap = L"0";
        v.RemoteSnap = L"1";
    }
    v.CheckConvertgps = Flag(checked(L"NativeConfig_cb_CheckConvertgps"));
    bool miles = checked(L"NativeConfig_cb_mph");
    v.MPHKM = Flag(miles);
    program::SpeedInMiles = miles;
    // Stores the number read, not the typed text: 07 becomes 7.
    v.VideoSlowTime = std::to_wstring(IntOf(slow));
    v.CheckJPG = L"1";
    m_values = v;

    // The file holds its texts in code page 936; ReadConfig turns them back into wide text.
    auto n = [](const std::wstring& s) { return win::WideToCp936(s); };
    settings::Attributes attrs = {
        {"IO", n(v.IO)},
        {"IOName", n(v.IOName)},
        {"Sytle", n(v.Sytle)},
        {"ShutdownView", n(v.ShutdownView)},
        {"RemoteSnap", n(v.RemoteSnap)},
        {"CheckConvertgps", n(v.CheckConvertgps)},
        {"CheckShutdownView", n(v.CheckShutdownView)},
        {"CheckJPG", n(v.CheckJPG)},
        {"bRemoteSnap", n(v.bRemoteSnap)},
        {"MapType", n(v.MapType)},
        {"MPHKM", n(v.MPHKM)},
        {"VideoSlowTime", n(v.VideoSlowTime)},
    };
    if (m_infoFolder.empty()) m_infoFolder = GetInfoFolder();
    settings::WriteUserFile(m_infoFolder + L"\\" + kNativeConfigFile, "NativeConfigInfo", {attrs});
    if (m_pOwner) m_pOwner->SetNativeConfig(Record());
    ShowMessage(L"PathConfig_Message_SetSucceed");
}

void CNativeConfig::OnNotify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"NativeConfig_btn_Save") {
        SaveConfig();
    }
}
