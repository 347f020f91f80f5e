// A render back end for headless tests that paints one window into an image
// of its client size, kept between paints as a display keeps a window's
// drawing, so a test checks what the window draws. Other windows draw nothing.
// Thread-safety: the window's thread paints; read the image on that thread.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dui/CairoRender.h"
#include "win/Window.h"

namespace testsupport {

// Paints one window into an image of its client size, kept between paints
// as a display keeps a window's drawing.
class ImageBackend : public dui::IRenderBackend {
public:
    explicit ImageBackend(HWND hwnd) : hwnd_(hwnd) {}
    ~ImageBackend() override {
        if (image_) cairo_surface_destroy(image_);
    }
    const char* Name() const override { return "image"; }
    std::unique_ptr<dui::IRenderEngine> BeginPaint(HWND hwnd, dui::CPaintManagerUI*, const RECT& paint) override {
        if (hwnd != hwnd_) return nullptr;
        RECT rc{};
        win::GetClientRect(hwnd, &rc);
        if (!image_ || cairo_image_surface_get_width(image_) != rc.right ||
            cairo_image_surface_get_height(image_) != rc.bottom) {
            if (image_) cairo_surface_destroy(image_);
            image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rc.right, rc.bottom);
        }
        ++paints_;
        paintRects_.push_back(paint);
        cairo_t* cr = cairo_create(image_);
        cairo_rectangle(cr, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top);
        cairo_clip(cr);
        return std::make_unique<dui::CairoRenderEngine>(cr, true);
    }
    void EndPaint(HWND, dui::IRenderEngine*) override { cairo_surface_flush(image_); }
    SIZE MeasureText(const dui::TFontInfo& font, const std::wstring& text, UINT style, int maxWidth) override {
        return dui::CairoMeasureText(font, text, style, maxWidth);
    }

    // 0xRRGGBB of a pixel.
    unsigned Pixel(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(image_);
        const int stride = cairo_image_surface_get_stride(image_);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    int Paints() const { return paints_; }
    // The area of each paint so far.
    const std::vector<RECT>& PaintRects() const { return paintRects_; }
    // The window's picture so far (null before its first paint).
    cairo_surface_t* Image() const { return image_; }
    void Save(const std::string& path) const {
        EXPECT_EQ(cairo_surface_write_to_png(image_, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    }

private:
    HWND hwnd_;
    cairo_surface_t* image_ = nullptr;
    int paints_ = 0;
    std::vector<RECT> paintRects_;
};

}  // namespace testsupport
