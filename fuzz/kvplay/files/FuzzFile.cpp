#include "FuzzFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kvfuzz {

const std::string& PutInFile(const char* extension, const std::uint8_t* data, std::size_t size) {
    static std::string path;
    if (path.empty()) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base != nullptr ? base : "/tmp") + "/kvfuzz." + std::to_string(getpid()) + "." +
               extension;
        // The .ifv reader reports damage on standard output: keep the fuzzer's
        // own output readable.
        std::freopen("/dev/null", "w", stdout);
        std::atexit([] { std::remove(path.c_str()); });
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace kvfuzz
