// The render engine on cairo and pango, shared by every back end that draws:
// the GTK back end paints windows with it, and screenshots of headless
// windows are drawn with it into an image.
//
// Implements: fills, gradients, lines, borders, round rectangles, rounded
// clips, skin images (PNG; source, dest, corner, mask, fade, hole, tiling),
// text with alignment, word wrap, ellipsis and CJK (fontconfig picks a font
// that has the characters), 200% pictures of images on targets at scale 2
// (see ScaledImageName), BGRX pictures scaled into a rectangle. Lacks: images other than PNG (the text markup is
// laid out by the controls and drawn through this interface).
//
// Threads: an engine belongs to the thread that paints with it; the image
// cache may be used from any thread.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "dui/ShadowBitmap.h"
#include "dui/UIRender.h"

namespace dui {

class CairoRenderEngine final : public IRenderEngine {
public:
    // Draws on `cr`, whose origin is the window's client origin; with
    // `owned` the engine destroys it at the end.
    explicit CairoRenderEngine(cairo_t* cr, bool owned = false);
    ~CairoRenderEngine() override;
    void PushClip(const RECT& rc, int roundX = 0, int roundY = 0) override;
    void PopClip() override;
    void FillRect(const RECT& rc, DWORD color) override;
    void FillGradient(const RECT& rc, DWORD color1, DWORD color2, bool vertical) override;
    void DrawLine(const RECT& line, int size, DWORD color) override;
    void DrawRect(const RECT& rc, int size, DWORD color) override;
    void DrawRoundRect(const RECT& rc, int size, int width, int height, DWORD color) override;
    bool DrawImage(const RECT& controlRect, const RECT& paintRect,
                   const TDrawImage& image) override;
    void DrawText(const RECT& rc, const std::wstring& text, DWORD color, const TFontInfo& font,
                  UINT style) override;
    void DrawPixels(const RECT& dest, const std::uint8_t* bgrx, int width, int height, int stride) override;
    // The context itself, for windows that draw shapes the interface lacks
    // (arcs, polylines): the chart control.
    cairo_t* Context() const { return cr_; }

private:
    cairo_t* cr_;
    bool owned_;
    int depth_ = 0;
};

// Text size with pango (the GTK back end's metrics).
SIZE CairoMeasureText(const TFontInfo& font, const std::wstring& text, UINT style, int maxWidth);

// A skin image as a cairo surface with `mask` (0xAARRGGBB, 0 for none) made
// transparent; cached per name and mask. Null when it cannot be loaded.
cairo_surface_t* LoadSkinImage(const std::wstring& name, DWORD mask);
// Empties the image cache (a new skin, or the end of a test).
void ClearSkinImageCache();
// Size in pixels of a skin image at 100%; false when it cannot be loaded.
bool SkinImageSize(const std::wstring& name, SIZE* size);
// The name of an image's 200% picture: "tree/car.png" -> "tree/car@2x.png".
// Where the target is drawn at twice the size (a window at scale 2), images
// come from their 200% picture when the skin has one, in the same places.
std::wstring ScaledImageName(const std::wstring& name);

// A picture of what a window shows: the display back end's own drawing when
// one is installed, else the control tree painted by PaintToImage. The caller
// destroys the surface; null when the window has nothing to show. A window
// shown at scale 2 gives twice the pixels each way (device scale 2).
using WindowImageSource = cairo_surface_t* (*)(HWND hwnd);
void SetWindowImageSource(WindowImageSource source);
cairo_surface_t* WindowImage(CPaintManagerUI& pm);
// Writes WindowImage as a PNG file.
bool SaveWindowPng(CPaintManagerUI& pm, const std::string& path);

// The pixels of a rectangle with elliptic corners (`ellipse` is the corner
// ellipse's full size, as CreateRoundRectRgn takes it) as row spans, for
// shaping a window; the caller destroys it.
cairo_region_t* RoundRectRegion(const RECT& rc, SIZE ellipse);

// Paints the window's control tree into a new image of its client size with
// the cairo engine; null when the window has no root or no size.
cairo_surface_t* PaintToImage(CPaintManagerUI& pm);

// One skin image attribute ("file='a.png' corner='4,4,4,4'") drawn over the
// whole of a `width` x `height` picture cleared to transparent, as pixels
// for a layered window. Transparent where the image draws nothing, and all
// over when it is empty or cannot be loaded.
ShadowBitmap DrawImageBitmap(int width, int height, const std::wstring& image);

}  // namespace dui
