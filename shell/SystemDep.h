// Shared services of the system's programs: language texts, the debug trace,
// the fixed-buffer code-page converter, time conversions and small text
// helpers. No state of their own beyond the language index and the
// language-file path; the ini reads and the debug output are the platform's.
//
// Thread-safety: every function is reentrant and may be called from any
// thread (workers trace and look texts up too).
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---- Language texts ------------------------------------------------------
// The language file: ProgramFolder + "Language\\SvrLanguage.ini" until
// start-up sets the path.
void SetLangIniPath(std::wstring path);
std::wstring GetLangIniPath();
// Section index: 0 "Lang0" (2052), 1 "Lang1" (1028), 2 "Lang2" (1033).
void SetLangIndex(int index);
int GetLangIndex();
// 1028 -> 1, 1033 -> 2, anything else -> 0.
int LangIndexFromCode(int code);

// Text `id` of section "Lang" + index, or of "Lang" + `suffix` when a suffix
// is given ("List": the language names). At most 258 characters; empty when
// the file, section or key is missing. Read from the file at every call.
std::wstring GetLangText(std::wstring_view id, std::wstring_view suffix = {});
// Any key of the language file, at most 258 characters, "0" when missing.
std::wstring ReadLangIni(std::wstring_view section, std::wstring_view key);

// ---- Debug trace -----------------------------------------------------------
// [Version] Debug of ProgramFolder + "Language\\SvrLanguage.ini", looked at
// on every call (a change counts from the next call); non-zero switches the
// trace on. The file is read again only when its size, times or identity
// changed, or while it may still change within its timestamps' resolution,
// so a call costs a stat() of the file.
BOOL IsDebugEnabled();
// "Kv-CLIENT:" + location + ":" + message to the debugger output while the
// trace is on; the message is cut at 1038 (narrow) or 518 (wide) characters.
// Text from outside goes in as an argument of "%s", never as the format.
// Wide formats take wide "%s" arguments (see win/Format.h).
void DebugLogA(const char* location, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DebugLogW(const char* location, const wchar_t* format, ...);

// ---- Code-page conversion --------------------------------------------------
constexpr int CP_ACP = 0;
constexpr int CP_UTF8 = 65001;

// A converter in fixed buffers. Set codePage (936 throughout the system; any
// other value converts as UTF-8, the ANSI code page here) before each use.
//  - ToNarrow: the text is cut to 279 characters; the narrow result is cut at
//    a character boundary so that it and its NUL fit in 600 bytes.
//  - ToWide: the text is cut to 599 bytes at a character boundary; the wide
//    result is cut to 279 characters plus NUL.
// A null text leaves both buffers as they were; otherwise both are cleared.
struct CodeConv {
    static constexpr size_t kWideChars = 280;
    static constexpr size_t kNarrowBytes = 600;
    wchar_t wide[kWideChars] = {};
    char narrow[kNarrowBytes] = {};
    int codePage = 936;

    void ToNarrow(const wchar_t* text);
    void ToWide(const char* text);
};

// ---- Times (seconds since 1970-01-01 00:00:00 UTC) ------------------------
void UnixTimeToSystemTime(std::int32_t seconds, SYSTEMTIME& out);
// The calendar time taken as UTC; only the lower 32 bits of the seconds are
// kept (the upper 32 are 0). Fields outside their ranges give 0.
std::uint64_t SystemTimeToUnixTime(const SYSTEMTIME& utc);
// Local calendar fields to UTC (daylight saving as the C library decides);
// a year below 1900 gives 1970-01-01 00:00:00. wDayOfWeek and wMilliseconds
// of `out` are left as they were.
void LocalToUtcSystemTime(const SYSTEMTIME& local, SYSTEMTIME& out);
// UTC to local calendar fields; a time the C library cannot convert gives
// year, month, day 0 and hour, minute, second 0xFFFF (-1).
void UtcToLocalSystemTime(const SYSTEMTIME& utc, SYSTEMTIME& out);
// Days of the month (1..12); 0 for any other month.
int DaysInMonth(int year, int month);

// ---- Strings -----------------------------------------------------------------
// Standard strings in the ANSI code page (UTF-8 here, not 936).
std::string WStringToString(const std::wstring& text);
std::wstring StringToWString(const std::string& text);
std::wstring Int64ToWString(std::int64_t value);
// True when the text is a decimal whole number (digits only, no sign or
// spaces) from `low` to `high`.
bool NumberInRange(std::wstring_view text, std::int64_t low, std::int64_t high);
// The text shown when a number field holds something else: the field's
// name and its range.
std::wstring NumberRangeMessage(std::wstring_view field, std::int64_t low, std::int64_t high);

// ---- Device type -------------------------------------------------------------
// True for a new-type device: its model begins with "QX" or its devType is 2
// or more. Unknown ids answer false. Reads DeviceMap: defined in kvshell.
bool bNewDeviceType(std::wstring_view deviceId);

// ---- Wildcards -----------------------------------------------------------------
// Matches the first `patternLength` characters of the pattern against the
// whole text: "?" one character, "*" any run (also none). Linear in practice:
// a failed "*" is retried from the last star only.
bool WildcardMatch(const wchar_t* pattern, size_t patternLength, const wchar_t* text, bool ignoreCase);
// "|"-separated patterns, case ignored; true when any matches.
bool MatchWildcardList(std::wstring_view patterns, std::wstring_view text);
