// Picture size of an H.264 key frame from its sequence parameter set, as the
// record file descriptions need it (no frame or cropping corrections).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvfiles {

// Reads a sequence parameter set from the byte after its NAL header.
bool ParseSps(const std::uint8_t* data, std::size_t length, int* width, int* height);

// The first start code must begin within the first 64 bytes and lead a NAL
// unit of type 7; its parameter set gives the size.
bool KeyFramePictureSize(const std::uint8_t* data, std::size_t length, int* width, int* height);

}  // namespace kvfiles
