// skinart <folder>: draws the UI layer's stock skin images as PNG files.
// Each control image holds its states side by side, so skins pick one with
// source='x,y,x2,y2' and stretch it with corner='4,4,4,4':
//   button.png    4 x (80x28): normal, hot, pushed, disabled
//   option.png    4 x (16x16): off, off hot, on, on hot  (a round mark)
//   checkbox.png  4 x (16x16): off, off hot, on, on hot  (a square with a tick)
//   close.png     2 x (26x26): normal, hot
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void Rgb(cairo_t* cr, unsigned c, double a = 1.0) {
    cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                          (c & 255) / 255.0, a);
}

void Round(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool Save(cairo_surface_t* s, const std::string& path) {
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
    return ok;
}

bool Button(const std::string& folder) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 28);
    cairo_t* cr = cairo_create(s);
    const unsigned top[4] = {0xFDFDFD, 0xEAF3FC, 0xC9DFF5, 0xF2F2F2};
    const unsigned bottom[4] = {0xE4E7EB, 0xD3E6F8, 0xB4D2F0, 0xECECEC};
    const unsigned border[4] = {0x9AA4AE, 0x3C7FC6, 0x2C6AAE, 0xC8C8C8};
    for (int i = 0; i < 4; ++i) {
        double x = i * 80;
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 28);
        cairo_pattern_add_color_stop_rgb(g, 0, ((top[i] >> 16) & 255) / 255.0,
                                         ((top[i] >> 8) & 255) / 255.0, (top[i] & 255) / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, ((bottom[i] >> 16) & 255) / 255.0,
                                         ((bottom[i] >> 8) & 255) / 255.0,
                                         (bottom[i] & 255) / 255.0);
        Round(cr, x + 0.5, 0.5, 79, 27, 3.5);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        Rgb(cr, border[i]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return Save(s, folder + "/button.png");
}

bool Marks(const std::string& folder, bool round) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 16);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 4; ++i) {
        double x = i * 16;
        bool hot = i % 2 == 1, on = i >= 2;
        if (round) {
            cairo_arc(cr, x + 8, 8, 6.5, 0, 2 * M_PI);
        } else {
            Round(cr, x + 1.5, 1.5, 13, 13, 2);
        }
        Rgb(cr, 0xFFFFFF);
        cairo_fill_preserve(cr);
        Rgb(cr, hot ? 0x3C7FC6 : 0x7A8591);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (!on) continue;
        Rgb(cr, 0x2C6AAE);
        if (round) {
            cairo_arc(cr, x + 8, 8, 3.5, 0, 2 * M_PI);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, x + 4, 8);
            cairo_line_to(cr, x + 7, 11);
            cairo_line_to(cr, x + 12, 5);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    return Save(s, folder + (round ? "/option.png" : "/checkbox.png"));
}

bool Close(const std::string& folder) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 52, 26);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 2; ++i) {
        double x = i * 26;
        if (i == 1) {
            cairo_rectangle(cr, x, 0, 26, 26);
            Rgb(cr, 0xE04343);
            cairo_fill(cr);
        }
        Rgb(cr, i == 1 ? 0xFFFFFF : 0x404850);
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, x + 8, 8);
        cairo_line_to(cr, x + 18, 18);
        cairo_move_to(cr, x + 18, 8);
        cairo_line_to(cr, x + 8, 18);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return Save(s, folder + "/close.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skinart <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    bool ok = Button(folder) && Marks(folder, true) && Marks(folder, false) && Close(folder);
    return ok ? 0 : 1;
}
