/*
 * Stores what a partial download holds as a small text of key=value lines in a file next to it.
 * Writing goes from FormatResumeNote through a side file to a rename; reading takes a bounded
 * amount of text and hands it to ParseResumeNote, which accepts it whole or not at all. The keys
 * and ranges there must match what FormatResumeNote writes, or existing notes stop being readable.
 */
#include "playback/DownloadResume.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "win/CodePage.h"
#include "win/Path.h"

namespace {

// A note is a few short lines; anything longer is no note of ours.
constexpr std::size_t kMaxNoteBytes = 4096;

// The whole text must be the number: "12x" fails because the end pointer stops at the x. errno is
// cleared first because strtoll reports overflow through it and does not reset it on success.
bool ReadNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

// The total keeps its -1, since a search record does not carry the recorder's announced transfer
// size.
ResumeNote ResumeNote::Of(const RecordFileInfo& record) {
    ResumeNote n;
    n.deviceId = record.deviceId;
    n.fileName = record.fileName;
    n.channel = record.channel;
    n.fileOffset = record.fileOffset;
    n.downloadStart = record.downloadStart;
    n.downloadEnd = record.downloadEnd;
    n.fileSize = record.fileSize;
    return n;
}

bool ResumeNote::SameRecording(const ResumeNote& o) const {
    return deviceId == o.deviceId && fileName == o.fileName && channel == o.channel && fileOffset == o.fileOffset &&
           downloadStart == o.downloadStart && downloadEnd == o.downloadEnd && fileSize == o.fileSize;
}

std::wstring ResumeNotePath(const std::wstring& localPath) { return localPath + L".resume"; }

std::string FormatResumeNote(const ResumeNote& n) {
    std::ostringstream out;
    out << "device=" << win::WideToUtf8(n.deviceId) << "\n"
        << "name=" << win::WideToUtf8(n.fileName) << "\n"
        << "channel=" << n.channel << "\n"
        << "offset=" << n.fileOffset << "\n"
        << "from=" << n.downloadStart << "\n"
        << "to=" << n.downloadEnd << "\n"
        << "size=" << n.fileSize << "\n"
        << "total=" << n.total << "\n";
    return out.str();
}

// The caller's note is assigned only at the very end, so a false return leaves it as it was.
bool ParseResumeNote(const std::string& text, ResumeNote& note) {
    if (text.size() > kMaxNoteBytes) return false;
    std::map<std::string, std::string> items;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only the first '=' splits the line, so a file name "a=b.dat" survives. A line without
        // '=' or a repeated key rejects the text, while an unknown key is let through.
        const auto eq = line.find('=');
        if (eq == std::string::npos || !items.emplace(line.substr(0, eq), line.substr(eq + 1)).second) return false;
    }
    static const char* const kKeys[] = {"device", "name", "channel", "offset", "from", "to", "size", "total"};
    for (const char* key : kKeys)
        if (!items.count(key)) return false;
    constexpr std::int64_t kMin32 = INT32_MIN, kMax32 = INT32_MAX;
    std::int64_t channel, offset, from, to, size, total;
    // The ranges are checked in 64 bits here, so the narrowing casts below cannot change a value.
    if (!ReadNumber(items["channel"], 0, 255, channel) || !ReadNumber(items["offset"], kMin32, kMax32, offset) ||
        !ReadNumber(items["from"], kMin32, kMax32, from) || !ReadNumber(items["to"], kMin32, kMax32, to) ||
        !ReadNumber(items["size"], kMin32, kMax32, size) || !ReadNumber(items["total"], -1, INT64_MAX, total))
        return false;
    ResumeNote n;
    n.deviceId = win::Utf8ToWide(items["device"]);
    n.fileName = win::Utf8ToWide(items["name"]);
    n.channel = static_cast<std::int32_t>(channel);
    n.fileOffset = static_cast<std::int32_t>(offset);
    n.downloadStart = static_cast<std::int32_t>(from);
    n.downloadEnd = static_cast<std::int32_t>(to);
    n.fileSize = static_cast<std::int32_t>(size);
    n.total = total;
    note = std::move(n);
    return true;
}

bool ReadResumeNote(const std::wstring& localPath, ResumeNote& note) {
    std::ifstream in(win::MapPath(ResumeNotePath(localPath)), std::ios::binary);
    if (!in) return false;
    std::string text;
    char buf[1024];
    // Reading goes on until the limit is exceeded, at most 5120 bytes, so an oversized file is
    // still seen as oversized by the parser. The last, short read fails the stream, but gcount
    // still counts its bytes.
    while (in && text.size() <= kMaxNoteBytes) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    return ParseResumeNote(text, note);
}

bool WriteResumeNote(const std::wstring& localPath, const ResumeNote& note) {
    const std::string path = win::MapPath(ResumeNotePath(localPath));
    const std::string aside = path + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << FormatResumeNote(note);
        // Flushing brings a write error to light before the old note is replaced.
        if (!out.flush()) return false;
    }
    std::error_code ec;
    // The stream is closed by now, and the rename replaces the old note in one step, so a reader
    // finds either the old text or the new.
    std::filesystem::rename(aside, path, ec);
    if (!ec) return true;
    std::filesystem::remove(aside, ec);
    return false;
}

void RemoveResumeNote(const std::wstring& localPath) {
    std::error_code ec;
    std::filesystem::remove(win::MapPath(ResumeNotePath(localPath)), ec);
}
