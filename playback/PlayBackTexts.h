// The texts that describe a transfer in the download lists: sizes, durations,
// remaining time and speed, finished and failed; and the percentage a
// progress report stands for.
//
// Threads: pure functions of their arguments and the language texts; any thread.
#pragma once

#include <cstdint>
#include <string>

// A Unix time broken down without zone shift, "%04d-%02d-%02d %02d:%02d:%02d".
std::wstring FormatDateTimeText(std::int32_t seconds);
std::wstring FormatSizeText(std::int32_t bytes);
std::wstring FormatDurationText(double seconds);
// Empty within the first 2000 ms after `referenceTick` and once done reached total.
std::wstring FormatProgressText(std::int32_t total, std::int32_t referenceBytes, std::int32_t done,
                                std::uint32_t referenceTick, std::uint32_t nowTick);
std::wstring FormatDoneText(std::int32_t size, std::uint32_t startTick, std::uint32_t endTick);
std::wstring FormatFailText();

// What a progress report (error code, bytes done, bytes in all) comes to:
// the percentage 0..100 (done beyond total counts as finished), or -1 for a
// failure: an error code, or a report without a total.
int DownloadPercent(std::int32_t error, std::int32_t done, std::int32_t total);
