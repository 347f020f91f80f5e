/*
 * Turns key-and-value texts into records and derives from them the numbers and names that a
 * download or an export needs. ParseRecordFileText fills a record but leaves deviceName empty.
 * CutToWindow then narrows it and sets downloadStart and downloadEnd, which DownloadFileName and
 * DownloadFilePath read, so a name built before the cut carries the date of second 0. The
 * functions share no state, and the two that return false leave their output record untouched when
 * they do.
 */
#include "playback/RecordFileInfo.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>

#include "shell/SystemDep.h"
#include "win/Path.h"

namespace {

// The 63 characters match the 64-element arrays of ParseRecordFileText, whose last element is kept
// for the terminating zero.
std::wstring Cut63(const wchar_t* text) {
    std::wstring s(text);
    if (s.size() > 63) s.resize(63);
    return s;
}

std::wstring DateTimeDigits(std::int32_t t) {
    SYSTEMTIME st{};
    UnixTimeToSystemTime(t, st);
    wchar_t buf[32];
    // Zero-padded fields of fixed width make names of one vehicle sort by time: 5 March 2024,
    // 08:07:09 becomes 20240305_080709.
    std::swprintf(buf, 32, L"%04d%02d%02d_%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return buf;
}

}  // namespace

// The keys are matched in one fixed order and scanning stops at the first that differs, so the
// values behind it stay 0 or empty. A %63ls value also ends at the first white space.
RecordFileInfo ParseRecordFileText(const std::wstring& text) {
    RecordFileInfo r;
    wchar_t device[64] = {}, name[64] = {};
    int ch = 0, type = 0, image = 0, stream = 0, size = 0, offset = 0;
    long start = 0, end = 0;
    // A blank in the format matches any run of white space, so the tabs
    // between the stream flag and the size may be as many as the device sends.
    std::swscanf(text.c_str(),
                 L"DEVICEID:%63ls CH:%d TYPE:%d STARTTIME:%ld ENDTIME:%ld IMGFORMAT:%d STREAMFLAG:%d "
                 L"FILESIZE:%d FILEOFFSET:%d FILENAME:%63ls",
                 device, &ch, &type, &start, &end, &image, &stream, &size, &offset, name);
    r.deviceId = Cut63(device);
    r.fileName = Cut63(name);
    // The casts to eight bits keep only the low byte: a channel of 257 would be stored as 1.
    r.channel = static_cast<std::uint8_t>(ch);
    r.recordType = static_cast<std::uint8_t>(type);
    r.start = static_cast<std::int32_t>(start);
    r.end = static_cast<std::int32_t>(end);
    r.imageFormat = static_cast<std::uint8_t>(image);
    r.streamFlag = static_cast<std::uint8_t>(stream);
    r.fileSize = size;
    r.fileOffset = offset;
    return r;
}

bool IsRv41Model(const std::wstring& model) { return model == L"RV41_ty_2" || model == L"RV41_ty_3"; }

// Outside the tables the variants differ too: with RV41 no selection gives 255, as index 0 does,
// and an index above 3 gives 16, while the standard variant answers 16 on both sides. Index 3 is 3
// with RV41 and 4 without.
std::int32_t RecordTypeValue(bool rv41, int index) {
    if (rv41) {
        static const std::int32_t kRv41[] = {255, 1, 2, 3};
        if (index < 0) return 255;
        return index <= 3 ? kRv41[index] : 16;
    }
    static const std::int32_t kStandard[] = {16, 1, 2, 4, 8};
    return index >= 0 && index <= 4 ? kStandard[index] : 16;
}

std::int32_t ChannelMask(int channels) {
    if (channels <= 0) return 0;
    // The cap keeps the shift away from the sign bit of a 32-bit int. Below it, 4 channels give 16
    // - 1 = 15.
    if (channels >= 31) return 0x7FFFFFFF;
    return (1 << channels) - 1;
}

// The branches are: recording inside the window, running out past its end, running in from before
// its start, and covering it. A recording 100 to 500 with the window 200 to 300 takes the last
// one: the download times become 200 and 300, the offsets 100 and 200. One that ends exactly at
// `from` matches none.
bool CutToWindow(RecordFileInfo& r, std::int32_t from, std::int32_t to) {
    const std::int32_t s = r.start, e = r.end;
    std::int32_t a = 0, b = 0;
    if (s >= from && e <= to) {
        a = s;
        b = e;
    } else if (from <= s && s < to && e > to) {
        a = s;
        b = to;
    } else if (s < from && from < e && e < to) {
        a = from;
        b = e;
    } else if (s <= from && e >= to) {
        a = from;
        b = to;
    } else {
        return false;
    }
    // Catches a recording of no length or with its end before its start, which the first branch
    // lets through.
    if (b <= a) return false;
    r.downloadStart = a;
    r.downloadEnd = b;
    // From here start and end are offsets, so a second cut of the same record would compare
    // offsets with absolute times; cut a fresh copy instead.
    r.start = a - s;
    r.end = b - s;
    return true;
}

std::wstring DownloadFileName(const RecordFileInfo& r, bool avi) {
    wchar_t ch[16];
    std::swprintf(ch, 16, L"_Chn%02d", r.channel);
    return win::SafePathComponent(r.deviceName) + L"_" + DateTimeDigits(r.downloadStart) + L"_" +
           DateTimeDigits(r.downloadEnd) + ch + (avi ? L".avi" : L".ifv");
}

std::wstring DownloadFilePath(const std::wstring& folder, const RecordFileInfo& r, bool avi) {
    return folder + win::SafePathComponent(r.deviceName) + L"\\" + DownloadFileName(r, avi);
}

// With STARTTIME:1000&FRAMERATE:25&TOTALTIMEMILLSEC:65500&HASAUDIO and a zone offset of 3600, the
// start is 4600, the length 65 (the division drops the half second) and the end 4665. The keys
// must appear in this order.
bool ParseLocalFileInfo(const std::wstring& text, std::int32_t zoneOffset, LocalFileEntry& entry) {
    const auto start = text.find(L"STARTTIME:");
    const auto rate = text.find(L"FRAMERATE:");
    const auto total = text.find(L"TOTALTIMEMILLSEC:");
    const auto audio = text.find(L"&HASAUDIO");
    if (start == std::wstring::npos || rate == std::wstring::npos || total == std::wstring::npos ||
        audio == std::wstring::npos || rate <= start || total < rate || audio < total)
        return false;
    // The start's digits end at the one separator before the frame rate.
    const std::wstring startText = text.substr(start + 10, rate - 1 - (start + 10));
    const std::wstring totalText = text.substr(total + 17, audio - (total + 17));
    // A damaged file's times are refused, never wrapped round.
    auto fits = [](long long v) {
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    };
    const long long startSeconds = std::wcstoll(startText.c_str(), nullptr, 10);
    const long long lengthSeconds = std::wcstoll(totalText.c_str(), nullptr, 10) / 1000;
    // Checked before the addition, so the 64-bit sums below cannot overflow; the sums are then
    // checked again.
    if (!fits(startSeconds) || !fits(lengthSeconds)) return false;
    const long long zoned = startSeconds + zoneOffset, end = zoned + lengthSeconds;
    if (!fits(zoned) || !fits(end)) return false;
    entry.start = static_cast<std::int32_t>(zoned);
    entry.length = static_cast<std::int32_t>(lengthSeconds);
    entry.end = static_cast<std::int32_t>(end);
    return true;
}

// Reads at most two digits and stops at the first other character: "chn07" gives 7, "chn5." gives
// 5. A name too short for two characters gives 0.
int LocalFileChannel(const std::wstring& name) {
    const auto at = name.find(L"chn");
    const std::size_t from = at == std::wstring::npos ? 2 : at + 3;
    if (from + 2 > name.size()) return 0;
    int value = 0;
    for (std::size_t i = from; i < from + 2; ++i) {
        if (!std::iswdigit(name[i])) return value;
        value = value * 10 + (name[i] - L'0');
    }
    return value;
}

// Expects each channel's newest record first, as the distance runs from this record's end to the
// start of the one visited before it. With that start at 1000, an end of 950 leaves 50 seconds and
// no mark; 940 leaves 60 and is marked, and so is 1001, which overlaps.
void MarkGaps(std::vector<RecordFileInfo>& records) {
    // Channels 0 to 15 are followed; a record of a higher channel has no
    // neighbour to compare with and is never marked.
    std::int32_t lastStart[16] = {}, lastEnd[16] = {};
    for (RecordFileInfo& r : records) {
        r.mark = 0;
        if (r.channel > 15) continue;
        const int c = r.channel;
        if (lastStart[c] != 0 && lastEnd[c] != 0) {
            const std::int64_t d = static_cast<std::int64_t>(lastStart[c]) - r.end;
            if (d >= 60 || d < 0) r.mark = 1;
            lastStart[c] = r.start;
            lastEnd[c] = r.end;
        }
        // A stored 0 means nothing seen yet, so a channel's first record only fills the slots and
        // stays unmarked.
        if (lastStart[c] == 0) lastStart[c] = r.start;
        if (lastEnd[c] == 0) lastEnd[c] = r.end;
    }
}

std::wstring RecordTypeTextId(std::uint8_t type, bool rv41) {
    // Bit 64 is dropped before the lookup, so 66 finds the same text as 2.
    if (type & 64) type = static_cast<std::uint8_t>(type - 64);
    if (rv41) {
        switch (type) {
        case 1: return L"PlayBackFrm_CbFilePutong";
        case 2: return L"PlayBackFrm_CbFileZhongche";
        case 131: return L"PlayBackFrm_CbFileAlarm";
        default: return {};
        }
    }
    switch (type) {
    case 1: return L"PlayBackFrm_CbFileTimer";
    case 2: return L"PlayBackFrm_CbFileMD";
    case 4: return L"PlayBackFrm_CbFileAlarm";
    case 8: return L"PlayBackFrm_CbFileRecord";
    default: return {};
    }
}
