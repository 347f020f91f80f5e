// The IO alarm configuration of a recorder as the device control carries
// it: read as an XML document with one element per alarm input (attributes
// named after the fields), written back one input at a time as sixteen
// KEY:value items each followed by a blank.
//
// Masks are bit texts of the digits 0 and 1 whose last digit is bit 0 (the
// first channel); they are written as 32 digits.
//
// Thread-safety: plain functions and value types; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One alarm input as the document describes it.
struct IOAlarmChannelConfig {
    int inputChannel = 0;      // "chn"
    int enabled = 0;           // "enable"
    int logic = 0;             // "logic"
    int buzzer = 0;            // "flag_buzz"
    int alarmOutCount = 0;     // "alarmoutnum"
    std::uint32_t alarmOut = 0;          // "alarmout"
    std::uint32_t triggerLevels = 0;     // "triggelist"
    int trigger = 0;                     // "trigge"
    std::uint32_t picSwitches = 0;       // "picswitchlist"
    int picSwitch = 0;                   // "picswitch"
    std::uint32_t delays = 0;            // "delaylist"
    int delay = 0;                       // "delay"
    std::uint32_t reportTypes = 0;       // "reporttypelist"
    int reportType = 0;                  // "reporttype"
    std::string eventName;               // "event", UTF-8
    std::uint32_t recordValid = 0;       // "alarrecordvalidchn"
    std::uint32_t recorded = 0;          // "alarrecord"
    std::uint32_t snapValid = 0;         // "snapvalidchn"
    std::uint32_t photographed = 0;      // "snaprecord"
    int snapType = 0;                    // "snaptype"
    int snapCount = 0;                   // "snapcount"
    int snapInterval = 0;                // "snaptime"
    std::uint32_t copyTo = 0;            // "copy2chnmask"
};

// A bit text as a mask: the last digit is bit 0; digits beyond 32 and
// characters other than '1' count as 0.
std::uint32_t ReadBitText(std::string_view text);
// A mask as 32 digits.
std::wstring BitText32(std::uint32_t mask);

// Parses the document: every child element of the root, whatever its name,
// gives one record (attribute names compared without regard to case),
// whose input channel joins `channels` in document order and which is
// stored under that channel. False (both emptied) when the text does not
// parse or has no root; `error` then says why.
bool ParseIOAlarmDocument(const std::string& utf8, std::vector<int>& channels,
                          std::map<int, IOAlarmChannelConfig>& records, std::string* error = nullptr);

// The values of one input that a save writes.
struct IOAlarmSettings {
    int channelPosition = 0;
    int enable = 0, buzzer = 0, logic = 0;
    int alarmOut = 0;
    long long trigger = 0, picSwitch = -1, delay = 0, reportType = 0;
    std::uint32_t recorded = 0, photographed = 0;
    int snapType = 0;
    long long snapCount = 0, snapInterval = 0;
    std::uint32_t copyTo = 0;
    std::wstring eventName;
};

// The sixteen items, each followed by one blank; numbers as plain decimals.
std::wstring BuildIOAlarmText(const IOAlarmSettings& s);
