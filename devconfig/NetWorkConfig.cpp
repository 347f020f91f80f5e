/*
 * Shows a recorder's network settings and writes them back as two parameters, NETCONFIG and
 * ALTSVRINFO. ReadDevice fetches and parses both and returns a function that fills the fields, so
 * parsing never touches a control. Save checks the ports, builds both texts from the fields and
 * sends them only if both are acceptable. Two values read earlier shape what Save writes: the
 * quality text with the device it came from, and the media transport. NETCONFIG is parsed by
 * position, so the order in which Save writes its items matches the order the parser expects.
 */
#include "devconfig/NetWorkConfig.h"

#include "control/Dravlink.h"
#include "devconfig/ParamText.h"
#include "shell/SystemDep.h"

namespace {

// The first eight names stand in the order of the texts in ShowNetConfig, which pairs them by
// index; the last two belong to the alternative server. A new edit for the main group must go in
// at the same place in both lists.
constexpr const wchar_t* kEdits[] = {
    L"NetWorkConfig_edit_ServerIp",     L"NetWorkConfig_edit_ServerPort",   L"NetWorkConfig_edit_ServerDataPort",
    L"NetWorkConfig_edit_WiFiServerIp", L"NetWorkConfig_edit_WiFiServerPort", L"NetWorkConfig_edit_WiFiDataPort",
    L"NetWorkConfig_edit_GpsIp",        L"NetWorkConfig_edit_GpsPort",      L"NetWorkConfig_edit_altIp",
    L"NetWorkConfig_edit_altPort",
};

}  // namespace

CNetWorkConfig::CNetWorkConfig(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"NetWorkConfig") {}

// Stopped here and not left to the base class, because by then this class's members, the worker
// among them, would already be gone.
CNetWorkConfig::~CNetWorkConfig() { StopPage(); }

void CNetWorkConfig::InitPage(CConfigDlg* owner) {
    SetOwnTexts({L"NetWorkConfig_NetSave", L"NetWorkConfig_text_ServerCenter", L"NetWorkConfig_text_WiFiCenter",
                 L"NetWorkConfig_text_GpsCenter", L"NetWorkConfig_text_ControlPort", L"NetWorkConfig_text_DataPort",
                 L"NetWorkConfig_text_ServerIp"});
    // These controls take a text whose id differs from their own name, so each is given as a pair;
    // the list above needs names only.
    SetTexts({{L"NetWorkConfig_text_altIp", L"NetWorkConfig_text_FtpIp"},
              {L"NetWorkConfig_text_altPort", L"NetWorkConfig_text_WiFiPort"},
              {L"NetWorkConfig_altName", L"NetWorkConfig_domainenable"},
              {L"NetWorkConfig_ConfigName", L"NetWorkConfig_domainenable"},
              {L"NetWorkConfig_thirdName", L"NetworkConfig_thirdname"},
              {L"NetWorkConfig_Config", L"ConfigDevice_Net"},
              {L"SystemConfig_text_qualityfirst", L"NetWorkConfig_ImageQuality"},
              {L"SystemConfig_text_MediaSendType", L"NetWorkConfig_StreamingMediaType"}});
    // The item index is the value itself: ShowNetConfig selects by the number the device sent, and
    // Save writes the selected index. The order of the items must therefore not change.
    if (dui::CComboUI* quality = FindCombo(L"SystemConfig_cmb_qualityfirst")) {
        quality->AddItem(L"qualityfirst_Combo_0", GetLangText(L"SystemConfig_quality_first0").c_str());
        quality->AddItem(L"qualityfirst_Combo_1", GetLangText(L"SystemConfig_quality_first1").c_str());
        quality->SelectItem(0);
    }
    if (dui::CComboUI* media = FindCombo(L"SystemConfig_cmb_MediaSendType")) {
        // As above, index 0 stands for UDP and 1 for TCP, both in the device's answer and in what
        // Save sends.
        media->AddItem(L"MediaSendType_Combo_0", L"UDP");
        media->AddItem(L"MediaSendType_Combo_1", L"TCP");
        media->SelectItem(0);
    }
    // Last, so that the texts and combo items are in place before the page starts to work.
    StartPage(owner, m_worker, L"NetWorkConfig_Label_Schedule");
}

void CNetWorkConfig::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    // The base page handles the message; true from it is what leads to a save.
    if (HandleDeviceNotify(msg, tree, L"Config_Device_Net", L"NetWorkConfig_NetSave")) Save();
}

void CNetWorkConfig::ClearFields() {
    for (const wchar_t* box : {L"NetWorkConfig_cb_Server", L"NetWorkConfig_cb_altServer"})
        if (dui::COptionUI* o = FindOption(box)) o->Selected(false);
    for (const wchar_t* edit : kEdits)
        if (dui::CControlUI* c = Find(edit)) c->SetText(L"");
    // -1 means no selection. Save then falls back on the device's last quality value and leaves
    // the transport out, so a cleared page does not write a choice nobody made.
    comboitems::Select(FindCombo(L"SystemConfig_cmb_qualityfirst"), -1);
    comboitems::Select(FindCombo(L"SystemConfig_cmb_MediaSendType"), -1);
}

// ---- Reading ------------------------------------------------------------------------

CNetWorkConfig::NetValues CNetWorkConfig::ParseNetConfig(const std::wstring& answer) {
    NetValues v;
    devparam::PositionalReader reader(answer);
    const std::wstring enable = reader.Next();
    const std::wstring domainName = reader.Next();
    const std::wstring host = reader.Next();
    v.domain = devparam::ReadNumber(enable) == 1;
    // The device keeps a domain name and a host address, but the page has one edit for both; the
    // enable value decides which is shown.
    v.server = v.domain ? domainName : host;
    for (std::wstring* field : {&v.ctrlPort, &v.dataPort, &v.wifiHost, &v.wifiCtrlPort, &v.wifiDataPort, &v.gpsHost,
                                &v.gpsPort})
        *field = reader.Next();
    if (answer.find(L' ') == std::wstring::npos) return v;
    // The two choices are read from the comma-separated parts of the answer.
    std::wstring commas = answer;
    for (wchar_t& c : commas)
        if (c == L' ') c = L',';
    std::vector<std::wstring> parts;
    size_t start = 0;
    // The loop adds the part before each comma and the line after it adds the rest. Empty parts
    // are kept, so two separators in a row would move the later indexes by one.
    for (size_t comma; (comma = commas.find(L',', start)) != std::wstring::npos; start = comma + 1)
        parts.push_back(commas.substr(start, comma - start));
    parts.push_back(commas.substr(start));
    // Indexes count from 0: parts 0 to 9 are the values read above, 10 is the quality and 11 the
    // transport. An answer with 11 parts thus has a quality but no transport.
    if (parts.size() > 10) {
        // The text is kept beside the number so that Save can return it exactly as the device sent
        // it.
        v.qualitySent = devparam::ItemValue(parts[10]);
        v.qualityFirst = devparam::ReadNumber(v.qualitySent);
    }
    if (parts.size() > 11) v.mediaTransport = devparam::ReadNumber(devparam::ItemValue(parts[11]));
    return v;
}

CNetWorkConfig::AltValues CNetWorkConfig::ParseAltServer(const std::wstring& answer) {
    AltValues v;
    // Numbers and strings go into separate lists, each in the order of its own placeholders:
    // enable and port for the two %d, ip and url for the two %s.
    devparam::ScanFixed(answer, L"ENABLEDOMAIN:%d SVRIP:%s SVRPORT:%d DOMAINURL:%s", {&v.enable, &v.port},
                        {&v.ip, &v.url});
    return v;
}

// An empty answer, or no control, leaves the optional empty and the matching fields as they are.
// The values are captured by copy because the returned function runs after these locals are gone.
std::function<void()> CNetWorkConfig::ReadDevice(const std::wstring& deviceId) {
    const std::wstring net = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"NETCONFIG") : std::wstring();
    const std::wstring alt = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"ALTSVRINFO") : std::wstring();
    std::optional<NetValues> netValues;
    std::optional<AltValues> altValues;
    if (!net.empty()) netValues = ParseNetConfig(net);
    if (!alt.empty()) altValues = ParseAltServer(alt);
    return [this, netValues, altValues, deviceId] {
        if (netValues && netValues->qualityFirst) {
            // Remembered only when the answer held a readable quality, together with the device,
            // so that Save cannot give one recorder's value to another.
            m_qualityDevice = deviceId;
            m_qualitySent = netValues->qualitySent;
        }
        if (netValues) ShowNetConfig(*netValues);
        if (altValues) ShowAltServer(*altValues);
    };
}

void CNetWorkConfig::ShowNetConfig(const NetValues& v) {
    if (dui::COptionUI* box = FindOption(L"NetWorkConfig_cb_Server")) box->Selected(v.domain);
    const std::wstring* texts[] = {&v.server,       &v.ctrlPort,     &v.dataPort, &v.wifiHost,
                                   &v.wifiCtrlPort, &v.wifiDataPort, &v.gpsHost,  &v.gpsPort};
    for (size_t i = 0; i < std::size(texts); ++i)
        if (dui::CControlUI* c = Find(kEdits[i])) c->SetText(texts[i]->c_str());
    if (v.qualityFirst) comboitems::Select(FindCombo(L"SystemConfig_cmb_qualityfirst"), *v.qualityFirst);
    if (v.mediaTransport) {
        // Save compares the selection with this value to see whether the transport was changed.
        m_nMediaTransport = *v.mediaTransport;
        comboitems::Select(FindCombo(L"SystemConfig_cmb_MediaSendType"), *v.mediaTransport);
    }
}

void CNetWorkConfig::ShowAltServer(const AltValues& v) {
    if (dui::COptionUI* box = FindOption(L"NetWorkConfig_cb_altServer")) box->Selected(v.enable != 0);
    // One edit serves both forms of the address, the domain when enabled and the IP otherwise.
    // Save uses the same rule the other way round.
    if (dui::CControlUI* ip = Find(L"NetWorkConfig_edit_altIp")) ip->SetText((v.enable != 0 ? v.url : v.ip).c_str());
    if (dui::CControlUI* port = Find(L"NetWorkConfig_edit_altPort")) port->SetText(std::to_wstring(v.port).c_str());
}

// ---- Saving ---------------------------------------------------------------------------

void CNetWorkConfig::Save() {
    if (!CheckSaveDevice()) return;
    auto text = [this](const wchar_t* name) {
        dui::CControlUI* c = Find(name);
        return c ? std::wstring(c->GetText()) : std::wstring();
    };
    auto checked = [this](const wchar_t* name) {
        dui::COptionUI* o = FindOption(name);
        return o && o->IsSelected();
    };
    // Ports are numbers: the main server's are needed; the others may stay
    // empty or 0 (not used) as recorders report them.
    auto label = [&text](const wchar_t* row, const wchar_t* column) { return text(row) + L" " + text(column); };
    // Each row joins an edit with the two captions that name it in a message, and with its lowest
    // value. A low of 1 makes the port required; 0 also allows an empty edit. So "0" is refused
    // for the main control port but accepted for the GPS port, and 65536 is refused for both.
    const struct {
        const wchar_t *edit, *row, *column;
        int low;
    } ports[] = {
        {L"NetWorkConfig_edit_ServerPort", L"NetWorkConfig_text_ServerCenter", L"NetWorkConfig_text_ControlPort", 1},
        {L"NetWorkConfig_edit_ServerDataPort", L"NetWorkConfig_text_ServerCenter", L"NetWorkConfig_text_DataPort", 1},
        {L"NetWorkConfig_edit_WiFiServerPort", L"NetWorkConfig_text_WiFiCenter", L"NetWorkConfig_text_ControlPort", 0},
        {L"NetWorkConfig_edit_WiFiDataPort", L"NetWorkConfig_text_WiFiCenter", L"NetWorkConfig_text_DataPort", 0},
        {L"NetWorkConfig_edit_GpsPort", L"NetWorkConfig_text_GpsCenter", L"NetWorkConfig_text_ControlPort", 0},
        {L"NetWorkConfig_edit_altPort", L"NetWorkConfig_text_altIp", L"NetWorkConfig_text_altPort", 0},
    };
    for (const auto& port : ports) {
        if (!CheckNumberEdit(port.edit, label(port.row, port.column), port.low, 65535, port.low == 0)) return;
    }
    const std::wstring server = text(L"NetWorkConfig_edit_ServerIp");
    devparam::WriteText net;
    // The server edit is written as both domain name and host, with the enable item telling which
    // one applies. The order of the items follows ParseNetConfig.
    net.Item(L"SERVERDOMAINENABLE", checked(L"NetWorkConfig_cb_Server") ? 1 : 0)
        .Typed(L"SERVERDOMAINNAME", server)
        .Typed(L"ADMIN_HOST", server)
        .Typed(L"CTRL_PORT", text(L"NetWorkConfig_edit_ServerPort"))
        .Typed(L"DATA_PORT", text(L"NetWorkConfig_edit_ServerDataPort"))
        .Typed(L"ADMIN_HOST_WIFI", text(L"NetWorkConfig_edit_WiFiServerIp"))
        .Typed(L"CTRL_PORT_WIFI", text(L"NetWorkConfig_edit_WiFiServerPort"))
        .Typed(L"DATA_PORT_WIFI", text(L"NetWorkConfig_edit_WiFiDataPort"))
        .Typed(L"GPS_HOST_IP", text(L"NetWorkConfig_edit_GpsIp"))
        .Typed(L"GPS_PORT", text(L"NetWorkConfig_edit_GpsPort"));
    const std::wstring id = CurrentDeviceId();
    // A choice without a selection (after a clearing) writes what the device
    // last sent, which it keeps so; the transport goes only when changed.
    const int quality = comboitems::Selected(FindCombo(L"SystemConfig_cmb_qualityfirst"));
    if (quality >= 0) net.Item(L"FRAME_QUALITY_FIRST", quality);
    else net.Item(L"FRAME_QUALITY_FIRST", id == m_qualityDevice ? m_qualitySent : std::wstring());
    const int media = comboitems::Selected(FindCombo(L"SystemConfig_cmb_MediaSendType"));
    // If the device reported 1 and the combo still shows 1, the item is left out; after a change
    // to 0 it is sent as 0.
    if (media >= 0 && media != m_nMediaTransport) net.Item(L"MEDIA_TRANS_TYPE", media);

    devparam::WriteText alt;
    const std::wstring altAddress = text(L"NetWorkConfig_edit_altIp");
    const std::wstring altPort = text(L"NetWorkConfig_edit_altPort");
    if (checked(L"NetWorkConfig_cb_altServer")) {
        // With a domain the address goes into DOMAINURL and SVRIP is 0; without one it goes into
        // SVRIP and DOMAINURL is left out.
        alt.Item(L"ENABLEDOMAIN", 1).Item(L"SVRIP", 0).Typed(L"SVRPORT", altPort).Typed(L"DOMAINURL", altAddress);
    } else {
        alt.Item(L"ENABLEDOMAIN", 0).Typed(L"SVRIP", altAddress).Typed(L"SVRPORT", altPort);
    }
    // Both texts are tested before either is sent, so a refused value in one does not leave the
    // device with only the other saved.
    if (!net.Acceptable() || !alt.Acceptable()) {
        ShowTypedValueRefused();
        return;
    }
    const long netResult = m_pControl ? m_pControl->SetDeviceParam(id, L"NETCONFIG", net.Text()) : -1;
    // Sent even if the first call failed. Success is shown only when both return 0, so an error
    // message may mean that one of the two was stored.
    const long altResult = m_pControl ? m_pControl->SetDeviceParam(id, L"ALTSVRINFO", alt.Text()) : -1;
    ShowPrefixMessage(netResult == 0 && altResult == 0 ? L"_Message_Succeed" : L"_Message_Error");
}
