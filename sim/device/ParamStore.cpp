/*
 * Keeps a device's settings in memory as text and answers reads and writes on them. The
 * constructor fills three stores from the vehicle: blocks of ordered key:value items, raw strings,
 * and one attribute map per IO input. Read looks a key up in the first two or passes a command
 * query to Command, while Write checks the text for its kind of block before it changes anything
 * there. Fence keys go to a store of their own, and the IO inputs have their own pair of methods,
 * one building an XML document and one taking a flat item list.
 */
#include "ParamStore.h"

#include <cstdlib>
#include <sstream>

namespace sim::device {
namespace {

// Unlike plain getline, this keeps an empty last part: "1&0&" gives "1", "0" and "", so a caller
// that checks each part notices the trailing separator. An empty string gives no parts at all.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    if (!s.empty() && s.back() == sep) out.push_back("");
    return out;
}

// NAME:value arguments of a "CMD:" query, after its command word.
std::map<std::string, std::string> QueryArgs(const std::string& rest) {
    std::map<std::string, std::string> args;
    std::istringstream in(rest);
    std::string item;
    while (in >> item) {
        const auto colon = item.find(':');
        if (colon != std::string::npos) args[item.substr(0, colon)] = item.substr(colon + 1);
    }
    return args;
}

// The whole string must be used up by strtol, so "12a" fails. A sign is accepted, which is why
// callers that need a channel also check the range. The empty string is refused first, as strtol
// would stop at its terminator and make it look like a number.
bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtol(s.c_str(), &end, 10);
    return *end == '\0';
}

// Writes the low 32 bits with bit 0 as the rightmost character: 7 becomes 29 zeros followed by
// 111.
std::string BitText(long mask) {
    std::string s(32, '0');
    for (int i = 0; i < 32; ++i)
        if (mask & (1L << i)) s[31 - i] = '1';
    return s;
}

}  // namespace

ParamStore::ParamStore(const Vehicle& v) : channels_(v.channels) {
    const bool sd = v.storeType != 1;
    blocks_["BUSINFO"] = {{"DEVICEID", v.id}, {"DEVICENAME", v.name}, {"LPN", v.name},
                          {"LINENUM", v.group}, {"PRODUCTNUM", "PN" + v.id}};
    blocks_["SYSVER"] = {{"MODEL", v.model}, {"MCUVER", "M1.0"},
                         {"VERSION", v.version + " BUILD:" + v.build}};
    blocks_["NETCONFIG"] = {{"SERVERDOMAINENABLE", "0"}, {"SERVERDOMAINNAME", "platform.example"},
                            {"ADMIN_HOST", "10.0.0.2"}, {"CTRL_PORT", "6608"}, {"DATA_PORT", "6609"},
                            {"ADMIN_HOST_WIFI", "192.168.1.2"}, {"CTRL_PORT_WIFI", "6608"},
                            {"DATA_PORT_WIFI", "6609"}, {"GPS_HOST_IP", "10.0.0.3"}, {"GPS_PORT", "6610"},
                            {"FRAME_QUALITY_FIRST", "0"}, {"MEDIA_TRANS_TYPE", "0"}};
    blocks_["ALTSVRINFO"] = {{"ENABLEDOMAIN", "0"}, {"SVRIP", "10.0.0.9"}, {"SVRPORT", "6608"},
                             {"DOMAINURL", "backup.example"}};
    blocks_["SYSTEMINFO"] = {{"DISKFULL", "0"}, {"VIDEOFORMAT", "0"}, {"KEYLOCKTIME", "300"},
                             {"LANGUAGE", "1"}, {"SWITCHTIME", "5"}, {"SHUTDOWNDELAY", "10"},
                             {"SHUTDOWNMODE", "0"}, {"PREVIEWDELAY", "5"}, {"WRITEDISKDELAY", "30"},
                             {"STARTMODE", "0"}};
    blocks_["ADJUSTTIME"] = {{"ADJUST_TYPE", "1"}, {"TIME_ZONE", "8"}, {"ZONENUM", "8"}};
    blocks_["ALARMOVERSPEED"] = {{"ENABLE", "1"}, {"DISPLAY", "1"}, {"BUZZER", "0"}, {"VOICE", "1"},
                                 {"SPEED", "80"}};
    blocks_["ALARMFATIGUEDRIVING"] = {{"ENABLE", "1"}, {"DISPLAY", "1"}, {"BUZZER", "1"}, {"VOICE", "0"},
                                      {"HOURS", "4"}, {"MINUTE", "0"}};
    blocks_["FTPUPLOAD"] = {{"ENABLE", "0"}, {"ENABLE_FTP_DOMAIN_NAME", "0"}, {"FTP_IP_ADDR", "10.0.0.5"},
                            {"FTP_PORT", "21"}, {"FTP_DOMAINNAME", "ftp.example"}, {"FTP_USER", "upload"},
                            {"FTP_PASSWD", "upload"}, {"STARTTIME", "0"}, {"ENDTIME", "86399"},
                            {"CHN", "15"}, {"INNERTIME", "15"}, {"CONDITION", "1"}};
    // Per-channel blocks are stored under the block name, "#" and the channel from 0. CHN has to
    // stay the first item of both, because Write renumbers a copied block through index 0.
    for (int c = 0; c < channels_; ++c) {
        const std::string ch = std::to_string(c);
        blocks_["RECORDPARAMINFO#" + ch] = {{"CHN", ch}, {"BITRATE", "1024"}, {"STREAMTYPE", "0"},
                                            {"BITTYPE", "0"}, {"PICQ", "2"}, {"VIDEOFRAME", "25"},
                                            {"RESOLUTION", "5"}, {"COPYTOCHN", "0"}};
        blocks_["SUBSTREAMINFO#" + ch] = {{"CHN", ch}, {"SUBBITRATE", "256"}, {"SUBBITTYPE", "0"},
                                          {"SUBPICQ", "3"}, {"SUBVIDEOFRAME", "15"}, {"SUBRESOLUTION", "1"},
                                          {"COPYTOCHN", "0"}, {"FLOW_TYPE", "0"}};
    }
    raw_["GPSINNERTIME2"] = "TIME:30";
    raw_["OILPOWERBREAK"] = "FLAG:0";
    std::string manual;
    // One digit per channel joined by "&", so four channels start as "0&0&0&0"; Write keeps to
    // this full length.
    for (int c = 0; c < channels_; ++c) manual += c ? "&0" : "0";
    raw_["MANUALRECORDSTATE"] = manual;
    std::string disks;
    // Each disk present adds one entry, and "&" stands only between two entries. With neither disk
    // the block exists but reads as empty text, the same answer as for an unknown key.
    if (v.hdd != 255) disks += "DISKEXIEST:1 DISKINDEX:0 CAPABILITY:953869 FREESIZE:412077 ";
    if (sd) {
        if (!disks.empty()) disks += "&";
        disks += "DISKEXIEST:1 DISKINDEX:1 CAPABILITY:121942 FREESIZE:60011 ";
    }
    raw_["DISKINFO"] = disks;
    // There are four inputs whatever the channel count, the first two enabled. The valid-channel
    // masks set one bit per channel: four channels give (1 << 4) - 1 = 15, shown as 28 zeros and
    // 1111.
    for (int i = 0; i < 4; ++i) {
        ioInputs_.push_back({{"chn", std::to_string(i)}, {"enable", i < 2 ? "1" : "0"}, {"logic", "0"},
                             {"flag_buzz", "1"}, {"alarmoutnum", "2"}, {"alarmout", BitText(1)},
                             {"triggelist", BitText(1)}, {"trigge", "1"}, {"picswitchlist", BitText(0x3F)},
                             {"picswitch", "0"}, {"delaylist", BitText(0x1F)}, {"delay", "1"},
                             {"reporttypelist", BitText(7)}, {"reporttype", "1"},
                             {"event", "IN" + std::to_string(i + 1)},
                             {"alarrecordvalidchn", BitText((1L << channels_) - 1)},
                             {"alarrecord", BitText(1)}, {"snapvalidchn", BitText((1L << channels_) - 1)},
                             {"snaprecord", BitText(0)}, {"snaptype", "0"}, {"snapcount", "1"},
                             {"snaptime", "0"}, {"copy2chnmask", BitText(0)}});
    }
}

std::string ParamStore::Render(const Items& items) {
    std::string s;
    for (const auto& [k, v] : items) s += k + ":" + v + " ";
    return s;
}

// Keyed blocks are tried before raw ones. A bare RECORDPARAMINFO or SUBSTREAMINFO finds nothing
// here, since those are stored per channel; they are asked for through a command query with a CHN
// argument.
std::string ParamStore::Read(const std::string& query) const {
    if (query.rfind("CMD:", 0) == 0) return Command(query.substr(4));
    if (auto it = blocks_.find(query); it != blocks_.end()) return Render(it->second);
    if (auto it = raw_.find(query); it != raw_.end()) return it->second;
    return {};
}

// The command word ends at the first blank and the rest are arguments. A bad or missing argument
// gives an empty string, just as an unknown command does, so the caller can't tell the two apart.
std::string ParamStore::Command(const std::string& query) const {
    const auto sp = query.find(' ');
    const std::string name = query.substr(0, sp);
    const auto args = QueryArgs(sp == std::string::npos ? "" : query.substr(sp + 1));
    auto arg = [&args](const char* k) -> std::string {
        auto it = args.find(k);
        return it == args.end() ? std::string() : it->second;
    };
    const std::string chn = arg("CHN");
    // The number test comes first because atoi turns text that isn't a number into 0, which would
    // pass as the first channel.
    const bool chnOk = IsNumber(chn) && std::atoi(chn.c_str()) >= 0 && std::atoi(chn.c_str()) < channels_;
    if (name == "RECORDPARAMINFO" || name == "SUBSTREAMINFO") {
        if (!chnOk) return {};
        // Going through atoi and back gives the stored form of the key, so CHN:01 finds the block
        // ending in "#1".
        auto it = blocks_.find(name + "#" + std::to_string(std::atoi(chn.c_str())));
        return it == blocks_.end() ? std::string() : Render(it->second);
    }
    if (name == "RESOLUTION") {
        if (!chnOk) return {};
        return arg("STREAMTYPE") == "1" ? "RESOLUTONLIST:1,2,3,4,5,6 " : "RESOLUTONLIST:1,2,3,4,5,6,7,8 ";
    }
    if (name == "RESOLUTIONBITRATELIST") {
        // A missing type arrives as an empty string, becomes 0 and is turned away below; entry 0
        // of the table is only there so that the type can be the index.
        const int type = std::atoi(arg("RESOLUTIONTYPE").c_str());
        static const char* const kLists[] = {
            "", "64,128,256,384,512", "128,256,384,512,768", "256,384,512,768,1024",
            "512,768,1024,1536,2048", "512,768,1024,1536,2048", "1024,1536,2048,3072,4096",
            "1024,1536,2048,3072,4096", "1024,1536,2048,3072,4096"};
        if (type < 1 || type > 8) return {};
        return "RESOLUTIONTYPE:" + std::to_string(type) + " BITRATELIST:" + kLists[type] + " ";
    }
    if (name == "GETBITRATELIST" || name == "GETFRAMERATELIST") {
        if (!chnOk) return {};
        const bool sub = arg("VIDEOTYPE") == "1";
        const std::string head = "CHN:" + chn + " VIDEOTYPE:" + (sub ? "1" : "0");
        if (name == "GETBITRATELIST")
            return head + (sub ? " BITRATELIST:64,128,256,384,512" : " BITRATELIST:256,512,768,1024,1536,2048");
        return head + (sub ? " FRAMERATELIST:15,10,5,1" : " FRAMERATELIST:25,20,15,10,5,3,1");
    }
    return {};
}

// Works in two passes: the first resolves aliases and checks each key against the block, the
// second assigns. One unknown key therefore refuses the whole write and leaves the block as it
// was. Text without a single key:value item is malformed too. Items keep their order, and for a
// key given twice the later value wins.
ParamResult ParamStore::Merge(Items& items, const std::string& text,
                              const std::map<std::string, std::string>& alias) {
    std::istringstream in(text);
    std::string item;
    bool any = false;
    Items updates;
    while (in >> item) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) continue;  // a blank inside a typed value: the device keeps the first word
        std::string key = item.substr(0, colon);
        // The alias is applied before the lookup, so a key that is only known under another name
        // in writes still matches the stored item.
        if (auto a = alias.find(key); a != alias.end()) key = a->second;
        bool known = false;
        for (auto& [k, v] : items) known |= k == key;
        if (!known) return kParamMalformed;
        updates.emplace_back(key, item.substr(colon + 1));
        any = true;
    }
    if (!any) return kParamMalformed;
    for (auto& [key, value] : updates)
        for (auto& [k, v] : items)
            if (k == key) v = value;
    return kParamOk;
}

// The order of the tests matters: fence keys and the per-channel blocks need their own handling,
// and SYSVER has to be refused before the general block lookup would accept it. A key that can be
// read but has no branch here, such as DISKINFO, comes back as unknown.
ParamResult ParamStore::Write(const std::string& key, const std::string& text) {
    if (FenceStore::IsFenceKey(key)) return fences_.Write(key, text) ? kParamOk : kParamMalformed;
    if (key == "RECORDPARAMINFO" || key == "SUBSTREAMINFO") {
        const auto args = QueryArgs(text);
        auto chn = args.find("CHN");
        if (chn == args.end() || !IsNumber(chn->second)) return kParamMalformed;
        const int c = std::atoi(chn->second.c_str());
        if (c < 0 || c >= channels_) return kParamMalformed;
        // The range check above guarantees that the constructor made this block, so the index
        // operator finds it and doesn't add an empty one.
        Items& items = blocks_[key + "#" + std::to_string(c)];
        if (ParamResult r = Merge(items, text, {}); r != kParamOk) return r;
        // The copy mask applies the same settings to the other channels it names.
        const long mask = args.count("COPYTOCHN") ? std::strtol(args.at("COPYTOCHN").c_str(), nullptr, 10) : 0;
        // Bit n of the mask names channel n, up to eight channels: a mask of 5 with CHN 0 copies
        // to channel 2 only, since the source is skipped. The copy is the whole merged block, not
        // just the items of this write, and takes the target's number as its CHN.
        for (int other = 0; other < channels_ && other < 8; ++other) {
            if (other == c || !(mask & (1L << other))) continue;
            Items copy = items;
            copy[0].second = std::to_string(other);
            blocks_[key + "#" + std::to_string(other)] = copy;
        }
        return kParamOk;
    }
    if (key == "SYSVER") return kParamRefused;  // model and version belong to the firmware
    if (auto it = blocks_.find(key); it != blocks_.end())
        return Merge(it->second, text, {{"NEWDEVID", "DEVICEID"}});
    if (key == "GPSINNERTIME2" || key == "OILPOWERBREAK") {
        const std::string want = key == "GPSINNERTIME2" ? "TIME:" : "FLAG:";
        // The text is stored and read back as written, so its form is checked here: the exact
        // prefix, then nothing but a number.
        if (text.rfind(want, 0) != 0 || !IsNumber(text.substr(want.size()))) return kParamMalformed;
        if (key == "OILPOWERBREAK" && text != "FLAG:0" && text != "FLAG:1") return kParamMalformed;
        raw_[key] = text;
        return kParamOk;
    }
    if (key == "MANUALRECORDSTATE") {
        const auto digits = Split(text, '&');
        if (digits.empty() || static_cast<int>(digits.size()) > channels_) return kParamMalformed;
        for (const auto& d : digits)
            if (d != "0" && d != "1") return kParamMalformed;
        std::string full = text;
        // A short list is filled up with zeros, so channels left out are switched off and don't
        // keep their state: with four channels "1&0" is stored as "1&0&0&0".
        for (int c = static_cast<int>(digits.size()); c < channels_; ++c) full += "&0";
        raw_[key] = full;
        return kParamOk;
    }
    return kParamUnknown;
}

// Builds the document from the current inputs on each call, one element per input. The attributes
// come out sorted by name because each input is a std::map.
std::string ParamStore::IoAlarmDocument() const {
    // Values can hold text from WriteIoAlarm, such as the event name, so characters that would
    // break a double-quoted attribute are replaced. Going character by character keeps the "&" of
    // a replacement from being escaped again.
    auto escape = [](const std::string& s) {
        std::string o;
        for (char c : s) {
            switch (c) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            default: o += c;
            }
        }
        return o;
    };
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IOAlarmConfig>\n";
    for (const auto& input : ioInputs_) {
        doc += "  <Input";
        for (const auto& [k, v] : input) doc += " " + k + "=\"" + escape(v) + "\"";
        doc += "/>\n";
    }
    return doc + "</IOAlarmConfig>\n";
}

// Checks that all the keys are there and that the input exists before it stores anything, so a
// refused write changes nothing. Attributes that have no key in the list, such as the
// valid-channel masks, keep their values.
ParamResult ParamStore::WriteIoAlarm(const std::string& text) {
    // Sixteen KEY:value items each followed by a blank; the event name is last
    // and may hold blanks of its own.
    const auto ev = text.find("EVENT:");
    if (ev == std::string::npos) return kParamMalformed;
    std::string eventName = text.substr(ev + 6);
    while (!eventName.empty() && eventName.back() == ' ') eventName.pop_back();
    // Only the part before the event name is split, because a blank or colon in the name would
    // otherwise produce stray items.
    const auto args = QueryArgs(text.substr(0, ev));
    static const char* const kKeys[] = {"CHN", "ENABLE", "FLAG_BUZZ", "LOGIC", "ALARMOUT", "TRIGGE",
                                        "PICSWITCH", "DELAY", "REPORTTYPE", "ALARRECORD", "SNAPRECORD",
                                        "SNAPTYPE", "SNAPCOUNT", "SNAPTIME", "COPY2CHNMASK"};
    for (const char* k : kKeys)
        if (!args.count(k)) return kParamMalformed;
    const int pos = std::atoi(args.at("CHN").c_str());
    if (pos < 0 || pos >= static_cast<int>(ioInputs_.size())) return kParamMalformed;
    auto& in = ioInputs_[pos];
    for (const char* k : kKeys) {
        std::string attr = k;
        for (char& c : attr) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // CHN picks the input and is not a setting, so the input keeps its own number.
        if (attr == "chn") continue;
        // The output mask arrives as a decimal number but the document shows bits: 5 is stored as
        // 29 zeros and 101. The other values are kept as sent.
        if (attr == "alarmout") in[attr] = BitText(std::strtol(args.at(k).c_str(), nullptr, 10));
        else in[attr] = args.at(k);
    }
    in["event"] = eventName;
    return kParamOk;
}

}  // namespace sim::device
