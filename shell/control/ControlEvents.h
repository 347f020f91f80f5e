// The private messages by which the control host relays the control's events
// to the main window, and the records some of them carry.
//
// Every record but FormatResultRecord lives on the relay's stack for the
// duration of a sent message: the receiver copies what it keeps. The format
// result is posted with a heap record that the receiver deletes.
#pragma once

#include <cstdint>
#include <string>

#include "win/WinTypes.h"

constexpr UINT WM_DEVICE_INFO = WM_USER + 200;              // text, 0
constexpr UINT WM_GPS_NOTIFY = WM_USER + 201;               // text, 0
constexpr UINT WM_VIDEO_WND_EVENT = WM_USER + 202;          // long, long
constexpr UINT WM_VIDEO_WND_RBUTTON = WM_USER + 203;        // screen x, screen y
constexpr UINT WM_ALARM_TEXT = WM_USER + 204;               // text, 0
constexpr UINT WM_ALARM_TEXT2 = WM_USER + 205;              // text, 0
constexpr UINT WM_REMOTE_UPDATE_EVENT = WM_USER + 221;      // RemoteUpdateRecord*, 0
constexpr UINT WM_SERVER_STATE = WM_USER + 223;             // text, 0
constexpr UINT WM_FORMAT_RESULT = WM_USER + 224;            // new FormatResultRecord*, 0 (posted)
constexpr UINT WM_CONTROL_EVENT29 = WM_USER + 227;          // const short*, text
constexpr UINT WM_DEVICE_STATUS = WM_USER + 228;            // text, 0
constexpr UINT WM_CONTROL_EVENT26 = WM_USER + 230;          // Event26Record*, 0
constexpr UINT WM_RECORD_STATE = WM_USER + 235;             // const short*, 0
constexpr UINT WM_EVENT_DOWNLOAD_PROGRESS = WM_USER + 240;  // EventDownloadProgressRecord*, 0
constexpr UINT WM_EVENT_DOWNLOAD_STATE = WM_USER + 241;     // EventDownloadStateRecord*, 0
constexpr UINT WM_ZONE_ALARM = WM_USER + 242;               // dashship_alarm_notice_t*, 0

struct RemoteUpdateRecord {
    std::wstring deviceId;
    std::int16_t stage = 0;
    std::int32_t error = 0;
    std::int32_t current = 0;
    std::int32_t total = 0;
};

struct FormatResultRecord {
    std::int16_t disk = 0;
    std::int32_t error = 0;
    std::int32_t percent = 0;
};

struct Event26Record {
    std::wstring text;
    std::int16_t value16 = 0;
    std::int32_t value32 = 0;
    std::wstring text2;
};

struct EventDownloadProgressRecord {
    std::wstring deviceId;
    std::int16_t low = 0;  // low half of the first long; not read by the receiver
    std::int32_t error = 0;
    std::int32_t countFirst = 0;
    std::int32_t countSecond = 0;
    std::int32_t done = 0;
    std::int32_t total = 0;
};

struct EventDownloadStateRecord {
    std::wstring text;
    std::int16_t low = 0;
    std::wstring path;
};

// One zone alarm of a boat: twelve texts of 64 characters each.
struct dashship_alarm_notice_t {
    wchar_t DEVICEID[64];
    wchar_t OPT[64];
    wchar_t zoneType[64];
    wchar_t zoneID[64];
    wchar_t waterVal[64];
    wchar_t speed[64];
    wchar_t course[64];
    wchar_t latitude[64];
    wchar_t n_s_indicator[64];
    wchar_t longitude[64];
    wchar_t e_w_indicator[64];
    wchar_t utctime[64];
};

// Reads a zone alarm text into a cleared notice. An item of 64 characters or
// more is not stored and ends the reading; the fields after it stay empty.
void ParseZoneAlarm(const std::wstring& text, dashship_alarm_notice_t& out);
