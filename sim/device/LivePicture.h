// The picture a simulated camera shows: a band across the top in a colour of
// its own device and channel (so a test, or an operator, tells the cameras
// apart), the vehicle's name and the channel on a dark ground, a box moving
// across, and the platform's time at the bottom. Drawn with cairo and pango,
// converted to planar 4:2:0 for the encoder.
//
// Thread-safety: one LivePicture per thread; the free functions are pure.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/YuvScale.h"

namespace sim::device {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// The band's colour for a device's channel (from 0).
Rgb LiveMarkerColour(const std::string& deviceId, int channel);
// The band covers the rows [0, LiveMarkerRows(height)).
int LiveMarkerRows(int height);

class LivePicture {
public:
    LivePicture(const std::string& deviceId, const std::string& name, int channel, int width, int height);
    ~LivePicture();
    LivePicture(const LivePicture&) = delete;
    LivePicture& operator=(const LivePicture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Draws the picture `elapsedMs` into the stream, showing the time `utc`
    // (seconds since 1970), into tightly packed 4:2:0 planes.
    bool Draw(std::uint64_t elapsedMs, std::uint32_t utc, std::vector<std::uint8_t>& i420);

private:
    void DrawStill(const std::string& name, int channel, Rgb marker);

    int width_;
    int height_;
    cairo_surface_t* still_ = nullptr;  // band, ground, name and channel
    cairo_surface_t* frame_ = nullptr;
    media::YuvScaler scaler_;
};

}  // namespace sim::device
