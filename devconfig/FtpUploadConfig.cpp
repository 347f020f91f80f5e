/*
 * Shows a recorder's FTPUPLOAD block on the page's controls and writes the controls back as one
 * text of items. A read runs from ReadDevice through ParseFtpUpload into a Values, and the
 * function it returns puts those values on the controls through Show. A save starts in Notify and
 * goes to WriteFtpUpload, which collects from the controls themselves, so no Values is kept
 * between the two. InitPage has to come first: it gives the record time list its rows, which Show
 * selects from and a save reads.
 */
#include "devconfig/FtpUploadConfig.h"

#include "control/Dravlink.h"
#include "devconfig/ParamText.h"
#include "shell/SystemDep.h"

// Holds what the last SelectAll put into the boxes, not what they show now: clicking a single box
// or reading a device leaves it alone.
bool CFtpUploadConfig::s_bSelectAll = false;

namespace {

constexpr const wchar_t* kEnable = L"FtpUploadConfig_op_usealarmupload";
constexpr const wchar_t* kDomain = L"FtpUploadConfig_op_usedomain";
constexpr const wchar_t* kAddress = L"FtpUploadConfig_edit_ip";
constexpr const wchar_t* kPort = L"FtpUploadConfig_edit_port";
constexpr const wchar_t* kUser = L"FtpUploadConfig_edit_username";
constexpr const wchar_t* kPassword = L"FtpUploadConfig_edit_passwd";
constexpr const wchar_t* kStart = L"FtpUploadConfig_time_startime";
constexpr const wchar_t* kEnd = L"FtpUploadConfig_time_endime";
constexpr const wchar_t* kRecordTime = L"FtpUploadConfig_cb_recordtime";
// The place in this array is the bit number in the channel mask, for Show as for WriteFtpUpload.
// Channel 1 is bit 0, so channels 1 and 3 together give 5; reordering the names would move the
// bits.
constexpr const wchar_t* kChannels[] = {L"FtpUploadConfig_op_chn_1", L"FtpUploadConfig_op_chn_2",
                                        L"FtpUploadConfig_op_chn_3", L"FtpUploadConfig_op_chn_4",
                                        L"FtpUploadConfig_op_chn_5", L"FtpUploadConfig_op_chn_6",
                                        L"FtpUploadConfig_op_chn_7", L"FtpUploadConfig_op_chn_8"};
// Places are bit numbers here too, for the condition mask: wifi is 1, card 2 and 34g 4, so wifi
// with 34g gives 5.
constexpr const wchar_t* kNetworks[] = {L"FtpUploadConfig_op_network_wifi", L"FtpUploadConfig_op_network_card",
                                        L"FtpUploadConfig_op_network_34g"};
// Row i of the record time list shows entry i, and Show turns a value read back into its row
// through the same index. The loops over it count to a fixed 3, so a new entry needs them changed
// as well.
constexpr int kRecordTimes[] = {15, 30, 45};

}  // namespace

CFtpUploadConfig::CFtpUploadConfig(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"NetWorkConfig") {}

// The page is stopped here and not left to the base class, because m_worker belongs to this class
// and is already destroyed when the base destructor runs.
CFtpUploadConfig::~CFtpUploadConfig() { StopPage(); }

void CFtpUploadConfig::SetTexts() {
    // The class name in front is needed: the SetTexts without parameters declared in this class
    // hides the base one that takes the list.
    CConfigPage::SetTexts({{L"FtpUploadConfig_text_usealarmupload", L"ftpupload_alarmupload"},
                           {L"FtpUploadConfig_text_usedomain", L"ftpupload_usedomain"},
                           {L"FtpUploadConfig_text_ip", L"ftpupload_ipaddr"},
                           {L"FtpUploadConfig_text_port", L"ftpupload_port"},
                           {L"FtpUploadConfig_text_username", L"ftpupload_username"},
                           {L"FtpUploadConfig_text_passwd", L"ftpupload_pwd"},
                           {L"FtpUploadConfig_text_startime", L"ftpupload_starttime"},
                           {L"FtpUploadConfig_text_endime", L"ftpupload_endtime"},
                           {L"FtpUploadConfig_text_recordtime", L"ftpupload_recordtime"},
                           {L"FtpUploadConfig_text_network", L"ftpupload_network"},
                           {L"FtpUploadConfig_text_network_wifi", L"ftpupload_network_wifi"},
                           {L"FtpUploadConfig_text_network_card", L"ftpupload_network_card"},
                           {L"FtpUploadConfig_text_network_34g", L"ftpupload_network_34g"},
                           {L"FtpUploadConfig_text_chn", L"ftpupload_chn"},
                           {L"FtpUploadConfig_btn_allyesno", L"ftpupload_allyesno"},
                           {L"FtpUploadConfig_btn_save", L"ftpupload_save"}});
    // The channel labels are plain numbers from 1 to 8, so they need no language key.
    for (int i = 0; i < 8; ++i) {
        const std::wstring label = L"FtpUploadConfig_text_chn_" + std::to_wstring(i + 1);
        if (dui::CControlUI* c = Find(label.c_str())) c->SetText(std::to_wstring(i + 1).c_str());
    }
}

void CFtpUploadConfig::InitPage(CConfigDlg* owner) {
    // The default window is the whole day, 00:00:00 to 23:59:59. Just the time of day is replaced;
    // the date stays the one the picker already holds.
    for (const auto& [picker, hour, minute, second] :
         {std::tuple{kStart, 0, 0, 0}, std::tuple{kEnd, 23, 59, 59}}) {
        dui::CDateTimeUI* p = FindDateTime(picker);
        if (!p) continue;
        SYSTEMTIME t = p->GetTime();
        t.wHour = static_cast<WORD>(hour);
        t.wMinute = static_cast<WORD>(minute);
        t.wSecond = static_cast<WORD>(second);
        t.wMilliseconds = 0;
        p->SetFormat(1);
        p->SetTime(&t);
    }
    // The list is hidden below but still needs its rows and a selection, because WriteFtpUpload
    // sends the selected text as INNERTIME. Row 0 stands for 15 until a read selects another.
    if (dui::CComboUI* list = FindCombo(kRecordTime)) {
        for (int i = 0; i < 3; ++i)
            list->AddItem((std::wstring(kRecordTime) + std::to_wstring(i)).c_str(),
                          std::to_wstring(kRecordTimes[i]).c_str());
        list->SelectItem(0);
    }
    SetVisible(kRecordTime, false);
    SetVisible(L"FtpUploadConfig_text_recordtime", false);
    ClearFields();
    StartPage(owner, m_worker, L"FtpUploadConfig_Label_Schedule");
}

// Leaves the two time pickers and the record time list as they are, so after a clear they still
// show the defaults or the last device's values.
void CFtpUploadConfig::ClearFields() {
    SetTexts();
    for (const wchar_t* box : {kEnable, kDomain})
        if (dui::COptionUI* o = FindOption(box)) o->Selected(false);
    for (const wchar_t* box : kChannels)
        if (dui::COptionUI* o = FindOption(box)) o->Selected(false);
    for (const wchar_t* box : kNetworks)
        if (dui::COptionUI* o = FindOption(box)) o->Selected(false);
    for (const wchar_t* edit : {kAddress, kPort, kUser, kPassword})
        if (dui::CControlUI* c = Find(edit)) c->SetText(L"");
}

void CFtpUploadConfig::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    // The select-all button is handled before the device checks, since it changes nothing but the
    // boxes and needs no chosen device.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender &&
        std::wstring(msg.pSender->GetName()) == L"FtpUploadConfig_btn_allyesno") {
        SelectAll();
        return;
    }
    // CheckSaveDevice is asked only after HandleDeviceNotify has returned true, so other
    // notifications do not reach the check.
    if (!HandleDeviceNotify(msg, tree, L"Config_FtpUpload_Info", L"FtpUploadConfig_btn_save") || !CheckSaveDevice())
        return;
    const std::optional<long> result = WriteFtpUpload(CurrentDeviceId());
    // An empty result means WriteFtpUpload refused a typed value and has already shown its own
    // message, so no second one follows.
    if (result) ShowPrefixMessage(*result == 0 ? L"_Message_Succeed" : L"_Message_Error");
}

void CFtpUploadConfig::SelectAll() {
    // The new state is the opposite of the last one set here: the program's first click checks the
    // eight boxes, the next one clears them.
    const bool check = !s_bSelectAll;
    for (const wchar_t* box : kChannels)
        if (dui::COptionUI* o = FindOption(box)) o->Selected(check);
    s_bSelectAll = check;
}

// ---- Reading ------------------------------------------------------------------------

CFtpUploadConfig::Values CFtpUploadConfig::ParseFtpUpload(const std::wstring& answer) {
    // Fields are known by their position alone, so the order of the Next calls is the format. A
    // field that is not wanted must still be taken, or the later ones shift by one place.
    devparam::PositionalReader r(answer);
    Values v;
    v.enable = devparam::ReadNumber(r.Next()) == 1;
    v.domain = devparam::ReadNumber(r.Next()) == 1;
    // The answer carries an address before the port and a domain name after it. Both are taken to
    // keep the place, and the domain flag then decides which one fills the single address box.
    const std::wstring host = r.Next();
    v.port = r.Next();
    const std::wstring domainName = r.Next();
    v.address = v.domain ? domainName : host;
    v.user = r.Next();
    v.password = r.Next();
    v.start = devparam::ReadNumber(r.Next());
    v.end = devparam::ReadNumber(r.Next());
    v.channels = devparam::ReadNumber(r.Next());
    v.recordTime = devparam::ReadNumber(r.Next());
    v.condition = devparam::ReadNumber(r.Next());
    return v;
}

std::function<void()> CFtpUploadConfig::ReadDevice(const std::wstring& deviceId) {
    // The answer holds the upload password: it is not traced.
    const std::wstring answer = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"FTPUPLOAD") : std::wstring();
    // Without a control or an answer an empty function goes back, so there is nothing to put on
    // the page.
    if (answer.empty()) return nullptr;
    // The values are copied into the returned function because this method runs on the worker,
    // while the controls belong to the UI thread.
    return [this, values = ParseFtpUpload(answer)] { Show(values); };
}

void CFtpUploadConfig::Show(const Values& v) {
    if (dui::COptionUI* o = FindOption(kEnable)) o->Selected(v.enable);
    if (dui::COptionUI* o = FindOption(kDomain)) o->Selected(v.domain);
    const std::pair<const wchar_t*, const std::wstring*> edits[] = {
        {kPort, &v.port}, {kAddress, &v.address}, {kUser, &v.user}, {kPassword, &v.password}};
    for (const auto& [edit, text] : edits)
        if (dui::CControlUI* c = Find(edit)) c->SetText(text->c_str());
    for (const auto& [picker, seconds] : {std::pair{kStart, v.start}, std::pair{kEnd, v.end}}) {
        dui::CDateTimeUI* p = FindDateTime(picker);
        if (!p) continue;
        // Seconds since 1970 as a calendar time without any zone shift.
        SYSTEMTIME t{};
        UnixTimeToSystemTime(seconds, t);
        p->SetTime(&t);
    }
    // Bit n drives box n: a mask of 5 checks channels 1 and 3 and clears the other six.
    for (int n = 0; n < 8; ++n)
        if (dui::COptionUI* o = FindOption(kChannels[n])) o->Selected((v.channels >> n) & 1);
    // Only an exact match moves the selection. A value of 20 matches none of 15, 30 and 45 and
    // leaves the list on its current row.
    for (int i = 0; i < 3; ++i)
        if (v.recordTime == kRecordTimes[i]) comboitems::Select(FindCombo(kRecordTime), i);
    for (int n = 0; n < 3; ++n)
        if (dui::COptionUI* o = FindOption(kNetworks[n])) o->Selected((v.condition >> n) & 1);
}

// ---- Writing ------------------------------------------------------------------------

std::optional<long> CFtpUploadConfig::WriteFtpUpload(const std::wstring& deviceId) {
    auto seconds = [this](const wchar_t* picker) -> long long {
        dui::CDateTimeUI* p = FindDateTime(picker);
        // A missing picker counts as 0. With both missing, start and end are equal and the save is
        // refused below.
        return p ? static_cast<long long>(SystemTimeToUnixTime(p->GetTime())) : 0;
    };
    const long long start = seconds(kStart);
    const long long end = seconds(kEnd);
    // Whole dates are compared, not just times of day, and equal values are refused too. On one
    // date, 22:00 to 06:00 is therefore no valid window.
    if (start >= end) {
        ShowMessage(L"NetWorkConfig_Message_ClueOn", L"ftpupload_StartTimeBigThenEndTime");
        return 1;
    }
    auto checked = [this](const wchar_t* box) {
        dui::COptionUI* o = FindOption(box);
        return o && o->IsSelected();
    };
    auto text = [this](const wchar_t* name) {
        dui::CControlUI* c = Find(name);
        return c ? std::wstring(c->GetText()) : std::wstring();
    };
    // Builds the mask from the boxes, the reverse of Show: channels 1, 2 and 8 give 1 + 2 + 128 =
    // 131.
    int channels = 0;
    for (int n = 0; n < 8; ++n)
        if (checked(kChannels[n])) channels |= 1 << n;
    int condition = 0;
    for (int n = 0; n < 3; ++n)
        if (checked(kNetworks[n])) condition |= 1 << n;
    const bool domain = checked(kDomain);
    devparam::WriteText t;
    t.Item(L"ENABLE", checked(kEnable) ? 1 : 0).Item(L"ENABLE_FTP_DOMAIN_NAME", domain ? 1 : 0);
    // The one address box is sent under one of two keys, chosen by the domain box: FTP_IP_ADDR
    // ahead of the port or FTP_DOMAINNAME after it, in the same places as in the answer.
    if (!domain) t.Typed(L"FTP_IP_ADDR", text(kAddress));
    t.Typed(L"FTP_PORT", text(kPort));
    if (domain) t.Typed(L"FTP_DOMAINNAME", text(kAddress));
    t.Typed(L"FTP_USER", text(kUser))
        .Typed(L"FTP_PASSWD", text(kPassword))
        .Item(L"STARTTIME", start)
        .Item(L"ENDTIME", end)
        .Item(L"CHN", channels)
        .Item(L"INNERTIME", comboitems::SelectedText(FindCombo(kRecordTime)))
        .Item(L"CONDITION", condition);
    // What the user typed went in through Typed, and the text is judged once it is complete. A
    // refusal returns before the device is called, so no part of the block is written.
    if (!t.Acceptable()) {
        ShowTypedValueRefused();
        return std::nullopt;
    }
    // Without a control the result is -1, which Notify reports as an error like other nonzero
    // results.
    return m_pControl ? m_pControl->SetDeviceParam(deviceId, L"FTPUPLOAD", t.Text()) : -1;
}
