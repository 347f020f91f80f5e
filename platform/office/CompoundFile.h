// The compound file (OLE2 structured storage) that holds a .xls workbook's
// "Workbook" stream. Only what workbooks need: the writer puts a few streams
// into the root storage (version 3, 512-byte sectors, small streams in the
// mini stream); the reader finds one stream of the root storage by name and
// reads version 3 and 4 files written by other programs.
//
// Thread-safety: plain functions without shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace office {

struct CompoundStream {
    std::u16string name;  // at most 31 UTF-16 units
    std::vector<std::uint8_t> data;
};

// Builds the compound file image of `streams`. False (with `error`) when a
// name is empty or too long.
bool WriteCompoundFile(const std::vector<CompoundStream>& streams, std::vector<std::uint8_t>& out,
                       std::string* error);

// Reads the stream called `name` (ASCII letters compared without case) from a
// compound file image. False (with `error`) when the image is damaged or has
// no such stream.
bool ReadCompoundStream(const std::uint8_t* data, std::size_t size, std::u16string_view name,
                        std::vector<std::uint8_t>& out, std::string* error);

}  // namespace office
