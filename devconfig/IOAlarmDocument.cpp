/*
 * Turns a recorder's IO alarm XML into records and one input's settings into the text that is
 * written back. Reading goes element by element through SetField, which finds the target field by
 * attribute name. Masks pass through ReadBitText on the way in and BitText32 on the way out, so
 * both must agree that the last digit is bit 0.
 */
#include "devconfig/IOAlarmDocument.h"

#include <strings.h>
#include <tinyxml2.h>

#include "devconfig/ParamText.h"
#include "win/CodePage.h"

std::uint32_t ReadBitText(std::string_view text) {
    std::uint32_t mask = 0;
    // Counts from the end of the text: "110" has 0 at bit 0 and 1 at bits 1 and 2, giving 6. In a
    // longer text the digits in front of the last 32 are dropped.
    for (size_t bit = 0; bit < 32 && bit < text.size(); ++bit)
        if (text[text.size() - 1 - bit] == '1') mask |= 1u << bit;
    return mask;
}

std::wstring BitText32(std::uint32_t mask) {
    std::wstring s(32, L'0');
    // Bit 0 goes to index 31, the last digit, so a mask of 6 becomes 29 zeros followed by 110.
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) s[31 - bit] = L'1';
    return s;
}

namespace {

int ReadInt(const char* value) { return devparam::ReadNumber(win::Utf8ToWide(value)); }

// Looks the name up in two tables of member pointers, one for numbers and one for bit texts. A
// further attribute of either kind needs just a row; a name found nowhere is ignored.
void SetField(IOAlarmChannelConfig& r, const char* name, const char* value) {
    struct IntField {
        const char* name;
        int IOAlarmChannelConfig::*field;
    };
    struct MaskField {
        const char* name;
        std::uint32_t IOAlarmChannelConfig::*field;
    };
    static const IntField kInts[] = {
        {"chn", &IOAlarmChannelConfig::inputChannel}, {"enable", &IOAlarmChannelConfig::enabled},
        {"logic", &IOAlarmChannelConfig::logic},      {"flag_buzz", &IOAlarmChannelConfig::buzzer},
        {"alarmoutnum", &IOAlarmChannelConfig::alarmOutCount}, {"trigge", &IOAlarmChannelConfig::trigger},
        {"picswitch", &IOAlarmChannelConfig::picSwitch}, {"delay", &IOAlarmChannelConfig::delay},
        {"reporttype", &IOAlarmChannelConfig::reportType}, {"snaptype", &IOAlarmChannelConfig::snapType},
        {"snapcount", &IOAlarmChannelConfig::snapCount}, {"snaptime", &IOAlarmChannelConfig::snapInterval},
    };
    static const MaskField kMasks[] = {
        {"alarmout", &IOAlarmChannelConfig::alarmOut},        {"triggelist", &IOAlarmChannelConfig::triggerLevels},
        {"picswitchlist", &IOAlarmChannelConfig::picSwitches}, {"delaylist", &IOAlarmChannelConfig::delays},
        {"reporttypelist", &IOAlarmChannelConfig::reportTypes},
        {"alarrecordvalidchn", &IOAlarmChannelConfig::recordValid},
        {"alarrecord", &IOAlarmChannelConfig::recorded},      {"snapvalidchn", &IOAlarmChannelConfig::snapValid},
        {"snaprecord", &IOAlarmChannelConfig::photographed},  {"copy2chnmask", &IOAlarmChannelConfig::copyTo},
    };
    for (const IntField& f : kInts) {
        if (strcasecmp(name, f.name) == 0) {
            r.*f.field = ReadInt(value);
            return;
        }
    }
    for (const MaskField& f : kMasks) {
        if (strcasecmp(name, f.name) == 0) {
            r.*f.field = ReadBitText(value);
            return;
        }
    }
    if (strcasecmp(name, "event") == 0) r.eventName = value;
}

}  // namespace

bool ParseIOAlarmDocument(const std::string& utf8, std::vector<int>& channels,
                          std::map<int, IOAlarmChannelConfig>& records, std::string* error) {
    // Emptied before parsing, so a failure leaves no records of an earlier document behind.
    channels.clear();
    records.clear();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        if (error) *error = "Parse " + std::string(doc.ErrorStr() ? doc.ErrorStr() : "") + " fail";
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        if (error) *error = "RootElement Fail";
        return false;
    }
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // A new record per element: attributes that are absent keep their defaults, so an element
        // without "chn" is filed under input 0.
        IOAlarmChannelConfig record;
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
            SetField(record, a->Name(), a->Value());
        // An input number that occurs twice is listed twice, while the map keeps the later record.
        channels.push_back(record.inputChannel);
        records[record.inputChannel] = record;
    }
    // A root without children still returns true; the error text is what tells the caller that no
    // input was found.
    if (channels.empty() && error) *error = "FirstChildElement Fail";
    return true;
}

std::wstring BuildIOAlarmText(const IOAlarmSettings& s) {
    devparam::WriteText t;
    t.Item(L"CHN", s.channelPosition)
        .Item(L"ENABLE", s.enable)
        .Item(L"FLAG_BUZZ", s.buzzer)
        .Item(L"LOGIC", s.logic)
        .Item(L"ALARMOUT", s.alarmOut)
        .Item(L"TRIGGE", s.trigger)
        .Item(L"PICSWITCH", s.picSwitch)
        .Item(L"DELAY", s.delay)
        .Item(L"REPORTTYPE", s.reportType)
        .Item(L"ALARRECORD", BitText32(s.recorded))
        .Item(L"SNAPRECORD", BitText32(s.photographed))
        .Item(L"SNAPTYPE", s.snapType)
        .Item(L"SNAPCOUNT", s.snapCount)
        .Item(L"SNAPTIME", s.snapInterval)
        .Item(L"COPY2CHNMASK", BitText32(s.copyTo))
        .Item(L"EVENT", s.eventName);
    // Adds the blank that has to follow the last item too.
    return t.Text() + L" ";
}
