// skinart <folder>: draws the UI layer's stock skin images as PNG files.
// Each control image holds its states side by side, so skins pick one with
// source='x,y,x2,y2' and stretch it with corner='4,4,4,4':
//   button.png    4 x (80x28): normal, hot, pushed, disabled
//   option.png    4 x (16x16): off, off hot, on, on hot  (a round mark)
//   checkbox.png  4 x (16x16): off, off hot, on, on hot  (a square with a tick)
//   close.png     2 x (26x26): normal, hot
// Device tree (16x16 icons, drawn in row markup as "{i name 1 0}"):
//   tree_expand.png  2 x (16x16): collapsed, expanded  ("<i tree_expand.png 2 k>")
//   tree_top.png     8x24 background of top-level rows (corner='2,1,2,1')
//   mainfrm_treechecked_normal.png / _hot.png  check box unchecked / checked
//   Norvane_Tree.png (the fleet), mainfrm_area.png (a group)
//   mainfrm_car_Up.png / _Down.png / _Alarm.png  vehicle online / offline / alarm
//   mainfrm_channel_Close.png / _Open.png / _Record.png  channel idle / playing / recording
//   mainfrm_tree_voip.png  voice talk running
// Scroll bars, parts of 16x16 (the tree's scroll bar skin picks them):
//   scroll.png    16x80, top to bottom: up arrow, up pushed, down arrow,
//                 down pushed, thumb (corner='2,2,2,2')
//   scroll_h.png  80x16, left to right: left arrow, left pushed, right
//                 arrow, right pushed, thumb
// Message box (UI/MessageDialog/):
//   close.png  3 x (30x30): normal, hot, pushed (a white cross on the caption)
//   BK.png     111x120: the information mark left of the text (corner='111,0,0,0')
// Progress and slider:
//   progress_back.png 16x12 and progress_fore.png 16x12 (corner='3,3,3,3')
//   slider_back.png 16x6 (corner='3,2,3,2'), slider_fore.png 16x6 (the part
//   left of the thumb), slider_thumb.png 3 x (12x16): normal, hot, pushed
//
// 200%: every image is also written at twice the size as "<name>@2x.png"
// (same layout, every coordinate doubled). The render engine draws it in
// place of "<name>.png" where the window is shown at scale 2.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Painter = std::function<void(cairo_t*)>;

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

void Gradient(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(g, 0, ((top >> 16) & 255) / 255.0, ((top >> 8) & 255) / 255.0,
                                     (top & 255) / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, ((bottom >> 16) & 255) / 255.0,
                                     ((bottom >> 8) & 255) / 255.0, (bottom & 255) / 255.0);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

// Writes `name`.png at w x h and `name`@2x.png at twice that; the painter
// draws in the 100% coordinates either time.
bool Emit(const std::string& folder, const std::string& name, int w, int h,
          const Painter& paint) {
    for (int scale = 1; scale <= 2; ++scale) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        paint(cr);
        cairo_destroy(cr);
        std::string path = folder + "/" + name + (scale == 2 ? "@2x.png" : ".png");
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        if (!ok) {
            std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

// ---- controls ------------------------------------------------------------------

void Button(cairo_t* cr) {
    const unsigned top[4] = {0xFDFDFD, 0xEAF3FC, 0xC9DFF5, 0xF2F2F2};
    const unsigned bottom[4] = {0xE4E7EB, 0xD3E6F8, 0xB4D2F0, 0xECECEC};
    const unsigned border[4] = {0x9AA4AE, 0x3C7FC6, 0x2C6AAE, 0xC8C8C8};
    for (int i = 0; i < 4; ++i) {
        double x = i * 80;
        Round(cr, x + 0.5, 0.5, 79, 27, 3.5);
        Gradient(cr, 0, 28, top[i], bottom[i]);
        cairo_fill_preserve(cr);
        Rgb(cr, border[i]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

void Tick(cairo_t* cr, double x, double y, unsigned color, double width) {
    Rgb(cr, color);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, x + 4, y + 8);
    cairo_line_to(cr, x + 7, y + 11);
    cairo_line_to(cr, x + 12, y + 5);
    cairo_stroke(cr);
}

// A check box square at (x, 0): off white with a grey edge, on blue with a tick.
void CheckSquare(cairo_t* cr, double x, bool on, bool hot) {
    Round(cr, x + 1.5, 1.5, 13, 13, 2);
    Rgb(cr, on ? 0x2C6AAE : 0xFFFFFF);
    cairo_fill_preserve(cr);
    Rgb(cr, on ? 0x245A94 : hot ? 0x3C7FC6 : 0x7A8591);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (on) Tick(cr, x, 0, 0xFFFFFF, 2);
}

void Marks(cairo_t* cr, bool round) {
    for (int i = 0; i < 4; ++i) {
        double x = i * 16;
        bool hot = i % 2 == 1, on = i >= 2;
        if (!round) {
            // The control's check box keeps its white face with a blue tick.
            Round(cr, x + 1.5, 1.5, 13, 13, 2);
            Rgb(cr, 0xFFFFFF);
            cairo_fill_preserve(cr);
            Rgb(cr, hot ? 0x3C7FC6 : 0x7A8591);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (on) Tick(cr, x, 0, 0x2C6AAE, 2);
            continue;
        }
        cairo_arc(cr, x + 8, 8, 6.5, 0, 2 * M_PI);
        Rgb(cr, 0xFFFFFF);
        cairo_fill_preserve(cr);
        Rgb(cr, hot ? 0x3C7FC6 : 0x7A8591);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (!on) continue;
        Rgb(cr, 0x2C6AAE);
        cairo_arc(cr, x + 8, 8, 3.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// A close cross of 10x10 centred at (cx, cy).
void Cross(cairo_t* cr, double cx, double cy, unsigned color) {
    Rgb(cr, color);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, cx - 5, cy - 5);
    cairo_line_to(cr, cx + 5, cy + 5);
    cairo_move_to(cr, cx + 5, cy - 5);
    cairo_line_to(cr, cx - 5, cy + 5);
    cairo_stroke(cr);
}

void Close(cairo_t* cr) {
    for (int i = 0; i < 2; ++i) {
        double x = i * 26;
        if (i == 1) {
            cairo_rectangle(cr, x, 0, 26, 26);
            Rgb(cr, 0xE04343);
            cairo_fill(cr);
        }
        Cross(cr, x + 13, 13, i == 1 ? 0xFFFFFF : 0x404850);
    }
}

// ---- device tree ------------------------------------------------------------------

// A small triangle: pointing right (collapsed) or down (expanded).
void Expander(cairo_t* cr) {
    Rgb(cr, 0x56616C);
    cairo_move_to(cr, 6, 4);
    cairo_line_to(cr, 11, 8);
    cairo_line_to(cr, 6, 12);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, 16 + 4, 6);
    cairo_line_to(cr, 16 + 12, 6);
    cairo_line_to(cr, 16 + 8, 11);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void TreeTop(cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 8, 24);
    Gradient(cr, 0, 24, 0xF3F6FA, 0xE1E8F0);
    cairo_fill(cr);
    Rgb(cr, 0xC9D3DD);
    cairo_rectangle(cr, 0, 23, 8, 1);
    cairo_fill(cr);
}

// The fleet: a blue disc with a white road and two stops.
void Fleet(cairo_t* cr) {
    cairo_arc(cr, 8, 8, 7, 0, 2 * M_PI);
    Rgb(cr, 0x2C6AAE);
    cairo_fill(cr);
    Rgb(cr, 0xFFFFFF);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 4, 11);
    cairo_curve_to(cr, 6, 4, 10, 12, 12, 5);
    cairo_stroke(cr);
    cairo_arc(cr, 4, 11, 1.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 12, 5, 1.5, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A group: an amber folder.
void Folder(cairo_t* cr) {
    Round(cr, 1.5, 3.5, 6, 4, 1);
    Rgb(cr, 0xD9A21E);
    cairo_fill(cr);
    Round(cr, 1.5, 5.5, 13, 8, 1);
    Gradient(cr, 5, 14, 0xF7CD5B, 0xE9AE2A);
    cairo_fill_preserve(cr);
    Rgb(cr, 0xB8871A);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A vehicle: a bus from the side in `body` colour.
void Bus(cairo_t* cr, unsigned body, unsigned edge) {
    Round(cr, 1.5, 3.5, 13, 8.5, 1.5);
    Rgb(cr, body);
    cairo_fill_preserve(cr);
    Rgb(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Rgb(cr, 0xFFFFFF, 0.9);
    for (int i = 0; i < 3; ++i) {
        cairo_rectangle(cr, 3 + i * 3.5, 5, 2.5, 2.5);
    }
    cairo_rectangle(cr, 12.5, 5, 1.5, 4);
    cairo_fill(cr);
    Rgb(cr, 0x30363C);
    cairo_arc(cr, 4.5, 12.5, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 11.5, 12.5, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A channel: a camera body and lens; `dot` adds a recording mark.
void Camera(cairo_t* cr, unsigned body, bool dot) {
    Round(cr, 1.5, 4.5, 9, 7, 1.5);
    Rgb(cr, body);
    cairo_fill(cr);
    cairo_move_to(cr, 10.5, 8);
    cairo_line_to(cr, 14.5, 5);
    cairo_line_to(cr, 14.5, 11);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 6, 8, 1.8, 0, 2 * M_PI);
    Rgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    if (dot) {
        cairo_arc(cr, 12.5, 12.5, 3, 0, 2 * M_PI);
        Rgb(cr, 0xFFFFFF);
        cairo_fill(cr);
        cairo_arc(cr, 12.5, 12.5, 2.2, 0, 2 * M_PI);
        Rgb(cr, 0xE03131);
        cairo_fill(cr);
    }
}

// Voice talk: a green microphone.
void Microphone(cairo_t* cr) {
    Round(cr, 5.5, 1.5, 5, 8, 2.5);
    Rgb(cr, 0x2E9E4F);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.3);
    cairo_arc(cr, 8, 7, 4.5, 0, M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 11.5);
    cairo_line_to(cr, 8, 14);
    cairo_move_to(cr, 5, 14.5);
    cairo_line_to(cr, 11, 14.5);
    cairo_stroke(cr);
}

// ---- scroll bars ---------------------------------------------------------------------

// One 16x16 arrow button at (x, y) pointing in `dir` (0 up, 1 down, 2 left, 3 right).
void ArrowButton(cairo_t* cr, double x, double y, int dir, bool pushed) {
    Round(cr, x + 1.5, y + 1.5, 13, 13, 2);
    Rgb(cr, pushed ? 0xB9C4CF : 0xE4E9EE);
    cairo_fill(cr);
    Rgb(cr, pushed ? 0x2C3E50 : 0x56616C);
    double cx = x + 8, cy = y + 8;
    switch (dir) {
        case 0: cairo_move_to(cr, cx - 4, cy + 2); cairo_line_to(cr, cx + 4, cy + 2); cairo_line_to(cr, cx, cy - 3); break;
        case 1: cairo_move_to(cr, cx - 4, cy - 2); cairo_line_to(cr, cx + 4, cy - 2); cairo_line_to(cr, cx, cy + 3); break;
        case 2: cairo_move_to(cr, cx + 2, cy - 4); cairo_line_to(cr, cx + 2, cy + 4); cairo_line_to(cr, cx - 3, cy); break;
        default: cairo_move_to(cr, cx - 2, cy - 4); cairo_line_to(cr, cx - 2, cy + 4); cairo_line_to(cr, cx + 3, cy); break;
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Thumb(cairo_t* cr, double x, double y, bool horizontal) {
    if (horizontal) Round(cr, x + 0.5, y + 3.5, 15, 9, 2);
    else Round(cr, x + 3.5, y + 0.5, 9, 15, 2);
    Rgb(cr, 0xAEB8C2);
    cairo_fill(cr);
}

void Scroll(cairo_t* cr, bool horizontal) {
    const int dirs[4] = {horizontal ? 2 : 0, horizontal ? 2 : 0, horizontal ? 3 : 1,
                         horizontal ? 3 : 1};
    for (int i = 0; i < 4; ++i) {
        double x = horizontal ? i * 16 : 0, y = horizontal ? 0 : i * 16;
        ArrowButton(cr, x, y, dirs[i], i % 2 == 1);
    }
    Thumb(cr, horizontal ? 64 : 0, horizontal ? 0 : 64, horizontal);
}

// ---- progress and slider --------------------------------------------------------------

void ProgressBack(cairo_t* cr) {
    Round(cr, 0.5, 0.5, 15, 11, 3);
    Rgb(cr, 0xE4E9EE);
    cairo_fill_preserve(cr);
    Rgb(cr, 0xB8C2CC);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void ProgressFore(cairo_t* cr) {
    Round(cr, 0.5, 0.5, 15, 11, 3);
    Gradient(cr, 0, 12, 0x5B9BDB, 0x2C6AAE);
    cairo_fill(cr);
}

void SliderRail(cairo_t* cr, unsigned color) {
    Round(cr, 0, 1, 16, 4, 2);
    Rgb(cr, color);
    cairo_fill(cr);
}

void SliderThumb(cairo_t* cr) {
    const unsigned face[3] = {0xFFFFFF, 0xEAF3FC, 0xC9DFF5};
    const unsigned edge[3] = {0x7A8591, 0x3C7FC6, 0x2C6AAE};
    for (int i = 0; i < 3; ++i) {
        Round(cr, i * 12 + 1.5, 1.5, 9, 13, 3);
        Rgb(cr, face[i]);
        cairo_fill_preserve(cr);
        Rgb(cr, edge[i]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

// ---- message box ---------------------------------------------------------------------

void DialogClose(cairo_t* cr) {
    const double shade[3] = {0, 0.18, 0.32};
    for (int i = 0; i < 3; ++i) {
        double x = i * 30;
        if (i > 0) {
            cairo_rectangle(cr, x, 0, 30, 30);
            Rgb(cr, i == 1 ? 0xFFFFFF : 0x000000, shade[i]);
            cairo_fill(cr);
        }
        Cross(cr, x + 15, 15, 0xFFFFFF);
    }
}

void DialogMark(cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 111, 120);
    Rgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    cairo_arc(cr, 56, 48, 24, 0, 2 * M_PI);
    Gradient(cr, 24, 72, 0x5B9BDB, 0x2C6AAE);
    cairo_fill(cr);
    Rgb(cr, 0xFFFFFF);
    cairo_arc(cr, 56, 36, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
    Round(cr, 52.5, 43, 7, 20, 2);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skinart <folder>\n");
        return 2;
    }
    const std::string f = argv[1];
    struct Image {
        const char* name;
        int w, h;
        Painter paint;
    };
    const Image images[] = {
        {"button", 320, 28, Button},
        {"option", 64, 16, [](cairo_t* cr) { Marks(cr, true); }},
        {"checkbox", 64, 16, [](cairo_t* cr) { Marks(cr, false); }},
        {"close", 52, 26, Close},
        {"tree_expand", 32, 16, Expander},
        {"tree_top", 8, 24, TreeTop},
        {"mainfrm_treechecked_normal", 16, 16, [](cairo_t* cr) { CheckSquare(cr, 0, false, false); }},
        {"mainfrm_treechecked_hot", 16, 16, [](cairo_t* cr) { CheckSquare(cr, 0, true, false); }},
        {"Norvane_Tree", 16, 16, Fleet},
        {"mainfrm_area", 16, 16, Folder},
        {"mainfrm_car_Up", 16, 16, [](cairo_t* cr) { Bus(cr, 0x2E9E4F, 0x1E7038); }},
        {"mainfrm_car_Down", 16, 16, [](cairo_t* cr) { Bus(cr, 0xA3ABB3, 0x7A8591); }},
        {"mainfrm_car_Alarm", 16, 16, [](cairo_t* cr) { Bus(cr, 0xE03131, 0xA61E1E); }},
        {"mainfrm_channel_Close", 16, 16, [](cairo_t* cr) { Camera(cr, 0x7A8591, false); }},
        {"mainfrm_channel_Open", 16, 16, [](cairo_t* cr) { Camera(cr, 0x2E9E4F, false); }},
        {"mainfrm_channel_Record", 16, 16, [](cairo_t* cr) { Camera(cr, 0x2E9E4F, true); }},
        {"mainfrm_tree_voip", 16, 16, Microphone},
        {"scroll", 16, 80, [](cairo_t* cr) { Scroll(cr, false); }},
        {"scroll_h", 80, 16, [](cairo_t* cr) { Scroll(cr, true); }},
        {"progress_back", 16, 12, ProgressBack},
        {"progress_fore", 16, 12, ProgressFore},
        {"slider_back", 16, 6, [](cairo_t* cr) { SliderRail(cr, 0xCDD5DD); }},
        {"slider_fore", 16, 6, [](cairo_t* cr) { SliderRail(cr, 0x2C6AAE); }},
        {"slider_thumb", 36, 16, SliderThumb},
        {"UI/MessageDialog/close", 90, 30, DialogClose},
        {"UI/MessageDialog/BK", 111, 120, DialogMark},
    };
    for (const Image& img : images) {
        if (!Emit(f, img.name, img.w, img.h, img.paint)) return 1;
    }
    return 0;
}
