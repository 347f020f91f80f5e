/*
 * Paints a simulated camera's frames in two layers and hands them over as planar 4:2:0. The
 * constructor draws what stays the same, the band and the labels, once onto one cairo surface.
 * Each Draw call copies that surface onto a second one, adds the moving box and the clock, and has
 * the scaler convert the pixels into the caller's buffer. The band's colour and height come from
 * free functions, so they can be worked out without a LivePicture.
 */
#include "LivePicture.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "DeviceSimInternal.h"

namespace sim::device {
namespace {

// One line of text in a white sans-serif face `px` pixels high.
void Text(cairo_t* cr, const std::string& text, double x, double y, int px) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    pango_font_description_set_absolute_size(font, std::max(px, 6) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

}  // namespace

Rgb LiveMarkerColour(const std::string& deviceId, int channel) {
    // A hue per device and channel, fully saturated and bright enough that the
    // encoder keeps it apart from its neighbours.
    const std::uint32_t h = Hash(deviceId + "#" + std::to_string(channel));
    // The hue runs from 0 up to but not including 6, one unit per switch case. With h % 360 = 90
    // it is 1.5, x is 0.5 and case 1 gives (0.5, 1, 0), which level turns into 140, 240, 40.
    const double hue = (h % 360) / 60.0;
    const double x = 1 - std::fabs(std::fmod(hue, 2.0) - 1);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
    }
    auto level = [](double c) { return static_cast<std::uint8_t>(40 + c * 200); };
    return Rgb{level(r), level(g), level(b)};
}

// Clearing the lowest bit keeps the band even, so it ends on a chroma row boundary in 4:2:0: 288
// rows give 36, 100 give 12.
int LiveMarkerRows(int height) { return std::max(2, height / 8) & ~1; }

// Odd sizes are rounded down to even ones because 4:2:0 shares a chroma sample among two by two
// pixels, so Width and Height can be one less than asked for.
LivePicture::LivePicture(const std::string& deviceId, const std::string& name, int channel, int width, int height)
    : width_(width & ~1), height_(height & ~1) {
    still_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    DrawStill(name, channel, LiveMarkerColour(deviceId, channel));
}

LivePicture::~LivePicture() {
    cairo_surface_destroy(frame_);
    cairo_surface_destroy(still_);
}

void LivePicture::DrawStill(const std::string& name, int channel, Rgb marker) {
    cairo_t* cr = cairo_create(still_);
    cairo_set_source_rgb(cr, 0.12, 0.14, 0.17);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, marker.r / 255.0, marker.g / 255.0, marker.b / 255.0);
    cairo_rectangle(cr, 0, 0, width_, LiveMarkerRows(height_));
    cairo_fill(cr);
    const int line = std::max(8, height_ / 9);
    Text(cr, name, width_ / 20.0, LiveMarkerRows(height_) + line / 2.0, line);
    Text(cr, "CH" + std::to_string(channel + 1), width_ / 20.0, LiveMarkerRows(height_) + line * 2.0, line * 3 / 4);
    cairo_destroy(cr);
    cairo_surface_flush(still_);
}

bool LivePicture::Draw(std::uint64_t elapsedMs, std::uint32_t utc, std::vector<std::uint8_t>& i420) {
    if (cairo_surface_status(frame_) != CAIRO_STATUS_SUCCESS) return false;
    cairo_t* cr = cairo_create(frame_);
    // Covering the whole frame with the still picture also wipes the box and time of the last
    // call.
    cairo_set_source_surface(cr, still_, 0, 0);
    cairo_paint(cr);
    // A box that crosses the picture every four seconds.
    const int box = std::max(4, height_ / 6);
    // At 352x288 the box is 48 wide and has 304 pixels to travel, so 1000 ms puts it at 76; at
    // 4000 ms it jumps back to the left edge.
    const double x = static_cast<double>(elapsedMs % 4000) / 4000.0 * (width_ - box);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.85);
    cairo_rectangle(cr, x, height_ * 0.55, box, box);
    cairo_fill(cr);
    const std::time_t t = utc;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    const int line = std::max(7, height_ / 14);
    Text(cr, when, width_ / 20.0, height_ - line * 1.6, line);
    cairo_destroy(cr);
    // Drawing must be flushed before the surface's memory is read directly below.
    cairo_surface_flush(frame_);
    const std::size_t luma = static_cast<std::size_t>(width_) * height_;
    // At 352x288 luma takes 101376 bytes, the second plane starts there, the third at 126720, and
    // the whole is 152064.
    i420.resize(luma + luma / 2);
    return scaler_.FromBgrx(cairo_image_surface_get_data(frame_), width_, height_,
                            cairo_image_surface_get_stride(frame_), i420.data(), i420.data() + luma,
                            i420.data() + luma + luma / 4);
}

}  // namespace sim::device
