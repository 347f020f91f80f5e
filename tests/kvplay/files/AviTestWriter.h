// The AVI writer under the names the readers' tests use; a file that cannot
// be written ends the test with an exception.
#pragma once

#include <stdexcept>

#include "media/files/AviWriter.h"

namespace kvtest {

using media::AviLayout;
using media::AviSpec;
using media::AviVideoFrame;
using media::BuildAvi;

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!media::WriteAviFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

}  // namespace kvtest
