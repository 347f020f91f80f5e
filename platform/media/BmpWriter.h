// 24-bit BMP files from planar 4:2:0 pictures (BT.601 studio range to RGB).
// Thread-safety: every call is independent.
#pragma once

#include <string>

#include "media/JpegWriter.h"

namespace media {

// Writes `picture` bottom-up as a 24-bit BMP to `path` (file-system path),
// replacing an old file. False for an empty picture or a file that cannot be
// written.
bool WriteBmp420(const std::string& path, const Yuv420& picture);

}  // namespace media
