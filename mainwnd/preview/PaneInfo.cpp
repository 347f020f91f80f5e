/*
 * Reads single values out of a pane's state text and builds folder and file names for what is
 * recorded from a pane. The lookups rest on one substring search, which PaneNumber narrows to
 * plain decimal digits and ReadPaneState uses to fill a whole record. The name builders share one
 * stamp of name, date and time.
 */
#include "preview/PaneInfo.h"

#include <cwchar>

#include "win/Format.h"
#include "win/Path.h"

std::vector<OpenPaneEntry> OpenPaneList;

std::wstring GetPaneInfoValue(const std::wstring& key, const std::wstring& separator, const std::wstring& text) {
    // An empty key would match at position 0 and return the start of the text as a value.
    if (key.empty() || separator.empty()) return std::wstring();
    const std::size_t at = text.find(key);
    if (at == std::wstring::npos) return std::wstring();
    const std::size_t start = at + key.size();
    const std::size_t end = text.find(separator, start);
    // A value without its closing separator counts as missing: "CHN:1" gives an empty text,
    // "CHN:1&" gives "1".
    if (end == std::wstring::npos) return std::wstring();
    return text.substr(start, end - start);
}

int PaneNumber(const std::wstring& text, const wchar_t* key) {
    const std::wstring value = PaneValue(text, key);
    // Nine digits at most keep the sum within int (999999999). A sign or a blank also ends in -1.
    if (value.empty() || value.size() > 9) return -1;
    int n = 0;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return -1;
        n = n * 10 + (c - L'0');
    }
    return n;
}

void ReadPaneState(const std::wstring& text, PaneState& out) {
    out = PaneState{};
    if (!IsLivePane(text)) return;
    CopyText(out.deviceId, PaneValue(text, L"DEVICEID:"));
    out.channel = PaneNumber(text, L"CHN:");
    // A missing item reads as -1 and so becomes 0, like any value but 1. The channel above keeps
    // its -1.
    out.recordState = PaneNumber(text, L"RECSTATE:") == 1 ? 1 : 0;
    out.hasAudio = PaneNumber(text, L"HAVEAUDIO:") == 1 ? 1 : 0;
    out.live = 1;
}

std::wstring DayFolderName(const SYSTEMTIME& t) {
    return win::Format(L"%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
}

namespace {

// Vehicle names and position texts come from outside: the whole name is made
// one safe path component.
std::wstring Stamped(const std::wstring& name, const SYSTEMTIME& t) {
    return win::Format(L"%s_%04d%02d%02d_%02d%02d%02d", name.c_str(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                       t.wSecond);
}

}  // namespace

std::wstring RecordFileName(const std::wstring& name, const SYSTEMTIME& t, int channel) {
    return win::SafePathComponent(Stamped(name, t) + win::Format(L"_chn%02d%s", channel + 1, L".ifv"));
}

std::wstring SnapshotFileName(const std::wstring& name, const SYSTEMTIME& t, int channel,
                              const std::wstring& longitude, const std::wstring& latitude,
                              const std::wstring& knots, const std::wstring& extension) {
    // Knots to km/h in single precision, as the operators' files always had it.
    const float kmh = static_cast<float>(std::wcstod(knots.c_str(), nullptr)) * 1.852f;
    // A speed text of "1" gives "1.852000"; one that does not start with a number gives
    // "0.000000".
    const std::wstring speed = win::Format(L"%f", static_cast<double>(kmh));
    std::wstring file = Stamped(name, t) + win::Format(L"_%02d", channel + 1);
    if (!longitude.empty() && !latitude.empty()) file += L"_" + longitude + L"_" + latitude;
    return win::SafePathComponent(file + L"_" + speed + extension);
}
