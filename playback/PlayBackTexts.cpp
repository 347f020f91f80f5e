/*
 * Turns the raw numbers of a transfer into display text. The size and duration formatters are the
 * building blocks: the progress and done texts call them and join the results with words from the
 * language texts. Times come in as millisecond ticks, whose unsigned difference stays right when
 * the tick counter wraps past zero.
 */
#include "playback/PlayBackTexts.h"

#include <cstdio>

#include "shell/SystemDep.h"

std::wstring FormatDateTimeText(std::int32_t t) {
    SYSTEMTIME st{};
    UnixTimeToSystemTime(t, st);
    wchar_t buf[40];
    std::swprintf(buf, 40, L"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return buf;
}

std::wstring FormatSizeText(std::int32_t n) {
    const double x = n;
    const wchar_t* unit = L" B";
    double v = x;
    // The largest unit that fits wins, so 1536 gives "1.50 KB"; plain bytes get decimals too, as
    // in "512.00 B".
    if (x >= 1073741824.0) {
        v = x / 1073741824.0;
        unit = L" GB";
    } else if (x >= 1048576.0) {
        v = x / 1048576.0;
        unit = L" MB";
    } else if (x >= 1024.0) {
        v = x / 1024.0;
        unit = L" KB";
    }
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%.2lf%ls", v, unit);
    return buf;
}

std::wstring FormatDurationText(double s) {
    const wchar_t* unit = L"PlayBackFrm_Second";
    double v = s;
    // Exactly 3600 still counts as minutes and gives 60; the cast below drops the fraction, so 90
    // seconds reads as 1 minute.
    if (s > 3600) {
        v = s / 3600;
        unit = L"PlayBackFrm_Hour";
    } else if (s > 60) {
        v = s / 60;
        unit = L"PlayBackFrm_Minute";
    }
    return std::to_wstring(static_cast<long long>(v)) + L" " + GetLangText(unit);
}

std::wstring FormatProgressText(std::int32_t total, std::int32_t referenceBytes, std::int32_t done,
                                std::uint32_t referenceTick, std::uint32_t nowTick) {
    const std::int64_t transferred = done > referenceBytes ? static_cast<std::int64_t>(done) - referenceBytes : 0;
    const std::uint32_t elapsed = nowTick - referenceTick;
    if (!(total > done && elapsed > 2000)) return {};
    // With 2097152 bytes done from a reference of 0 after 4000 ms, speed is 524288 bytes per
    // second; a total of 10485760 then leaves 16 seconds. Without new bytes speed is 0, and both
    // figures show the unknown text.
    const double speed = static_cast<double>(transferred) / (elapsed / 1000.0);
    const double remaining = speed != 0 ? static_cast<double>(total - done) / speed : 0;
    std::wstring text = GetLangText(L"PlayBackFrm_LastStr") + L" ";
    text += remaining != 0 ? FormatDurationText(remaining) : GetLangText(L"PlayBackFrm_UnknownSize");
    text += L" --- " + FormatSizeText(done) + L"/" + FormatSizeText(total) + L"(";
    text += speed != 0 ? FormatSizeText(static_cast<std::int32_t>(speed)) + L"/S" : GetLangText(L"PlayBackFrm_UnknownSize");
    return text + L")";
}

std::wstring FormatDoneText(std::int32_t size, std::uint32_t startTick, std::uint32_t endTick) {
    return GetLangText(L"PlayBackFrm_Lhtxdownok") + L"(" + GetLangText(L"PlayBackFrm_TotalTime") + L" " +
           FormatDurationText((endTick - startTick) / 1000.0) + L") --- " + FormatSizeText(size);
}

std::wstring FormatFailText() { return GetLangText(L"PlayBackFrm_Lhtxdownerr"); }

int DownloadPercent(std::int32_t error, std::int32_t done, std::int32_t total) {
    if (error != 0 || total <= 0) return -1;
    // Widened before multiplying, since done * 100 would overflow 32 bits from 21474837 bytes on.
    const std::int64_t p = static_cast<std::int64_t>(done) * 100 / total;
    return p > 100 ? 100 : static_cast<int>(p < 0 ? 0 : p);
}
