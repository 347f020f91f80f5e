/*
 * Looks up texts in a language ini file, writes a switchable debug trace, converts between wide
 * and narrow text, converts times and matches wildcards. The language path, behind a mutex, and
 * the atomic language index are the only state that outlives a call. GetLangText joins both: the
 * index picks the section, the path picks the file, and NumberRangeMessage builds on its result.
 * The narrow conversions share one cutting helper, and the calendar functions share one
 * field-filling helper. The two wildcard entry points run the same matcher.
 */
#include "shell/SystemDep.h"

#include "win/CodePage.h"
#include "win/DebugOutput.h"
#include "win/Format.h"
#include "win/IniFile.h"
#include "win/Path.h"


#include <atomic>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <mutex>

namespace {

// Guards g_langPath only. The index is a separate atomic, so a reader on another thread can meet a
// new path with the old index when both are being changed.
std::mutex g_langMutex;
std::wstring g_langPath;
std::atomic<int> g_langIndex{0};

constexpr DWORD kTextBuffer = 259;  // 258 characters and the NUL

std::wstring DefaultLangFile() { return win::ProgramFolder() + L"Language\\SvrLanguage.ini"; }

bool IsUtf8(int codePage) { return codePage != 936; }

// Longest prefix of a narrow text of at most `limit` bytes that does not cut
// a character in two.
size_t NarrowCut(const char* text, size_t length, size_t limit, int codePage) {
    // Past this return the text is longer than `limit`, so reading text[limit] below stays inside
    // it.
    if (length <= limit) return length;
    if (IsUtf8(codePage)) {
        // Steps back while the first byte to be dropped is a continuation byte (10xxxxxx). With
        // limit 4 and the bytes 'a' 'b' E2 82 AC, n goes 4, 3, 2 and stops at E2, so the
        // three-byte character is dropped whole.
        size_t n = limit;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        return n;
    }
    // A trail byte in 936 can have the same value as a lead byte, so boundaries are found only by
    // walking from the start. With 300 two-byte characters and limit 599 the walk ends at 598.
    size_t i = 0;
    while (i < limit) {
        size_t step = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

// Days from 1970-01-01 in the Gregorian calendar, negative before it. 1970-01-01 itself becomes y
// 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts January and February to the year before, so a year begins in March and the leap day
    // is its last day. The month formula below then needs no leap-year case.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Does not touch wDayOfWeek and wMilliseconds; a caller that wants them set does so itself, as
// UnixTimeToSystemTime does.
void FillFields(const std::tm& tm, SYSTEMTIME& out) {
    out.wYear = static_cast<WORD>(tm.tm_year + 1900);
    out.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out.wDay = static_cast<WORD>(tm.tm_mday);
    out.wHour = static_cast<WORD>(tm.tm_hour);
    out.wMinute = static_cast<WORD>(tm.tm_min);
    out.wSecond = static_cast<WORD>(tm.tm_sec);
}

}  // namespace

void SetLangIniPath(std::wstring path) {
    std::lock_guard<std::mutex> g(g_langMutex);
    g_langPath = std::move(path);
}

std::wstring GetLangIniPath() {
    {
        std::lock_guard<std::mutex> g(g_langMutex);
        // The copy is made while the lock is held, so a later SetLangIniPath cannot change what
        // the caller got. An empty path counts as unset and brings the default file back.
        if (!g_langPath.empty()) return g_langPath;
    }
    return DefaultLangFile();
}

void SetLangIndex(int index) { g_langIndex.store(index); }
int GetLangIndex() { return g_langIndex.load(); }
int LangIndexFromCode(int code) { return code == 1028 ? 1 : code == 1033 ? 2 : 0; }

std::wstring GetLangText(std::wstring_view id, std::wstring_view suffix) {
    std::wstring section = L"Lang";
    // Index 1 gives "Lang1"; the suffix "List" gives "LangList" whatever the index is.
    section += suffix.empty() ? std::to_wstring(GetLangIndex()) : std::wstring(suffix);
    wchar_t buf[kTextBuffer] = {};
    win::GetPrivateProfileStringW(section.c_str(), std::wstring(id).c_str(), L"", buf, kTextBuffer,
                                  GetLangIniPath().c_str());
    return buf;
}

std::wstring ReadLangIni(std::wstring_view section, std::wstring_view key) {
    wchar_t buf[kTextBuffer] = {};
    win::GetPrivateProfileStringW(std::wstring(section).c_str(), std::wstring(key).c_str(), L"0", buf,
                                  kTextBuffer, GetLangIniPath().c_str());
    return buf;
}

// The language file's parsed text is kept by the ini layer until the file
// changes, so reading the switch at every call costs a stat and a look-up.
BOOL IsDebugEnabled() {
    // Reads the default file, not GetLangIniPath(), so setting another language path does not move
    // the debug switch.
    return win::GetPrivateProfileIntW(L"Version", L"Debug", 0, DefaultLangFile().c_str()) != 0 ? TRUE : FALSE;
}

void DebugLogA(const char* location, const char* format, ...) {
    if (!IsDebugEnabled()) return;
    va_list args;
    va_start(args, format);
    std::string message = win::FormatV(format ? format : "", args);
    va_end(args);
    // The limit counts the message alone; the prefix and the location come on top of it.
    if (message.size() > 1038) message.resize(1038);
    std::string line = "Kv-CLIENT:";
    line += location ? location : "";
    line += ":";
    line += message;
    win::OutputDebugStringA(line.c_str());
}

void DebugLogW(const char* location, const wchar_t* format, ...) {
    if (!IsDebugEnabled()) return;
    va_list args;
    va_start(args, format);
    std::wstring message = win::FormatV(format ? format : L"", args);
    va_end(args);
    if (message.size() > 518) message.resize(518);
    std::wstring line = L"Kv-CLIENT:";
    // The location is narrow in both trace functions and is read as UTF-8 here.
    line += StringToWString(location ? location : "");
    line += L":";
    line += message;
    win::OutputDebugStringW(line.c_str());
}

void CodeConv::ToNarrow(const wchar_t* text) {
    if (!text) return;
    // Clearing both buffers also supplies the closing NUL, since the copies below write none. For
    // the same reason `text` must not point into this object's own buffers: it would be wiped
    // before it is read.
    std::memset(wide, 0, sizeof(wide));
    std::memset(narrow, 0, sizeof(narrow));
    size_t n = std::wcslen(text);
    if (n > kWideChars - 1) n = kWideChars - 1;
    std::wmemcpy(wide, text, n);
    std::wstring_view in(wide, n);
    std::string out = IsUtf8(codePage) ? win::WideToUtf8(in) : win::WideToCp936(in);
    // 279 characters of three UTF-8 bytes each make 837 bytes, more than the 599 that fit, so the
    // result needs its own cut.
    size_t keep = NarrowCut(out.data(), out.size(), kNarrowBytes - 1, codePage);
    std::memcpy(narrow, out.data(), keep);
}

void CodeConv::ToWide(const char* text) {
    if (!text) return;
    std::memset(wide, 0, sizeof(wide));
    std::memset(narrow, 0, sizeof(narrow));
    size_t n = NarrowCut(text, std::strlen(text), kNarrowBytes - 1, codePage);
    std::memcpy(narrow, text, n);
    std::string_view in(narrow, n);
    std::wstring out = IsUtf8(codePage) ? win::Utf8ToWide(in) : win::Cp936ToWide(in);
    // The byte cut above does not bound the wide length: 599 ASCII bytes become 599 characters, of
    // which 279 are kept.
    size_t keep = out.size() < kWideChars - 1 ? out.size() : kWideChars - 1;
    std::wmemcpy(wide, out.data(), keep);
}

void UnixTimeToSystemTime(std::int32_t seconds, SYSTEMTIME& out) {
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    FillFields(tm, out);
    out.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out.wMilliseconds = 0;
}

std::uint64_t SystemTimeToUnixTime(const SYSTEMTIME& st) {
    // The month is checked before the day, so DaysInMonth is asked only about a real month. A
    // result of 0 can mean bad fields or 1970-01-01 00:00:00; the caller cannot tell them apart.
    if (st.wYear < 1601 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59)
        return 0;
    std::int64_t secs = DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 +
                        st.wMinute * 60 + st.wSecond;
    // Times outside the 32-bit range wrap: 1969-12-31 23:59:59 is -1 and comes out as 4294967295.
    return static_cast<std::uint32_t>(secs);
}

void LocalToUtcSystemTime(const SYSTEMTIME& local, SYSTEMTIME& out) {
    if (local.wYear < 1900) {
        out.wYear = 1970;
        out.wMonth = 1;
        out.wDay = 1;
        out.wHour = out.wMinute = out.wSecond = 0;
        return;
    }
    std::tm tm{};
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    // A negative value lets mktime work out whether daylight saving applies. mktime also carries
    // fields that are too large, so 31 April counts as 1 May instead of being refused.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    std::tm utc{};
    gmtime_r(&t, &utc);
    FillFields(utc, out);
}

void UtcToLocalSystemTime(const SYSTEMTIME& utc, SYSTEMTIME& out) {
    // Takes on the rules of SystemTimeToUnixTime: fields out of range become second 0 and show as
    // the local time of 1970-01-01 00:00:00 UTC.
    std::time_t t = static_cast<std::time_t>(SystemTimeToUnixTime(utc));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        out.wYear = out.wMonth = out.wDay = 0;
        out.wHour = out.wMinute = out.wSecond = 0xFFFF;
        return;
    }
    FillFields(tm, out);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // 2000 is a leap year through the 400 rule; 1900 is not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

std::string WStringToString(const std::wstring& text) { return win::WideToUtf8(text); }
std::wstring StringToWString(const std::string& text) { return win::Utf8ToWide(text); }
std::wstring Int64ToWString(std::int64_t value) { return std::to_wstring(value); }

bool NumberInRange(std::wstring_view text, std::int64_t low, std::int64_t high) {
    // Eighteen digits stay below 10^18, so the sum in `value` cannot overflow. Leading zeros count
    // towards the limit.
    if (text.empty() || text.size() > 18) return false;
    std::int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    return value >= low && value <= high;
}

std::wstring NumberRangeMessage(std::wstring_view field, std::int64_t low, std::int64_t high) {
    // If the language file lacks this text, the message stays empty, as there is then no
    // placeholder to fill.
    std::wstring text = GetLangText(L"Config_NumberOutOfRange");
    // Replaces the first occurrence only; a translation that leaves a placeholder out is accepted
    // as it is.
    auto put = [&text](std::wstring_view mark, std::wstring_view value) {
        const size_t at = text.find(mark);
        if (at != std::wstring::npos) text.replace(at, mark.size(), value);
    };
    // Placeholders, not a format string: the field's name is the operator's text.
    std::wstring name(field);
    while (!name.empty() && (name.back() == L':' || name.back() == L' ' || name.back() == L'\uFF1A')) name.pop_back();
    put(L"{field}", name);
    put(L"{low}", std::to_wstring(low));
    put(L"{high}", std::to_wstring(high));
    return text;
}

namespace {
// The text ends at its length or at a NUL, whichever comes first.
bool WildcardMatchText(const wchar_t* pattern, size_t patternLength, std::wstring_view text, bool ignoreCase) {
    auto same = [ignoreCase](wchar_t a, wchar_t b) {
        return ignoreCase ? std::towlower(a) == std::towlower(b) : a == b;
    };
    size_t p = 0, t = 0;
    size_t star = SIZE_MAX, mark = 0;  // last star and the text position it covers up to
    while (t < text.size() && text[t]) {
        // Tested before the literal comparison, so a star in the pattern is never taken as a plain
        // character. The star first covers nothing and grows only on a mismatch.
        if (p < patternLength && pattern[p] == L'*') {
            while (p < patternLength && pattern[p] == L'*') ++p;
            star = p;
            mark = t;
        } else if (p < patternLength && (pattern[p] == L'?' || same(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (star != SIZE_MAX) {
            // Lets the last star cover one more character and retries from there. With "*ab" on
            // "aab", the 'b' fails at position 1, mark becomes 1, and "ab" then matches from
            // there.
            p = star;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == L'*') ++p;
    // Only stars may be left over once the text is used up, since they also match nothing.
    return p == patternLength;
}
}  // namespace

// `text` must be non-null and end in a NUL, because its length is measured here.
bool WildcardMatch(const wchar_t* pattern, size_t patternLength, const wchar_t* text, bool ignoreCase) {
    return WildcardMatchText(pattern, patternLength, std::wstring_view(text), ignoreCase);
}

// Called for every vehicle of a fleet at each key of a search: the text is
// matched where it lies, never copied.
bool MatchWildcardList(std::wstring_view patterns, std::wstring_view text) {
    size_t start = 0;
    for (;;) {
        size_t bar = patterns.find(L'|', start);
        // An empty piece, as in "a||b" or an empty list, matches only an empty text.
        std::wstring_view one = patterns.substr(start, bar == std::wstring_view::npos ? bar : bar - start);
        if (WildcardMatchText(one.data(), one.size(), text, true)) return true;
        if (bar == std::wstring_view::npos) return false;
        start = bar + 1;
    }
}
