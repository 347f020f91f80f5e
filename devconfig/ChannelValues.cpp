/*
 * Translates between the resolution numberings, scales base bit rates to a frame rate and takes
 * apart the device's comma-separated lists. A device value becomes a look-up code through
 * CodeOfDeviceValue, and ComputeBitRate turns that code into the type whose value list it scales.
 * Everything works on its arguments and constant tables, so no call depends on an earlier one.
 */
#include "devconfig/ChannelValues.h"

#include <cstdio>

#include "devconfig/ParamText.h"

namespace chnlists {

// Columns are text, device value, type and code. D1, for example, is 2 to the device, type 4 in
// the tables and code 0 for look-ups, so the numbers must not be interchanged.
const Resolution kResolutions[8] = {
    {L"CIF", 0, 2, 1},  {L"HD1", 1, 3, 4},  {L"D1", 2, 4, 0},    {L"QCIF", 3, 1, 2},
    {L"960H", 4, 5, 3}, {L"720P", 5, 6, 5}, {L"1080P", 6, 7, 6}, {L"1080N", 7, 8, 7},
};

namespace {

// Share of the base bit rate in 4096ths, by frames per second.
constexpr int kFrameRateFactors[26] = {1,    763,  902,  1041, 1180, 1319, 1457, 1596, 1735,
                                       1874, 2013, 2152, 2290, 2429, 2568, 2707, 2846, 2985,
                                       3124, 3262, 3401, 3540, 3679, 3818, 3957, 4096};
constexpr int kFrameRateSteps[] = {25, 20, 15, 12, 10, 8, 5, 3, 1};

// The resolution type whose value list a look-up code uses; 0 for none.
int ListTypeOfCode(int code) {
    switch (code) {
    case 0: return 4;  // D1
    case 1: return 2;  // CIF
    case 3: return 5;  // 960H
    case 5: return 6;  // 720P
    case 7: return 8;  // 1080N
    default: return 0;
    }
}

}  // namespace

const Resolution* ByText(const std::wstring& text) {
    for (const Resolution& r : kResolutions)
        if (text == r.text) return &r;
    return nullptr;
}

int CodeOfDeviceValue(int value) {
    for (const Resolution& r : kResolutions)
        if (r.deviceValue == value) return r.code;
    return 0;
}

int ComputeBitRate(const BitRateValueList (&lists)[8], int frameRate, int index, int code) {
    int f = frameRate;
    if (f >= 1) {
        // The steps fall, so the first one not above the rate is the nearest lower one. 18 becomes
        // 15 and 30 becomes 25, which also keeps the index inside the 26 factors.
        for (int step : kFrameRateSteps) {
            if (step <= f) {
                f = step;
                break;
            }
        }
    }
    // A negative rate counts as none at all.
    if (f < 0) f = 0;
    const int type = ListTypeOfCode(code);
    if (type == 0) {
        std::printf("[%s: %d] value = %d Error video size !!!!!!\n", "CChnConfig::Record_GetBitRateValue", 208, code);
        return 0;
    }
    if (index < 0 || index >= BitRateValueList::kMaxValues) return 0;
    // Types count from 1, the lists from 0. The product is formed in 64 bits and then truncated:
    // 1024 at 15 frames gives 1024 * 2707 / 4096 = 676.
    const long long value = lists[type - 1].values[index];
    return static_cast<int>(value * kFrameRateFactors[f] / 4096);
}

std::vector<std::pair<std::wstring, int>> SplitListText(const std::wstring& text, const wchar_t* unit) {
    std::vector<std::pair<std::wstring, int>> entries;
    std::wstring rest = text;
    // An empty part ends the splitting: "64,,128" gives 64 and then ",128" as one last entry. An
    // empty text still gives one entry, showing just the unit.
    for (size_t comma; (comma = rest.find(L',')) != std::wstring::npos && comma > 0;) {
        const std::wstring part = rest.substr(0, comma);
        entries.emplace_back(part + unit, devparam::ReadNumber(part));
        rest.erase(0, comma + 1);
    }
    entries.emplace_back(rest + unit, devparam::ReadNumber(rest));
    return entries;
}

std::wstring ResolutionTypeList(const std::wstring& answer) {
    constexpr size_t kHead = 14;  // "RESOLUTONLIST:"
    if (answer.size() <= kHead + 1) return {};
    return answer.substr(kHead, answer.size() - kHead - 1);
}

unsigned OfferedTypes(const std::wstring& typeList, int maxType) {
    unsigned offered = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = typeList.find(L',', start);
        const std::wstring part = devparam::Trim(typeList.substr(start, comma == std::wstring::npos ? comma : comma - start));
        // Accepts single digits within the range and passes over other parts. "1,4" sets bits 0
        // and 3, which is 9.
        if (part.size() == 1 && part[0] >= L'1' && part[0] < L'1' + maxType) offered |= 1u << (part[0] - L'1');
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return offered;
}

}  // namespace chnlists
