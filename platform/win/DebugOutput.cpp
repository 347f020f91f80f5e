/*
 * Turns program texts into single escaped lines and writes them to stderr. A wide text is
 * converted to UTF-8 and then takes the narrow path, which asks the switch, builds the line and
 * writes it. The switch is one atomic function pointer, so it can be set while other threads are
 * tracing.
 */
#include "win/DebugOutput.h"

#include "win/CodePage.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace win {

namespace {
std::atomic<bool (*)()> g_debugSwitch{nullptr};
}  // namespace

void SetDebugOutputSwitch(bool (*isOn)()) { g_debugSwitch.store(isOn); }

std::string DebugLine(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::string line;
    line.reserve(text.size() + 1);
    char escape[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            line += escape;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
            std::snprintf(escape, sizeof escape, "\\u%04x", next);
            line += escape;
            ++i;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    line.push_back('\n');
    return line;
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    if (bool (*isOn)() = g_debugSwitch.load(); isOn && !isOn()) return;
    const std::string line = DebugLine(text);
    // One write() per line: stderr is unbuffered and write is atomic enough
    // for lines of this size, so threads do not interleave inside a line.
    const char* p = line.data();
    size_t left = line.size();
    // write may take only part of the line, so the loop goes on from the first byte not yet
    // written.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void OutputDebugStringW(LPCWSTR text) {
    if (!text) return;
    OutputDebugStringA(WideToUtf8(text).c_str());
}

}  // namespace win
