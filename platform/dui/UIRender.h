// How controls paint and measure: the render-engine interface every control
// paints through, image attribute strings, fonts, and the render back end
// that supplies engines and text metrics.
//
// Back ends: the headless back end (the default) hands out an engine that
// draws nothing and measures text with fixed metrics, so layouts are the same
// on every machine. A display back end draws with a real graphics library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dui/UIDefine.h"

namespace dui {

struct TFontInfo {
    std::wstring sFontName;
    int iSize = 12;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
    int tmHeight = 0;  // line height in pixels, set by the render back end
};

// One image attribute: either a bare file name or a list of key='value'
// pairs: file, res, restype, dest, source, corner, mask, fade, hole,
// xtiled, ytiled.
struct TDrawImage {
    std::wstring sDrawString;
    std::wstring sImageName;
    bool hasDest = false;
    RECT rcDest;
    bool hasSource = false;
    RECT rcSource;
    RECT rcCorner;
    DWORD dwMask = 0;
    BYTE uFade = 255;
    bool bHole = false;
    bool bTiledX = false;
    bool bTiledY = false;

    // False for a string without an image name.
    static bool Parse(const std::wstring& attribute, TDrawImage* out);
};

class IRenderEngine {
public:
    virtual ~IRenderEngine() = default;
    // Clip stack: drawing is limited to the intersection of pushed rectangles,
    // with rounded corners when given.
    virtual void PushClip(const RECT& rc, int roundX = 0, int roundY = 0) = 0;
    virtual void PopClip() = 0;
    // Colours are 0xAARRGGBB.
    virtual void FillRect(const RECT& rc, DWORD color) = 0;
    virtual void FillGradient(const RECT& rc, DWORD color1, DWORD color2, bool vertical) = 0;
    virtual void DrawLine(const RECT& line, int size, DWORD color) = 0;
    virtual void DrawRect(const RECT& rc, int size, DWORD color) = 0;
    virtual void DrawRoundRect(const RECT& rc, int size, int width, int height, DWORD color) = 0;
    // Draws a skin image into `controlRect` (or its dest part); false when
    // the image cannot be loaded.
    virtual bool DrawImage(const RECT& controlRect, const RECT& paintRect,
                           const TDrawImage& image) = 0;
    virtual void DrawText(const RECT& rc, const std::wstring& text, DWORD color,
                          const TFontInfo& font, UINT style) = 0;
    // Draws a picture of 32-bit BGRX pixels (`stride` bytes a row) scaled
    // into `dest`: a video pane's picture. Engines that draw nothing ignore it.
    virtual void DrawPixels(const RECT& dest, const std::uint8_t* bgrx, int width, int height, int stride) {
        (void)dest, (void)bgrx, (void)width, (void)height, (void)stride;
    }
};

class IRenderBackend {
public:
    virtual ~IRenderBackend() = default;
    virtual const char* Name() const = 0;
    // An engine for painting the window's update area; null draws nothing.
    virtual std::unique_ptr<IRenderEngine> BeginPaint(HWND hwnd, CPaintManagerUI* manager,
                                                      const RECT& paintRect) = 0;
    virtual void EndPaint(HWND hwnd, IRenderEngine* engine) = 0;
    // Size of `text` in `font`; with DT_WORDBREAK lines wrap at `maxWidth`.
    virtual SIZE MeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                             int maxWidth) = 0;
};

IRenderBackend& GetRenderBackend();
// Installs a back end for the process; nullptr restores the headless one.
void SetRenderBackend(IRenderBackend* backend);

// The WM_PAINT of a native child window that draws itself (video panes,
// charts): validates the update area and, when the back end draws, calls
// `paint` with an engine and the window's client rectangle.
void PaintNativeWindow(HWND hwnd, const std::function<void(IRenderEngine& engine, const RECT& client)>& paint);

// The headless back end's text metrics: a character is half the font size
// wide (full size for CJK and other wide characters); a line is the font
// size plus 2 high.
SIZE HeadlessMeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                         int maxWidth);

}  // namespace dui
