// Cairo and pango render engine, skin image cache and window pictures.
#include "dui/CairoRender.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "dui/UIControl.h"
#include "dui/UIManager.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace dui {

namespace {

// Splits a 0xAARRGGBB colour into cairo's 0..1 channels and makes it the current source:
// 0x80FF0000 becomes red 1.0 at alpha 128/255, about 0.5. Because alpha 0 is read as opaque,
// 0x00FF0000 paints solid red, and a caller that wants nothing painted must skip the call.
void SetColor(cairo_t* cr, DWORD c) {
    double a = ((c >> 24) & 0xFF) / 255.0;
    // DuiLib colours without alpha (0x00RRGGBB) are opaque.
    if ((c >> 24) == 0) a = 1.0;
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                          (c & 0xFF) / 255.0, a);
}

// Right and bottom are exclusive, so {10, 10, 30, 20} is 20 wide and 10 high. An inverted
// rectangle gives a negative size, which callers that divide by it or scale to it test for first.
int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }

// Adds an outline to the current path without painting it; the caller then clips or strokes. Radii
// are cut to half the sides so that opposite corners cannot overlap: with w = 10, an rx of 8
// becomes 5.
void RoundPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new sub-path, cairo_arc would draw a line from whatever point an earlier path
    // ended on.
    cairo_new_sub_path(cr);
    // Draws a quarter of a unit circle under a scale of rx, ry, which makes it an elliptic corner.
    // The scale is undone straight away, so that a later stroke keeps an even pen width; the path
    // points already added are not affected.
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + G_PI / 2);
        cairo_restore(cr);
    };
    // Clockwise from the top right corner; y grows downwards, so -G_PI / 2 points up. cairo_arc
    // joins each corner to the previous one with a straight line, which gives three of the edges,
    // and closing the path adds the left one. Changing the order would cross the edges.
    corner(x + w - rx, y + ry, -G_PI / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, G_PI / 2);
    corner(x + rx, y + ry, G_PI);
    cairo_close_path(cr);
}

// Read position in a PNG held in memory. The string is borrowed and must outlive the cairo call
// that reads from it.
struct PngReader {
    const std::string* bytes;
    size_t pos = 0;
};

// cairo expects exactly `length` bytes or an error. A file that ends early therefore leaves the
// surface in an error state, which LoadSkinImage checks.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Compares colours exactly and only on fully opaque pixels, whose premultiplied channels equal the
// plain ones. The mask's own alpha byte is ignored: with mask 0xFFFF00FF the pixel 0xFFFF00FF is
// zeroed, while 0xFFFE00FF stays.
void ApplyMask(cairo_surface_t* s, DWORD mask) {
    // Pixels are changed behind cairo's back: pending drawing has to be flushed before the access,
    // and the surface marked dirty after it so that cairo drops what it may have cached.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    std::uint32_t rgb = mask & 0xFFFFFF;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) == 0xFF && (row[x] & 0xFFFFFF) == rgb) row[x] = 0;
        }
    }
    cairo_surface_mark_dirty(s);
}

// Guards the map in Cache(), both for lookups and for changes.
std::mutex cacheMutex;
// Allocated once and never deleted, so the map is still there for code that runs during static
// destruction. A null value is an image that failed to load.
std::map<std::pair<std::wstring, DWORD>, cairo_surface_t*>& Cache() {
    static auto* cache = new std::map<std::pair<std::wstring, DWORD>, cairo_surface_t*>;
    return *cache;
}

// Tells when a layout needs a width from pango. DT_SINGLELINE cancels DT_WORDBREAK, but an
// ellipsis needs a width even on a single line.
bool WrapsOrEllipsizes(UINT style) {
    return ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE)) ||
           (style & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS));
}

// Where a line of `textWidth` starts in `rc` for the style's alignment, for
// layouts that have no width of their own; text wider than the rectangle is
// centred (or right-aligned) and clipped on both sides.
double AlignedLeft(const RECT& rc, int textWidth, UINT style) {
    // Such a layout has the rectangle's width and pango aligns the text inside it; an offset here
    // would align it a second time.
    if (WrapsOrEllipsizes(style)) return rc.left;
    // A text 120 wide in a rectangle from 0 to 100 starts at -10, losing 10 on each side.
    if (style & DT_CENTER) return rc.left + ((rc.right - rc.left) - textWidth) / 2.0;
    if (style & DT_RIGHT) return rc.right - textWidth;
    return rc.left;
}

// Builds the layout for both DrawText and CairoMeasureText, so that measured and drawn text use
// the same font setup. The caller owns the result and releases it with g_object_unref. A width of
// 0 or less sets no limit.
PangoLayout* MakeLayout(cairo_t* cr, const TFontInfo& font, const std::wstring& text,
                        UINT style, int width) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    std::string family = font.sFontName.empty() ? "sans" : win::WideToUtf8(font.sFontName);
    pango_font_description_set_family(fd, (family + ",WenQuanYi Micro Hei,sans").c_str());
    // An absolute size is in device units rather than points, so the display's DPI does not change
    // it. A size of 0 or less falls back to 12.
    pango_font_description_set_absolute_size(fd, (font.iSize > 0 ? font.iSize : 12) * PANGO_SCALE);
    if (font.bBold) pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
    if (font.bItalic) pango_font_description_set_style(fd, PANGO_STYLE_ITALIC);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    std::wstring shown = text;
    // pango would start a new line at each newline, even without a wrap width.
    if (style & DT_SINGLELINE) std::replace(shown.begin(), shown.end(), L'\n', L' ');
    std::string utf8 = win::WideToUtf8(shown);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (font.bUnderline) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The list takes over the attribute, and the layout holds its own reference to the list,
        // so only the local list reference is released.
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // A width makes pango break lines unless it ellipsizes: single lines are
    // aligned by the caller instead (AlignedLeft), and never wrap.
    if (width > 0 && WrapsOrEllipsizes(style)) pango_layout_set_width(layout, width * PANGO_SCALE);
    const bool wrap = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE);
    if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // An ellipsis at the end wins when the style also asks for one in the path.
    if (style & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else if (style & DT_PATH_ELLIPSIS) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
    }
    if (!wrap) pango_layout_set_height(layout, 0);  // one line
    pango_layout_set_alignment(layout, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT);
    return layout;
}

// A cairo context for measuring, shared by the thread.
cairo_t* MeasureContext() {
    // One context per thread needs no lock and is freed when the thread ends. One pixel is enough,
    // since measuring draws nothing.
    thread_local struct Holder {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(s);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    } holder;
    return holder.cr;
}

// Draws the `src` part of `img` scaled into `dst`.
void Blit(cairo_t* cr, cairo_surface_t* img, const RECT& src, const RECT& dst, double alpha,
          bool tileX, bool tileY) {
    // Also drops the empty parts of a nine-part image, such as the left column when the left
    // corner is 0, and keeps the divisions below away from zero.
    if (W(src) <= 0 || H(src) <= 0 || W(dst) <= 0 || H(dst) <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, W(dst), H(dst));
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    // A source 10 wide in a destination 50 wide gives a scale of 5; a tiled axis stays at 1 and
    // repeats instead.
    double sx = tileX ? 1.0 : static_cast<double>(W(dst)) / W(src);
    double sy = tileY ? 1.0 : static_cast<double>(H(dst)) / H(src);
    cairo_scale(cr, sx, sy);
    if (tileX || tileY) {
        // Repeating the whole image would bring in pixels outside `src`, so the pattern is made
        // from a sub-surface of just that part. The context keeps the pattern and the pattern
        // keeps the surface, so both local references can go at once.
        cairo_surface_t* part = cairo_surface_create_for_rectangle(img, src.left, src.top,
                                                                    W(src), H(src));
        cairo_pattern_t* p = cairo_pattern_create_for_surface(part);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        cairo_surface_destroy(part);
    } else {
        // The negative offset puts the top left of `src` on the destination's origin. Filter and
        // extend belong to the source pattern this call creates, so they have to be set after it.
        cairo_set_source_surface(cr, img, -src.left, -src.top);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Without padding, smoothing at the image's border would mix in transparent pixels and
        // fade the edges.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

// The saved state pairs with the restore in the destructor, so a borrowed context comes back with
// the clip and colour it had.
CairoRenderEngine::CairoRenderEngine(cairo_t* cr, bool owned) : cr_(cr), owned_(owned) {
    cairo_save(cr_);
}

// Clips still pushed are undone first, since cairo's saved states form a stack and the
// constructor's is the lowest.
CairoRenderEngine::~CairoRenderEngine() {
    while (depth_ > 0) PopClip();
    cairo_restore(cr_);
    if (owned_) cairo_destroy(cr_);
}

// Narrows the current clip, never widens it. roundX and roundY are full corner diameters: 10 gives
// a radius of 5, and 0 a plain rectangle. Each call needs its own PopClip.
void CairoRenderEngine::PushClip(const RECT& rc, int roundX, int roundY) {
    cairo_save(cr_);
    ++depth_;
    RoundPath(cr_, rc.left, rc.top, W(rc), H(rc), roundX / 2.0, roundY / 2.0);
    cairo_clip(cr_);
}

// A pop without a push is ignored; it would otherwise restore the state saved by the constructor.
void CairoRenderEngine::PopClip() {
    if (depth_ == 0) return;
    --depth_;
    cairo_restore(cr_);
}

void CairoRenderEngine::FillRect(const RECT& rc, DWORD color) {
    SetColor(cr_, color);
    cairo_rectangle(cr_, rc.left, rc.top, W(rc), H(rc));
    cairo_fill(cr_);
}

// The gradient runs from c1 at the top or left edge to c2 at the opposite one, so the middle of
// `rc` gets an even mix.
void CairoRenderEngine::FillGradient(const RECT& rc, DWORD c1, DWORD c2, bool vertical) {
    cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                  : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
    auto stop = [&](double at, DWORD c) {
        // Same rule as SetColor: alpha 0 means opaque.
        double a = (c >> 24) ? ((c >> 24) & 0xFF) / 255.0 : 1.0;
        cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xFF) / 255.0,
                                          ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, a);
    };
    stop(0, c1);
    stop(1, c2);
    cairo_set_source(cr_, p);
    cairo_rectangle(cr_, rc.left, rc.top, W(rc), H(rc));
    cairo_fill(cr_);
    cairo_pattern_destroy(p);
}

void CairoRenderEngine::DrawLine(const RECT& line, int size, DWORD color) {
    SetColor(cr_, color);
    cairo_set_line_width(cr_, std::max(size, 1));
    // cairo centres a stroke on its path. A line of width 1 at x = 10 would cover 9.5 to 10.5 and
    // blur over two pixels; shifted by half it fills 10 to 11. Even widths already end on whole
    // pixels.
    double off = (std::max(size, 1) % 2) ? 0.5 : 0;
    cairo_move_to(cr_, line.left + off, line.top + off);
    cairo_line_to(cr_, line.right + off, line.bottom + off);
    cairo_stroke(cr_);
}

void CairoRenderEngine::DrawPixels(const RECT& dest, const std::uint8_t* bgrx, int width, int height, int stride) {
    // The stride must hold a full row of 4-byte pixels, so a width of 100 needs at least 400. A
    // negative stride is refused as well.
    if (!bgrx || width <= 0 || height <= 0 || W(dest) <= 0 || H(dest) <= 0 ||
        stride < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width))
        return;
    // Wraps the caller's buffer without copying; it is only read, which is why the const can be
    // cast away. The fourth byte of each pixel is ignored, so the picture is opaque.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(bgrx),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    cairo_save(cr_);
    cairo_rectangle(cr_, dest.left, dest.top, W(dest), H(dest));
    cairo_clip(cr_);
    cairo_translate(cr_, dest.left, dest.top);
    const bool scaled = W(dest) != width || H(dest) != height;
    if (scaled) cairo_scale(cr_, static_cast<double>(W(dest)) / width, static_cast<double>(H(dest)) / height);
    cairo_set_source_surface(cr_, picture, 0, 0);
    // A picture drawn at its own size is a plain copy.
    cairo_pattern_set_filter(cairo_get_source(cr_), scaled ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    // The restore drops the context's reference to the picture before the surface over the
    // caller's buffer is released.
    cairo_restore(cr_);
    cairo_surface_destroy(picture);
}

void CairoRenderEngine::DrawRect(const RECT& rc, int size, DWORD color) {
    if (size <= 0) return;
    SetColor(cr_, color);
    cairo_set_line_width(cr_, size);
    // Moving the path in by half the line width keeps the border inside `rc`: at size 2 on 0 to
    // 100 the path runs from 1 to 99 and paints 0 to 2 and 98 to 100.
    double h = size / 2.0;
    cairo_rectangle(cr_, rc.left + h, rc.top + h, W(rc) - size, H(rc) - size);
    cairo_stroke(cr_);
}

void CairoRenderEngine::DrawRoundRect(const RECT& rc, int size, int width, int height,
                                      DWORD color) {
    if (size <= 0) return;
    SetColor(cr_, color);
    cairo_set_line_width(cr_, size);
    double h = size / 2.0;
    // `width` and `height` are the corner ellipse's full size, halved here into radii.
    RoundPath(cr_, rc.left + h, rc.top + h, W(rc) - size, H(rc) - size, width / 2.0,
              height / 2.0);
    cairo_stroke(cr_);
}

// Returns false only when the image cannot be loaded. Source and destination are worked out first,
// then drawn through Blit in one piece or in nine, clipped to `paintRect`.
bool CairoRenderEngine::DrawImage(const RECT& controlRect, const RECT& paintRect,
                                  const TDrawImage& image) {
    // At scale 2 the 200% picture, when there is one: its source and corner
    // parts are the same places at twice the pixels.
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr_), &scaleX, &scaleY);
    int k = 1;
    cairo_surface_t* img = nullptr;
    if (scaleX >= 2 && scaleY >= 2) {
        // A skin without this picture costs one file lookup, since LoadSkinImage remembers the
        // failure.
        img = LoadSkinImage(ScaledImageName(image.sImageName), image.dwMask);
        if (img) k = 2;
    }
    if (!img) img = LoadSkinImage(image.sImageName, image.dwMask);
    if (!img) return false;
    RECT dst = controlRect;
    if (image.hasDest) {
        dst = RECT{controlRect.left + image.rcDest.left, controlRect.top + image.rcDest.top,
                   controlRect.left + image.rcDest.right, controlRect.top + image.rcDest.bottom};
        // A destination reaching past the control is cut at the right and bottom. If it starts
        // beyond them it ends up inverted, and Blit skips it.
        dst.right = std::min(dst.right, controlRect.right);
        dst.bottom = std::min(dst.bottom, controlRect.bottom);
    }
    RECT src{0, 0, cairo_image_surface_get_width(img), cairo_image_surface_get_height(img)};
    if (image.hasSource) {
        // Source rectangles are written for the 100% picture: 10 to 30 becomes 20 to 60 when k is
        // 2.
        src = RECT{image.rcSource.left * k, image.rcSource.top * k, image.rcSource.right * k,
                   image.rcSource.bottom * k};
        src.right = std::min<LONG>(src.right, cairo_image_surface_get_width(img));
        src.bottom = std::min<LONG>(src.bottom, cairo_image_surface_get_height(img));
    }
    cairo_save(cr_);
    cairo_rectangle(cr_, paintRect.left, paintRect.top, W(paintRect), H(paintRect));
    cairo_clip(cr_);
    double alpha = image.uFade / 255.0;
    const RECT& c = image.rcCorner;
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        Blit(cr_, img, src, dst, alpha, image.bTiledX, image.bTiledY);
    } else {
        // Nine parts: corners keep their size, edges stretch one way, the middle both.
        LONG sx[4] = {src.left, src.left + c.left * k, src.right - c.right * k, src.right};
        LONG sy[4] = {src.top, src.top + c.top * k, src.bottom - c.bottom * k, src.bottom};
        // Destination corners are not multiplied by k, because the target's device scale already
        // does that: a corner of 4 takes 8 source pixels into 4 units, which are 8 pixels at scale
        // 2.
        LONG dx[4] = {dst.left, dst.left + c.left, dst.right - c.right, dst.right};
        LONG dy[4] = {dst.top, dst.top + c.top, dst.bottom - c.bottom, dst.bottom};
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                if (image.bHole && i == 1 && j == 1) continue;
                Blit(cr_, img, RECT{sx[i], sy[j], sx[i + 1], sy[j + 1]},
                     RECT{dx[i], dy[j], dx[i + 1], dy[j + 1]}, alpha, false, false);
            }
        }
    }
    cairo_restore(cr_);
    return true;
}

void CairoRenderEngine::DrawText(const RECT& rc, const std::wstring& text, DWORD color,
                                 const TFontInfo& font, UINT style) {
    if (text.empty() || W(rc) <= 0) return;
    PangoLayout* layout = MakeLayout(cr_, font, text, style, W(rc));
    int tw, th;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double y = rc.top;
    if (style & DT_VCENTER) {
        // Text taller than the rectangle gets a negative offset and is cut evenly: height 20 with
        // text 30 starts 5 above the top. DT_VCENTER wins over DT_BOTTOM.
        y = rc.top + (H(rc) - th) / 2.0;
    } else if (style & DT_BOTTOM) {
        y = rc.bottom - th;
    }
    cairo_save(cr_);
    if (!(style & DT_NOCLIP)) {
        cairo_rectangle(cr_, rc.left, rc.top, W(rc), H(rc));
        cairo_clip(cr_);
    }
    SetColor(cr_, color);
    // Positions are cut to whole units, so a centred text at 10.5 starts at 10.
    cairo_move_to(cr_, static_cast<int>(AlignedLeft(rc, tw, style)), static_cast<int>(y));
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
}

SIZE CairoMeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                      int maxWidth) {
    // Alignment and ellipsis flags are dropped, so the result is the text's full size rather than
    // a shortened one. maxWidth then matters only for text that wraps.
    UINT measureStyle = style & (DT_SINGLELINE | DT_WORDBREAK);
    // Empty text is measured as a space to get the height of a line; its width is reported as 0.
    PangoLayout* layout = MakeLayout(MeasureContext(), font, text.empty() ? L" " : text,
                                     measureStyle, maxWidth);
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return SIZE{text.empty() ? 0 : w, h};
}

// The cache owns the surface: callers must not destroy it, and it is valid until
// ClearSkinImageCache. The lock is held while loading, so two threads cannot load the same image
// twice.
cairo_surface_t* LoadSkinImage(const std::wstring& name, DWORD mask) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto key = std::make_pair(name, mask);
    auto it = Cache().find(key);
    if (it != Cache().end()) return it->second;
    std::string bytes;
    cairo_surface_t* s = nullptr;
    if (CPaintManagerUI::LoadSkinFile(CDuiString(name.c_str()), &bytes, nullptr)) {
        PngReader reader{&bytes};
        s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
        // cairo reports failure through a surface in an error state, not a null pointer, and that
        // surface has to be destroyed too.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            s = nullptr;
        } else if (mask) {
            ApplyMask(s, mask);
        }
    }
    // Failures are remembered too, so a missing image is looked for once.
    Cache()[key] = s;
    return s;
}

// Leaves `size` untouched when it returns false.
bool SkinImageSize(const std::wstring& name, SIZE* size) {
    cairo_surface_t* s = name.empty() ? nullptr : LoadSkinImage(name, 0);
    if (!s) return false;
    *size = SIZE{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    return true;
}

std::wstring ScaledImageName(const std::wstring& name) {
    size_t slash = name.find_last_of(L"/\\");
    size_t dot = name.rfind(L'.');
    // A dot before the last slash belongs to a folder: "skin.v2/car" becomes "skin.v2/car@2x",
    // with the suffix at the end.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return name + L"@2x";
    }
    return name.substr(0, dot) + L"@2x" + name.substr(dot);
}

// Every surface handed out by LoadSkinImage becomes invalid here. Remembered failures go too, so a
// missing image is looked for again.
void ClearSkinImageCache() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    for (auto& [key, s] : Cache()) {
        if (s) cairo_surface_destroy(s);
    }
    Cache().clear();
}

cairo_region_t* RoundRectRegion(const RECT& rc, SIZE ellipse) {
    cairo_region_t* region = cairo_region_create();
    int w = W(rc), h = H(rc);
    // The ellipse is limited to the rectangle's size, so the radii are at most half its sides.
    double rx = std::min<double>(ellipse.cx, w) / 2.0, ry = std::min<double>(ellipse.cy, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        int inset = 0;
        if (rx > 0 && ry > 0) {
            // Distance of the row's centre from the corner ellipse's centre line.
            double dy = 0;
            if (y + 0.5 < ry) dy = ry - (y + 0.5);
            if (y + 0.5 > h - ry) dy = (y + 0.5) - (h - ry);
            if (dy > 0) {
                // Solves the ellipse equation for the row. With a 10 x 10 ellipse, row 0 has dy =
                // 4.5 and t = 1 - 20.25 / 25 = 0.19, so the inset is 5 - 5 * 0.436 = 2.82, rounded
                // to 3. The lower bound keeps rounding errors out of the square root.
                double t = std::max(0.0, 1.0 - (dy * dy) / (ry * ry));
                inset = static_cast<int>(std::lround(rx - rx * std::sqrt(t)));
            }
        }
        cairo_rectangle_int_t row{rc.left + inset, rc.top + y, w - 2 * inset, 1};
        if (row.width > 0) cairo_region_union_rectangle(region, &row);
    }
    return region;
}

// The caller owns the image, which starts out transparent where no control paints.
cairo_surface_t* PaintToImage(CPaintManagerUI& pm) {
    CControlUI* root = pm.GetRoot();
    RECT client{};
    if (!root || !win::GetClientRect(pm.GetPaintWindow(), &client) || win::IsRectEmpty(&client)) {
        return nullptr;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W(client), H(client));
    cairo_t* cr = cairo_create(s);
    {
        // The inner scope ends the engine, whose destructor still uses the context, before the
        // context is destroyed.
        CairoRenderEngine engine(cr);
        root->DoPaint(&engine, client);
    }
    cairo_destroy(cr);
    return s;
}

// A width or height of 0 or less returns an empty bitmap; an attribute that does not parse returns
// one of full size, all transparent.
ShadowBitmap DrawImageBitmap(int width, int height, const std::wstring& image) {
    ShadowBitmap bitmap;
    if (width <= 0 || height <= 0) return bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<size_t>(width) * height, 0);
    TDrawImage parsed;
    if (!TDrawImage::Parse(image, &parsed)) return bitmap;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    {
        CairoRenderEngine engine(cr);
        const RECT all{0, 0, width, height};
        // The result can be ignored: if the image does not load, the surface stays transparent.
        engine.DrawImage(all, all, parsed);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // Both are premultiplied ARGB in native-endian 32-bit words.
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row, since the surface's stride may differ from the bitmap's tightly packed
    // rows.
    for (int y = 0; y < height; ++y) {
        std::memcpy(bitmap.pixels.data() + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    }
    cairo_surface_destroy(s);
    return bitmap;
}

namespace {
// Atomic, because one thread may install or remove the source while another asks for a picture.
std::atomic<WindowImageSource> imageSource{nullptr};
}  // namespace

void SetWindowImageSource(WindowImageSource source) { imageSource.store(source); }

cairo_surface_t* WindowImage(CPaintManagerUI& pm) {
    // The pointer is read once, so the one tested is the one called even if it is replaced
    // meanwhile. A source that returns null falls through to painting the control tree.
    if (auto source = imageSource.load()) {
        if (cairo_surface_t* s = source(pm.GetPaintWindow())) return s;
    }
    return PaintToImage(pm);
}

// False means either that the window has nothing to show or that the file could not be written.
bool SaveWindowPng(CPaintManagerUI& pm, const std::string& path) {
    cairo_surface_t* s = WindowImage(pm);
    if (!s) return false;
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace dui
