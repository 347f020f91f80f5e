// JPEG files from planar 4:2:0 pictures through libjpeg's raw-data input:
// no colour conversion, the planes go to the encoder as they are.
// Thread-safety: every call is independent.
#pragma once

#include <cstdint>
#include <string>

namespace media {

// Planes of a 4:2:0 picture: luma `width` samples a row, chroma width / 2 a
// row; a stride of 0 means the rows are tightly packed.
struct Yuv420 {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* cb = nullptr;
    const std::uint8_t* cr = nullptr;
    int width = 0;
    int height = 0;
    int lumaStride = 0;
    int chromaStride = 0;

    int LumaStride() const { return lumaStride ? lumaStride : width; }
    int ChromaStride() const { return chromaStride ? chromaStride : width / 2; }
};

// Writes `picture` as a baseline JPEG of `quality` (0..100) to `path`
// (file-system path), replacing an old file. False when the file cannot be
// written or the picture is empty; never leaves libjpeg in an error state.
bool WriteJpeg420(const std::string& path, int quality, const Yuv420& picture);
// The same JPEG in memory; false for an empty picture.
bool EncodeJpeg420(int quality, const Yuv420& picture, std::string& out);

}  // namespace media
