// Bitmaps and image lists of the grid control: 24- and 32-bit uncompressed
// BMP files read and written, and a strip of equal-sized images cut from a
// bitmap with a mask colour made transparent, ready for cairo.
//
// Implements: BI_RGB files, bottom-up or top-down, rows padded to 4 bytes.
// Lacks: palettes, compression, bit fields.
//
// Threads: any; an image list is used by one thread at a time.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gridctrl {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
};

// A damaged, truncated or unsupported file answers false and leaves `out` empty.
bool ReadBmp(const std::string& bytes, Bitmap& out);
bool ReadBmpFile(const std::string& path, Bitmap& out);
// Writes a 24-bit bottom-up file.
bool WriteBmpFile(const std::string& path, const Bitmap& bitmap);

class ImageList {
public:
    ImageList() = default;
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Images of cx x cy pixels; `initial` and `grow` are capacity hints.
    bool Create(int cx, int cy, int initial, int grow);
    // Cuts the bitmap into images of the list's width, left to right; pixels
    // of `mask` (0xRRGGBB) become transparent. The index of the first image
    // added, or -1 when the bitmap does not fit the list's height.
    int Add(const Bitmap& bitmap, std::uint32_t mask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    int Width() const { return m_cx; }
    int Height() const { return m_cy; }
    // Null for an index out of range; the list keeps the surface.
    cairo_surface_t* Image(int index) const;

private:
    int m_cx = 0, m_cy = 0;
    std::vector<cairo_surface_t*> m_images;
};

}  // namespace gridctrl
