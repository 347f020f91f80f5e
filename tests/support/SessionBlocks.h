// The named shared blocks of this test's session (its runtime folder) that
// exist in /dev/shm now, by their object names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win/SharedMemory.h"

namespace testsupport {

inline std::vector<std::string> SessionBlocks() {
    const std::string prefix = win::SharedMemoryName(L"").substr(1);
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path().filename());
    return out;
}

}  // namespace testsupport
