// Snapshot writers: 24-bit BMP and JPEG from a planar 4:2:0 picture (planes
// Y, V, U as the port holds them), and the text band added under a picture.
// Thread-safety: independent calls; the caller holds the port's picture lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvplay {

// Creates every missing level of a Windows folder path; false when one
// cannot be created (also for an empty folder).
bool CreateSnapshotFolder(const std::wstring& folder);
// `path` is a Windows path; the file is replaced.
bool WriteBmpFromYuv(const std::wstring& path, const std::uint8_t* picture, int width, int height);
bool WriteJpegFromYuv(const std::wstring& path, int quality, const std::uint8_t* picture, int width,
                      int height);
// Adds the text (UTF-8), word-wrapped to the picture's width in a white
// 16-pixel font on black, under the picture; false for a missing argument or
// an empty picture.
bool AppendTextBand(const std::uint8_t* picture, int width, int height, const std::string& textUtf8,
                    std::vector<std::uint8_t>& result, int& resultWidth, int& resultHeight);

}  // namespace kvplay
