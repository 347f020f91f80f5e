/*
 * Turns a device status text into a record by position, and turns storage states into alarm calls.
 * The parser takes the first two items in order, then scans the remainder twice and independently:
 * from "SD1:" for up to four storage values, and from its start for channel segments closed by a
 * "VIDEOLOST:" digit. A malformed part ends its own scan and leaves what was read before it.
 */
#include "shell/control/DeviceStatusText.h"

#include <string_view>

namespace {

// "%d" of a value: optional sign and leading digits; 0 for a non-number.
std::int32_t DecimalOf(std::wstring_view v) {
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == L'-' || v[i] == L'+')) negative = v[i++] == L'-';
    long long n = 0;
    for (; i < v.size() && v[i] >= L'0' && v[i] <= L'9'; ++i) {
        n = n * 10 + (v[i] - L'0');
        // Leaving the loop once the value passes 32 bits keeps n from overflowing on a long run of
        // digits; the clamp below then gives 2147483647, or its negative.
        if (n > 0x7FFFFFFFLL) break;
    }
    if (n > 0x7FFFFFFFLL) n = 0x7FFFFFFFLL;
    return static_cast<std::int32_t>(negative ? -n : n);
}

// Reads the item at `pos` (it ends at the next blank): its value after the
// first colon. An item with no blank after it is not read: false, `pos`
// unchanged. Otherwise `pos` moves past the blank.
bool NextItem(std::wstring_view text, size_t& pos, std::wstring_view& value) {
    const size_t blank = text.find(L' ', pos);
    if (blank == std::wstring_view::npos) return false;
    std::wstring_view item = text.substr(pos, blank - pos);
    const size_t colon = item.find(L':');
    value = colon == std::wstring_view::npos ? std::wstring_view() : item.substr(colon + 1);
    pos = blank + 1;
    return true;
}

}  // namespace

DeviceStatusText ParseDeviceStatusText(const std::wstring& whole) {
    DeviceStatusText out;
    const std::wstring_view text(whole);
    size_t pos = 0;
    std::wstring_view value;
    if (!NextItem(text, pos, value)) return out;
    out.deviceId.assign(value);
    if (!NextItem(text, pos, value)) return out;
    out.secondValue = DecimalOf(value);
    const std::wstring_view rest = text.substr(pos);

    const size_t sd = rest.find(L"SD1:");
    if (sd != std::wstring_view::npos) {
        out.hasStorage = true;
        size_t at = sd;
        for (std::int32_t& state : out.storage) {
            // An item counts only with a blank after it: "SD1:2 SD2:0" at the end of the text sets
            // storage[0] to 2 and ends the loop at "SD2".
            if (!NextItem(rest, at, value)) break;  // missing values stay 0
            state = DecimalOf(value);
        }
    }

    static constexpr std::wstring_view kLost = L"VIDEOLOST:";
    size_t at = 0;
    while (at < rest.size()) {
        const size_t lost = rest.find(kLost, at);
        // The test of lost against at comes before rest[lost - 1], which would otherwise be read
        // in front of the text when both are 0.
        if (lost == std::wstring_view::npos || lost == at || rest[lost - 1] != L' ') break;
        const std::wstring_view segment = rest.substr(at, lost - 1 - at);
        const size_t firstBlank = segment.find(L' ');
        const std::wstring_view first = segment.substr(0, firstBlank);
        const size_t colon = first.find(L':');
        if (colon == std::wstring_view::npos) break;
        DeviceStatusChannel channel;
        channel.index = DecimalOf(first.substr(colon + 1));
        // The record digit stands past the first blank and nine more characters: with at 0 and the
        // first blank at 5, it is read at 15.
        const size_t recordAt = firstBlank == std::wstring_view::npos ? rest.size() : at + firstBlank + 10;
        channel.recording = recordAt < rest.size() && rest[recordAt] == L'1' ? 1 : 0;
        const size_t digitAt = lost + kLost.size();
        channel.videoLost = digitAt < rest.size() && rest[digitAt] == L'1' ? 1 : 0;
        out.channels.push_back(channel);
        // Ten characters of kLost, one digit and one blank make 12: a "VIDEOLOST:" at 17 puts the
        // next segment at 29.
        at = lost + 12;
    }
    return out;
}

void StorageFlagsOf(std::int32_t state, BYTE (&flags)[4]) {
    for (BYTE& f : flags) f = 0;
    if (state >= 2 && state <= 5) flags[state - 2] = 1;
}

std::vector<StorageAlarmCall> StorageAlarmCalls(const std::array<std::int32_t, 4>& storage) {
    struct Row {
        int storage;            // index into the status text's storage values
        int types[4];           // per flag
        int alarmId;
        int inOrder;            // pseudo-type while no flag is set
    };
    static constexpr Row kRows[] = {
        {0, {9, 10, 11, 15}, 0, 1200},
        {1, {9, 10, 11, 15}, 1, 1201},
        {3, {16, 4, 1, 5}, 0, 1202},
        {2, {1000, 1001, 1002, 1003}, 0, 1203},
    };
    std::vector<StorageAlarmCall> calls;
    // States {2, 0, 255, 5} give three calls: type 9 raised with id 0, pseudo-type 1201, and type
    // 5 raised for storage[3]; storage[2] is 255 and gives none.
    for (const Row& row : kRows) {
        BYTE flags[4];
        const std::int32_t state = storage[static_cast<size_t>(row.storage)];
        StorageFlagsOf(state, flags);
        bool any = false;
        for (int f = 0; f < 4; ++f) {
            if (!flags[f]) continue;
            any = true;
            calls.push_back({row.types[f], true, row.alarmId});
        }
        if (!any && state != kStorageNotReported) calls.push_back({row.inOrder, false, 0});
    }
    return calls;
}
