#include "win/DebugOutput.h"

#include "win/CodePage.h"

#include <unistd.h>

#include <string>

namespace win {

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // One write() per line: stderr is unbuffered and write is atomic enough
    // for lines of this size, so threads do not interleave inside a line.
    const char* p = line.data();
    size_t left = line.size();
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
