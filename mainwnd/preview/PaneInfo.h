// The pane state text of the device control, the panes the device tree opened,
// and the names of the files that recordings and snapshots of a pane get.
//
// The pane state text differs from the control's other texts: each item
// (key, colon, value) ends with "&", e.g.
// "PLAYSOURCE:1&DEVICEID:10001&CHN:1&RECSTATE:0&HAVEAUDIO:1&".
//
// Threads: the functions may run anywhere; OpenPaneList is the UI thread's.
#pragma once

#include <string>
#include <vector>

#include "shell/DeviceRecords.h"

// The value of `key` in `text`: the characters after the first occurrence of
// the key up to the first `separator` after it; empty when either is missing.
std::wstring GetPaneInfoValue(const std::wstring& key, const std::wstring& separator, const std::wstring& text);

// A pane state text's value of `key` ("PLAYSOURCE:" ...) with its "&" separator.
inline std::wstring PaneValue(const std::wstring& text, const wchar_t* key) {
    return GetPaneInfoValue(key, L"&", text);
}
// True when the text says the pane plays live video.
inline bool IsLivePane(const std::wstring& text) { return PaneValue(text, L"PLAYSOURCE:") == L"1"; }
// A numeric value of the text; -1 when it is no decimal number.
int PaneNumber(const std::wstring& text, const wchar_t* key);

// What the pane menu needs of the selected pane. Every field but `live` is
// valid only when `live` is 1.
struct PaneState {
    wchar_t deviceId[50] = {};  // cut to 49 characters
    int channel = 0;
    int recordState = 0;
    int hasAudio = 0;
    int live = 0;
};
// Reads a pane state text into the record; `live` stays 0 unless
// "PLAYSOURCE:" is "1".
void ReadPaneState(const std::wstring& text, PaneState& out);

// One pane opened from the device tree and the channel node playing there.
struct OpenPaneEntry {
    int pane = -1;
    TreeListNode* node = nullptr;
};
// Appended for every successful open from the tree; an entry leaves only when
// a later open from the tree replaces its pane's video. UI thread only.
extern std::vector<OpenPaneEntry> OpenPaneList;

// "%04d-%02d-%02d": the day folder of recordings and snapshots.
std::wstring DayFolderName(const SYSTEMTIME& t);
// "<name>_<yyyymmdd>_<hhmmss>_chn<nn>.ifv" with the channel counted from 1.
std::wstring RecordFileName(const std::wstring& name, const SYSTEMTIME& t, int channel);
// "<name>_<yyyymmdd>_<hhmmss>_<nn>_<lon>_<lat>_<km/h><ext>", or without the
// position when longitude or latitude is empty; `knots` is the device's speed
// text, shown in km/h with six decimals.
std::wstring SnapshotFileName(const std::wstring& name, const SYSTEMTIME& t, int channel,
                              const std::wstring& longitude, const std::wstring& latitude,
                              const std::wstring& knots, const std::wstring& extension);
