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
// Buttons of the windows: three states side by side (normal, hot, pushed),
// picked with source=; glyphs are 16x16 centred in each state:
//   mainfrm_sys_min/_max/_restore/_close  3 x (28x28) caption buttons
//   mainfrm_page      4 x (24x32): normal, hot, pushed, selected (corner='6,6,6,6')
//   mainfrm_search 3 x (40x24); mainfrm_panel_hide/_show 3 x (10x48);
//   mainfrm_preview_hide/_show 3 x (24x26); preview_btn_<tool> 3 x (24x24);
//   preview_btn_alarmset 3 x (28x24); preview_btn_clear 3 x (20x20);
//   preview_btn_left/_right 3 x (12x40)
//   preview_btn_voip_nor/_hot/_down and _on_ (talking): one 24x24 state each
//   mainfrm_enable_server / mainfrm_desable_server  22x22 server state
//   mainfrm_tabbar_normal / _pushed  110x28 alarm tab headers
//   mainfrm_menu_bk   80x40 popup menu sheet (corner='40,8,8,8')
//   config_tab  4 x (24x32): normal, hot, pushed, selected page tab on a
//               light column (corner='6,4,4,4'; the selected one white with
//               an accent bar on the left)
//   combo       3 x (60x26): normal, dropped, disabled (corner='3,3,22,3')
//   combo_drop  3 x (22x26): the drop button beside an edit
//   login_busy  22x22 busy mark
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


// ---- window and tool buttons ------------------------------------------------------------

// A glyph drawn in a 16x16 box in one colour.
using Glyph = std::function<void(cairo_t*, unsigned)>;

void Stroke(cairo_t* cr, unsigned color, double width) {
    Rgb(cr, color);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Looks of a button image's three states (normal, hot, pushed), side by side.
struct ButtonLook {
    unsigned face[3];     // background of each state
    double faceAlpha[3];  // 0 leaves the state without a background
    unsigned glyph[3];
    double radius;
};

// Dark tool buttons on a light bar: a flat glyph that lights up blue.
const ButtonLook kToolLook = {{0, 0xD6E6F5, 0xB9D3EE}, {0, 1, 1}, {0x3B4A5A, 0x2C6AAE, 0x1F4E79}, 3};
// White glyphs on the dark caption.
const ButtonLook kCaptionLook = {{0xFFFFFF, 0xFFFFFF, 0x000000}, {0, 0.16, 0.22}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 3};
// The caption's close button turns red.
const ButtonLook kCloseLook = {{0xE04343, 0xE04343, 0xB83232}, {0, 1, 1}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 3};
// A blue action button (the tree search).
const ButtonLook kActionLook = {{0x3A78B8, 0x4A8BCF, 0x2C6AAE}, {1, 1, 1}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 3};
// The narrow strips beside the panels.
const ButtonLook kStripLook = {{0xB9C6D4, 0xA3B6CA, 0x8EA5BD}, {1, 1, 1}, {0x1F4E79, 0x1F4E79, 0x12375A}, 2};

// Three states of a w x h button, the glyph centred in each.
void StateButton(cairo_t* cr, int w, int h, const ButtonLook& look, const Glyph& glyph) {
    for (int i = 0; i < 3; ++i) {
        double x = i * w;
        if (look.faceAlpha[i] > 0) {
            if (look.radius > 0) Round(cr, x + 0.5, 0.5, w - 1, h - 1, look.radius);
            else cairo_rectangle(cr, x, 0, w, h);
            Rgb(cr, look.face[i], look.faceAlpha[i]);
            cairo_fill(cr);
        }
        cairo_save(cr);
        cairo_translate(cr, x + (w - 16) / 2.0, (h - 16) / 2.0);
        glyph(cr, look.glyph[i]);
        cairo_restore(cr);
    }
}

void GlyphMinimise(cairo_t* cr, unsigned c) {
    cairo_move_to(cr, 3, 11.5);
    cairo_line_to(cr, 13, 11.5);
    Stroke(cr, c, 1.5);
}

void GlyphMaximise(cairo_t* cr, unsigned c) {
    cairo_rectangle(cr, 3.5, 3.5, 9, 9);
    Stroke(cr, c, 1.3);
    cairo_rectangle(cr, 3.5, 3.5, 9, 2);
    Rgb(cr, c);
    cairo_fill(cr);
}

void GlyphRestore(cairo_t* cr, unsigned c) {
    cairo_rectangle(cr, 3.5, 6.5, 7, 6);
    Stroke(cr, c, 1.3);
    cairo_move_to(cr, 5.5, 4.5);
    cairo_line_to(cr, 5.5, 3.5);
    cairo_line_to(cr, 12.5, 3.5);
    cairo_line_to(cr, 12.5, 9.5);
    cairo_line_to(cr, 11.5, 9.5);
    Stroke(cr, c, 1.3);
}

void GlyphClose(cairo_t* cr, unsigned c) { Cross(cr, 8, 8, c); }

// A chevron pointing in `dir` (0 up, 1 down, 2 left, 3 right).
void GlyphChevron(cairo_t* cr, unsigned c, int dir) {
    const double p[4][6] = {{4, 10, 8, 6, 12, 10}, {4, 6, 8, 10, 12, 6},
                            {10, 4, 6, 8, 10, 12}, {6, 4, 10, 8, 6, 12}};
    cairo_move_to(cr, p[dir][0], p[dir][1]);
    cairo_line_to(cr, p[dir][2], p[dir][3]);
    cairo_line_to(cr, p[dir][4], p[dir][5]);
    Stroke(cr, c, 1.8);
}

void GlyphSearch(cairo_t* cr, unsigned c) {
    cairo_arc(cr, 7, 7, 4.5, 0, 2 * M_PI);
    Stroke(cr, c, 1.6);
    cairo_move_to(cr, 10.5, 10.5);
    cairo_line_to(cr, 14, 14);
    Stroke(cr, c, 2.2);
}

// History: a clock face.
void GlyphHistory(cairo_t* cr, unsigned c) {
    cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
    Stroke(cr, c, 1.4);
    cairo_move_to(cr, 8, 4);
    cairo_line_to(cr, 8, 8);
    cairo_line_to(cr, 11, 10);
    Stroke(cr, c, 1.4);
}

// Linkage: two chain links.
void GlyphLinkage(cairo_t* cr, unsigned c) {
    cairo_save(cr);
    cairo_translate(cr, 8, 8);
    cairo_rotate(cr, -M_PI / 4);
    Round(cr, -7.5, -2.5, 8, 5, 2.5);
    Round(cr, -0.5, -2.5, 8, 5, 2.5);
    cairo_restore(cr);
    Stroke(cr, c, 1.4);
}

// Remote control: a handset with a pad and keys.
void GlyphRemote(cairo_t* cr, unsigned c) {
    Round(cr, 4.5, 1.5, 7, 13, 2);
    Stroke(cr, c, 1.3);
    Rgb(cr, c);
    cairo_arc(cr, 8, 5.5, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) cairo_rectangle(cr, 6 + k * 3, 9 + r * 2.5, 1.5, 1.5);
    cairo_fill(cr);
}

// Playback: a play mark in a circle.
void GlyphPlayback(cairo_t* cr, unsigned c) {
    cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
    Stroke(cr, c, 1.4);
    cairo_move_to(cr, 6.5, 5);
    cairo_line_to(cr, 11, 8);
    cairo_line_to(cr, 6.5, 11);
    cairo_close_path(cr);
    Rgb(cr, c);
    cairo_fill(cr);
}

// Loop view: two arrows chasing round.
void GlyphLoop(cairo_t* cr, unsigned c) {
    cairo_arc(cr, 8, 8, 5.5, M_PI * 1.15, M_PI * 1.95);
    Stroke(cr, c, 1.5);
    cairo_arc(cr, 8, 8, 5.5, M_PI * 0.15, M_PI * 0.95);
    Stroke(cr, c, 1.5);
    Rgb(cr, c);
    cairo_move_to(cr, 11.5, 2.5);
    cairo_line_to(cr, 15, 6.5);
    cairo_line_to(cr, 10, 7);
    cairo_close_path(cr);
    cairo_move_to(cr, 4.5, 13.5);
    cairo_line_to(cr, 1, 9.5);
    cairo_line_to(cr, 6, 9);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Split layout: four panes.
void GlyphSplit(cairo_t* cr, unsigned c) {
    Rgb(cr, c);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) {
            Round(cr, 2 + k * 6.5, 2 + r * 6.5, 5.5, 5.5, 1);
            cairo_fill(cr);
        }
}

// Voice talk: a microphone.
void GlyphMicrophone(cairo_t* cr, unsigned c) {
    Round(cr, 5.5, 1.5, 5, 8, 2.5);
    Rgb(cr, c);
    cairo_fill(cr);
    cairo_arc(cr, 8, 7, 4.5, 0, M_PI);
    cairo_move_to(cr, 8, 11.5);
    cairo_line_to(cr, 8, 14);
    cairo_move_to(cr, 5, 14.5);
    cairo_line_to(cr, 11, 14.5);
    Stroke(cr, c, 1.3);
}

// Snapshot: a still camera.
void GlyphSnapshot(cairo_t* cr, unsigned c) {
    Round(cr, 1.5, 4.5, 13, 9, 1.5);
    Stroke(cr, c, 1.3);
    cairo_rectangle(cr, 5, 2.5, 4, 2);
    Rgb(cr, c);
    cairo_fill(cr);
    cairo_arc(cr, 8, 9, 2.5, 0, 2 * M_PI);
    Stroke(cr, c, 1.3);
}

// Record: a red dot in a ring.
void GlyphRecord(cairo_t* cr, unsigned c) {
    cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
    Stroke(cr, c, 1.4);
    cairo_arc(cr, 8, 8, 3.5, 0, 2 * M_PI);
    Rgb(cr, 0xE03131);
    cairo_fill(cr);
}

// Close all: a pane with a cross.
void GlyphCloseAll(cairo_t* cr, unsigned c) {
    Round(cr, 1.5, 2.5, 13, 11, 1.5);
    Stroke(cr, c, 1.3);
    cairo_move_to(cr, 5.5, 5.5);
    cairo_line_to(cr, 10.5, 10.5);
    cairo_move_to(cr, 10.5, 5.5);
    cairo_line_to(cr, 5.5, 10.5);
    Stroke(cr, c, 1.5);
}

// Full screen: four corner brackets.
void GlyphFullScreen(cairo_t* cr, unsigned c) {
    const double k[4][2] = {{1, 1}, {15, 1}, {1, 15}, {15, 15}};
    for (const auto& p : k) {
        double sx = p[0] < 8 ? 1 : -1, sy = p[1] < 8 ? 1 : -1;
        cairo_move_to(cr, p[0], p[1] + sy * 4.5);
        cairo_line_to(cr, p[0], p[1]);
        cairo_line_to(cr, p[0] + sx * 4.5, p[1]);
    }
    Stroke(cr, c, 1.6);
}

// Settings: a gear.
void GlyphGear(cairo_t* cr, unsigned c) {
    Rgb(cr, c);
    for (int i = 0; i < 8; ++i) {
        cairo_save(cr);
        cairo_translate(cr, 8, 8);
        cairo_rotate(cr, i * M_PI / 4);
        cairo_rectangle(cr, -1.3, -7, 2.6, 3);
        cairo_restore(cr);
    }
    cairo_fill(cr);
    cairo_arc(cr, 8, 8, 4.8, 0, 2 * M_PI);
    cairo_arc_negative(cr, 8, 8, 2, 2 * M_PI, 0);
    cairo_fill(cr);
}

// Clear: a waste bin.
void GlyphClear(cairo_t* cr, unsigned c) {
    cairo_move_to(cr, 2.5, 4.5);
    cairo_line_to(cr, 13.5, 4.5);
    cairo_move_to(cr, 6, 4.5);
    cairo_line_to(cr, 6.5, 2.5);
    cairo_line_to(cr, 9.5, 2.5);
    cairo_line_to(cr, 10, 4.5);
    Stroke(cr, c, 1.3);
    cairo_move_to(cr, 4, 6);
    cairo_line_to(cr, 5, 14);
    cairo_line_to(cr, 11, 14);
    cairo_line_to(cr, 12, 6);
    Stroke(cr, c, 1.3);
    cairo_move_to(cr, 7, 7.5);
    cairo_line_to(cr, 7, 12);
    cairo_move_to(cr, 9, 7.5);
    cairo_line_to(cr, 9, 12);
    Stroke(cr, c, 1);
}

// One state of the voice button (24x24): idle, or talking on a green face.
void VoiceButton(cairo_t* cr, int state, bool talking) {
    if (talking) {
        const unsigned face[3] = {0x2E9E4F, 0x37B35B, 0x23803F};
        Round(cr, 0.5, 0.5, 23, 23, 3);
        Rgb(cr, face[state]);
        cairo_fill(cr);
    } else if (kToolLook.faceAlpha[state] > 0) {
        Round(cr, 0.5, 0.5, 23, 23, 3);
        Rgb(cr, kToolLook.face[state]);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 4, 4);
    GlyphMicrophone(cr, talking ? 0xFFFFFF : kToolLook.glyph[state]);
    cairo_restore(cr);
}

// ---- main window ----------------------------------------------------------------------------

// Page buttons on the caption, 4 x (24x32): normal, hot, pushed, selected
// (corner='6,6,6,6'); the selected page carries a light bar along its foot.
void PageButton(cairo_t* cr) {
    const double alpha[4] = {0, 0.12, 0.2, 1};
    for (int i = 1; i < 4; ++i) {
        double x = i * 24;
        Round(cr, x + 0.5, 0.5, 23, 31, 3);
        if (i == 3) Gradient(cr, 0, 32, 0x4A8BCF, 0x3A78B8);
        else Rgb(cr, 0xFFFFFF, alpha[i]);
        cairo_fill(cr);
        if (i == 3) {
            cairo_rectangle(cr, x + 3, 29, 18, 3);
            Rgb(cr, 0xF5C542);
            cairo_fill(cr);
        }
    }
}

// The server state in the status bar (22x22): a green link while connected.
void ServerState(cairo_t* cr, bool connected) {
    cairo_arc(cr, 11, 11, 9.5, 0, 2 * M_PI);
    if (connected) Gradient(cr, 1, 21, 0x4CC46E, 0x2E9E4F);
    else Gradient(cr, 1, 21, 0xE86A6A, 0xC0392B);
    cairo_fill(cr);
    // A screen on a stand.
    Round(cr, 5.5, 5.5, 11, 7.5, 1);
    Stroke(cr, 0xFFFFFF, 1.4);
    cairo_move_to(cr, 11, 13);
    cairo_line_to(cr, 11, 15.5);
    cairo_move_to(cr, 8, 16);
    cairo_line_to(cr, 14, 16);
    Stroke(cr, 0xFFFFFF, 1.4);
    if (!connected) {
        cairo_move_to(cr, 8.5, 7);
        cairo_line_to(cr, 13.5, 11.5);
        cairo_move_to(cr, 13.5, 7);
        cairo_line_to(cr, 8.5, 11.5);
        Stroke(cr, 0xFFFFFF, 1.4);
    }
}

// Alarm tab headers (110x28; the selected header's indicator bar covers the foot).
void TabBar(cairo_t* cr, bool pushed) {
    cairo_rectangle(cr, 0, 0, 110, 28);
    if (pushed) Rgb(cr, 0xFFFFFF);
    else Gradient(cr, 0, 25, 0xEEF2F6, 0xE1E8F0);
    cairo_fill(cr);
    cairo_rectangle(cr, 109, 4, 1, 17);
    Rgb(cr, 0xC9D3DD);
    cairo_fill(cr);
}

// Page tabs of a light column, 4 x (24x32): normal, hot, pushed, selected.
void ColumnTab(cairo_t* cr) {
    const double alpha[4] = {0, 0.45, 0.75, 1};
    for (int i = 1; i < 4; ++i) {
        const double x = i * 24;
        cairo_rectangle(cr, x, 0, 24, 32);
        Rgb(cr, 0xFFFFFF, alpha[i]);
        cairo_fill(cr);
        if (i == 3) {
            cairo_rectangle(cr, x, 0, 4, 32);
            Rgb(cr, 0x3A78B8);
            cairo_fill(cr);
        }
    }
}

// Popup menus: a white sheet with a grey icon column (corner='40,8,8,8').
void MenuBack(cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 80, 40);
    Rgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    cairo_rectangle(cr, 1, 1, 31, 38);
    Rgb(cr, 0xEEF2F6);
    cairo_fill(cr);
    cairo_rectangle(cr, 0.5, 0.5, 79, 39);
    Stroke(cr, 0xA8B8C8, 1);
}

// ---- login and settings -----------------------------------------------------------------------

// Combo with its arrow, 3 x (60x26): normal, dropped, disabled (corner='3,3,22,3').
void Combo(cairo_t* cr) {
    const unsigned face[3] = {0xFFFFFF, 0xFFFFFF, 0xF2F2F2};
    const unsigned edge[3] = {0xA8B8C8, 0x3C7FC6, 0xC8C8C8};
    const unsigned arrow[3] = {0x56616C, 0x2C6AAE, 0xAEB8C2};
    for (int i = 0; i < 3; ++i) {
        double x = i * 60;
        cairo_rectangle(cr, x + 0.5, 0.5, 59, 25);
        Rgb(cr, face[i]);
        cairo_fill_preserve(cr);
        Stroke(cr, edge[i], 1);
        cairo_rectangle(cr, x + 38, 5, 1, 16);
        Rgb(cr, 0xDDE4EC);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_translate(cr, x + 41, 5);
        GlyphChevron(cr, arrow[i], 1);
        cairo_restore(cr);
    }
}

// The drop button beside an edit, 3 x (22x26): normal, dropped, disabled.
void ComboDrop(cairo_t* cr) {
    const unsigned face[3] = {0xEEF2F6, 0xCFE0F0, 0xF2F2F2};
    const unsigned arrow[3] = {0x56616C, 0x2C6AAE, 0xAEB8C2};
    for (int i = 0; i < 3; ++i) {
        double x = i * 22;
        cairo_rectangle(cr, x, 0.5, 21.5, 25);
        Rgb(cr, face[i]);
        cairo_fill_preserve(cr);
        Stroke(cr, 0xA8B8C8, 1);
        cairo_save(cr);
        cairo_translate(cr, x + 3, 5);
        GlyphChevron(cr, arrow[i], 1);
        cairo_restore(cr);
    }
}

// Busy: eight dots round a circle, fading behind the leader (22x22).
void Busy(cairo_t* cr) {
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4 - M_PI / 2;
        cairo_arc(cr, 11 + 7 * std::cos(a), 11 + 7 * std::sin(a), 1.2 + i * 0.15, 0, 2 * M_PI);
        Rgb(cr, 0x3A78B8, 0.2 + i * 0.1);
        cairo_fill(cr);
    }
}

Painter Tool(int w, int h, const ButtonLook& look, Glyph glyph) {
    return [w, h, &look, glyph](cairo_t* cr) { StateButton(cr, w, h, look, glyph); };
}

Glyph Chevron(int dir) {
    return [dir](cairo_t* cr, unsigned c) { GlyphChevron(cr, c, dir); };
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
        {"mainfrm_tree_voip", 16, 16, [](cairo_t* cr) { GlyphMicrophone(cr, 0x2E9E4F); }},
        {"scroll", 16, 80, [](cairo_t* cr) { Scroll(cr, false); }},
        {"scroll_h", 80, 16, [](cairo_t* cr) { Scroll(cr, true); }},
        {"progress_back", 16, 12, ProgressBack},
        {"progress_fore", 16, 12, ProgressFore},
        {"slider_back", 16, 6, [](cairo_t* cr) { SliderRail(cr, 0xCDD5DD); }},
        {"slider_fore", 16, 6, [](cairo_t* cr) { SliderRail(cr, 0x2C6AAE); }},
        {"slider_thumb", 36, 16, SliderThumb},
        {"UI/MessageDialog/close", 90, 30, DialogClose},
        {"UI/MessageDialog/BK", 111, 120, DialogMark},
        // Main window.
        {"mainfrm_page", 96, 32, PageButton},
        {"mainfrm_sys_min", 84, 28, Tool(28, 28, kCaptionLook, GlyphMinimise)},
        {"mainfrm_sys_max", 84, 28, Tool(28, 28, kCaptionLook, GlyphMaximise)},
        {"mainfrm_sys_restore", 84, 28, Tool(28, 28, kCaptionLook, GlyphRestore)},
        {"mainfrm_sys_close", 84, 28, Tool(28, 28, kCloseLook, GlyphClose)},
        {"mainfrm_search", 120, 24, Tool(40, 24, kActionLook, GlyphSearch)},
        {"mainfrm_panel_hide", 30, 48, Tool(10, 48, kStripLook, Chevron(2))},
        {"mainfrm_panel_show", 30, 48, Tool(10, 48, kStripLook, Chevron(3))},
        {"mainfrm_preview_hide", 72, 26, Tool(24, 26, kToolLook, Chevron(1))},
        {"mainfrm_preview_show", 72, 26, Tool(24, 26, kToolLook, Chevron(0))},
        {"mainfrm_enable_server", 22, 22, [](cairo_t* cr) { ServerState(cr, true); }},
        {"mainfrm_desable_server", 22, 22, [](cairo_t* cr) { ServerState(cr, false); }},
        {"mainfrm_tabbar_normal", 110, 28, [](cairo_t* cr) { TabBar(cr, false); }},
        {"mainfrm_tabbar_pushed", 110, 28, [](cairo_t* cr) { TabBar(cr, true); }},
        {"mainfrm_menu_bk", 80, 40, MenuBack},
        {"config_tab", 96, 32, ColumnTab},
        // Live preview tool bar, alarm tabs and panel arrows.
        {"preview_btn_history", 72, 24, Tool(24, 24, kToolLook, GlyphHistory)},
        {"preview_btn_search", 72, 24, Tool(24, 24, kToolLook, GlyphSearch)},
        {"preview_btn_linkage", 72, 24, Tool(24, 24, kToolLook, GlyphLinkage)},
        {"preview_btn_remote", 72, 24, Tool(24, 24, kToolLook, GlyphRemote)},
        {"preview_btn_playback", 72, 24, Tool(24, 24, kToolLook, GlyphPlayback)},
        {"preview_btn_loopview", 72, 24, Tool(24, 24, kToolLook, GlyphLoop)},
        {"preview_btn_wnd", 72, 24, Tool(24, 24, kToolLook, GlyphSplit)},
        {"preview_btn_snap", 72, 24, Tool(24, 24, kToolLook, GlyphSnapshot)},
        {"preview_btn_record", 72, 24, Tool(24, 24, kToolLook, GlyphRecord)},
        {"preview_btn_closeall", 72, 24, Tool(24, 24, kToolLook, GlyphCloseAll)},
        {"preview_btn_fullscreen", 72, 24, Tool(24, 24, kToolLook, GlyphFullScreen)},
        {"preview_btn_voip_nor", 24, 24, [](cairo_t* cr) { VoiceButton(cr, 0, false); }},
        {"preview_btn_voip_hot", 24, 24, [](cairo_t* cr) { VoiceButton(cr, 1, false); }},
        {"preview_btn_voip_down", 24, 24, [](cairo_t* cr) { VoiceButton(cr, 2, false); }},
        {"preview_btn_voip_on_nor", 24, 24, [](cairo_t* cr) { VoiceButton(cr, 0, true); }},
        {"preview_btn_voip_on_hot", 24, 24, [](cairo_t* cr) { VoiceButton(cr, 1, true); }},
        {"preview_btn_voip_on_down", 24, 24, [](cairo_t* cr) { VoiceButton(cr, 2, true); }},
        {"preview_btn_alarmset", 84, 24, Tool(28, 24, kToolLook, GlyphGear)},
        {"preview_btn_clear", 60, 20, Tool(20, 20, kToolLook, GlyphClear)},
        {"preview_btn_left", 36, 40, Tool(12, 40, kStripLook, Chevron(2))},
        {"preview_btn_right", 36, 40, Tool(12, 40, kStripLook, Chevron(3))},
        // Login and settings.
        {"combo", 180, 26, Combo},
        {"combo_drop", 66, 26, ComboDrop},
        {"login_busy", 22, 22, Busy},
    };
    for (const Image& img : images) {
        if (!Emit(f, img.name, img.w, img.h, img.paint)) return 1;
    }
    return 0;
}
