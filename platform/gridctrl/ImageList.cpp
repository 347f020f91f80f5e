/*
 * Turns uncompressed BMP bytes into a flat array of pixels, writes such an array back as a 24-bit
 * file, and cuts one into equal tiles held as cairo surfaces. Reading a file loads it whole and
 * hands it to the in-memory parser, which checks the header before it touches a pixel. The tile
 * list needs Create to set the tile size before Add accepts a bitmap; tiles are then reached by
 * index and destroyed with the list.
 */
#include "gridctrl/ImageList.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace gridctrl {
namespace {

constexpr int kMaxSide = 8192;

// Bytes go through unsigned char because a plain char may be signed, and 0xFF would then spread
// its sign bits over the whole result. The caller must make sure that at + 3 lies inside the
// string.
std::uint32_t Get32(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
unsigned Get16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}
void Put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& b, unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

bool ReadBmp(const std::string& b, Bitmap& out) {
    out = Bitmap{};
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed-offset reads
    // below stay inside the string.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t offset = Get32(b, 10), header = Get32(b, 14);
    if (header < 40 || Get16(b, 26) != 1 || Get32(b, 30) != 0) return false;  // one plane, BI_RGB
    const auto width = static_cast<std::int32_t>(Get32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(Get32(b, 22));
    const unsigned bits = Get16(b, 28);
    if (bits != 24 && bits != 32) return false;
    // The range is checked before the sign is removed: negating the smallest 32-bit value would
    // overflow. The limit also keeps the size products below small.
    if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide) return false;
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const size_t bytesPerPixel = bits / 8;
    // Rounds the row up to a multiple of 4. A 24-bit row of 5 pixels has 15 bytes; 15 + 3 = 18,
    // and clearing the low two bits gives 16.
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
    // The offset is compared with the size first so that the subtraction cannot wrap. Dividing by
    // the stride asks for whole padded rows, the last one included.
    if (offset < 54 || offset > b.size() || (b.size() - offset) / stride < static_cast<size_t>(height)) return false;
    Bitmap bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Output rows run top to bottom. In a bottom-up file of height 3, output row 0 is
        // therefore read from stored row 2.
        const size_t row = offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t p = row + static_cast<size_t>(x) * bytesPerPixel;
            // The file stores blue first. In 32-bit files the fourth byte is stepped over, so no
            // alpha reaches the result.
            const auto blue = static_cast<unsigned char>(b[p]), green = static_cast<unsigned char>(b[p + 1]),
                       red = static_cast<unsigned char>(b[p + 2]);
            bmp.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
        }
    }
    out = std::move(bmp);
    return true;
}

bool ReadBmpFile(const std::string& path, Bitmap& out) {
    out = Bitmap{};
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ReadBmp(bytes, out);
}

// The whole file is built in memory before the path is opened, so a bitmap whose pixel count does
// not match its size leaves an existing file untouched.
bool WriteBmpFile(const std::string& path, const Bitmap& bmp) {
    if (bmp.width <= 0 || bmp.height <= 0 || bmp.pixels.size() != static_cast<size_t>(bmp.width) * bmp.height)
        return false;
    const size_t stride = (static_cast<size_t>(bmp.width) * 3 + 3) & ~size_t{3};
    const size_t data = stride * static_cast<size_t>(bmp.height);
    std::string b = "BM";
    // Total file size. A 5 x 2 bitmap has a stride of 16 and 32 data bytes, which gives 86.
    Put32(b, static_cast<std::uint32_t>(54 + data));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(bmp.width));
    Put32(b, static_cast<std::uint32_t>(bmp.height));
    Put16(b, 1);
    Put16(b, 24);
    // The last six header fields: the second is the size of the pixel data, and the others,
    // compression among them, are zero.
    for (int i = 0; i < 6; ++i) Put32(b, i == 1 ? static_cast<std::uint32_t>(data) : 0);
    for (int y = bmp.height - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int x = 0; x < bmp.width; ++x) {
            const std::uint32_t c = bmp.pixels[static_cast<size_t>(y) * bmp.width + x];
            b.push_back(static_cast<char>(c & 0xFF));
            b.push_back(static_cast<char>((c >> 8) & 0xFF));
            b.push_back(static_cast<char>((c >> 16) & 0xFF));
        }
        b.append(stride - (b.size() - start), '\0');
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Flushing here makes a failure to write buffered bytes show in the result instead of passing
    // unnoticed in the destructor.
    return f.write(b.data(), static_cast<std::streamsize>(b.size())) && f.flush();
}

// The list holds the reference it got on creating each surface, so a pointer from Image must not
// be used after this unless the caller took its own reference.
ImageList::~ImageList() {
    for (cairo_surface_t* s : m_images) cairo_surface_destroy(s);
}

bool ImageList::Create(int cx, int cy, int initial, int grow) {
    // Refused once images exist, so that all tiles in a list share one size.
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide || !m_images.empty()) return false;
    m_cx = cx;
    m_cy = cy;
    m_images.reserve(static_cast<size_t>(initial > 0 ? initial : 0) + static_cast<size_t>(grow > 0 ? grow : 0));
    return true;
}

int ImageList::Add(const Bitmap& bmp, std::uint32_t mask) {
    if (m_cx <= 0 || bmp.height != m_cy || bmp.width < m_cx) return -1;
    const int first = GetImageCount();
    // A remainder narrower than one tile is ignored: a bitmap 50 wide with tiles of 16 gives three
    // images and drops the last 2 columns.
    for (int left = 0; left + m_cx <= bmp.width; left += m_cx) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_cx, m_cy);
        // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards,
        // or it may go on using stale contents.
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < m_cy; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < m_cx; ++x) {
                const std::uint32_t c = bmp.pixels[static_cast<size_t>(y) * bmp.width + left + x] & 0xFFFFFF;
                // ARGB32 holds premultiplied native-endian words, so an opaque pixel keeps its
                // colour as it is and a transparent one must be entirely zero. The top byte of the
                // mask plays no part in the comparison.
                row[x] = c == (mask & 0xFFFFFF) ? 0 : 0xFF000000u | c;
            }
        }
        cairo_surface_mark_dirty(s);
        m_images.push_back(s);
    }
    return first;
}

cairo_surface_t* ImageList::Image(int index) const {
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<size_t>(index)] : nullptr;
}

}  // namespace gridctrl
