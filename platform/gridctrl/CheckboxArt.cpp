// gridart <file.bmp>: draws the grid control's check-box images as a 24-bit
// bitmap of three 16x16 images side by side on the mask colour magenta:
// 0 empty, 1 an unticked box, 2 a ticked box. The fence grids load it as
// "Skin\checkboxes.bmp" beside the program.
#include <cairo.h>

#include <cstdio>

#include "gridctrl/ImageList.h"

namespace {

constexpr int kSide = 16;
constexpr unsigned kMask = 0xFF00FF;

void Box(cairo_t* cr, double x, bool ticked) {
    // Edges without smoothing, so no pixel mixes with the mask colour.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0x7A / 255.0, 0x85 / 255.0, 0x91 / 255.0);
    cairo_rectangle(cr, x + 1, 1, 14, 14);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x + 2, 2, 12, 12);
    cairo_fill(cr);
    if (!ticked) return;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgb(cr, 0x2C / 255.0, 0x6A / 255.0, 0xAE / 255.0);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x + 4.5, 8);
    cairo_line_to(cr, x + 7, 10.5);
    cairo_line_to(cr, x + 11.5, 5);
    cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gridart <file.bmp>\n");
        return 2;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3 * kSide, kSide);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    Box(cr, kSide, false);
    Box(cr, 2 * kSide, true);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    gridctrl::Bitmap bmp;
    bmp.width = 3 * kSide;
    bmp.height = kSide;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < 3 * kSide; ++x)
            bmp.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    cairo_surface_destroy(s);
    static_assert(kMask == 0xFF00FF);
    if (!gridctrl::WriteBmpFile(argv[1], bmp)) {
        std::fprintf(stderr, "gridart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
