// The readers take paths: each input is written to one file of this process,
// named with the extension that picks the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvfuzz {

// Writes `data` to this process's file with `extension`; its path.
const std::string& PutInFile(const char* extension, const std::uint8_t* data, std::size_t size);

}  // namespace kvfuzz
