// The device log's words in the operator's language: a device-log record
// text parsed into its type, subtype, time and message, and the content text
// composed from them through the fixed tables of log types and subtypes,
// channel words, keywords and messages (language-file text ids), with the
// device's own word shown unchanged where no table knows it.
//
// Threads: any (the device-log page's worker); nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>

struct DeviceLogRecord {
    int type = 0;
    int subtype = 0;
    std::int32_t time = 0;
    std::wstring timeText;  // "YYYY-MM-DD hh:mm:ss " (UTC, a blank at the end)
    std::wstring message;
};

// One record text of the device control ("KEY:value" tokens by position).
DeviceLogRecord ParseDeviceLogRecord(const std::wstring& text);
// " ; " and the text of a channel word or a keyword; false (and empty) for
// any other message.
bool TranslateLogKeyword(const std::wstring& message, std::wstring& out);
// "" for an empty message, else " ; " and the translated or unchanged message.
std::wstring TranslateLogMessage(const std::wstring& message);
// The row's content: type and subtype texts (not for kind "6") and message.
std::wstring ComposeLogContent(const std::wstring& logKind, int type, int subtype, const std::wstring& message);
// A language pattern with one text argument: its first "%s" replaced by
// `arg` as it stands (no other directive is read from the pattern).
std::wstring FormatLangPattern(const std::wstring& pattern, const std::wstring& arg);
