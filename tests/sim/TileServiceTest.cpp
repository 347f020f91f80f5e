// The simulated region's map tiles over HTTP: a tile on a route shows the
// road, a tile on the river shows water, every tile of the scheme is a PNG
// of 256 pixels, and requests outside the scheme or of other paths answer
// 404 without a picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "resources/GPS/Gcj02.h"
#include "sim/tiles/TileService.h"
#include "tests/support/HttpGet.h"

namespace {

sim::Scenario Region() {
    sim::Scenario s;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario("[scenario]\nstart = 2026-11-01\n[routes]\n1 = 121.4737,31.2304 121.5120,31.2455\n"
                                   "[tiles]\nwater = 121.49,31.20 121.50,31.20 121.50,31.26 121.49,31.26\n"
                                   "place = Pudong | 121.53,31.235\n",
                                   s, error))
        << error;
    return s;
}

// The response of one request, whole.
using testsupport::HttpGet;

// The tile that holds a scenario point at zoom z, in the tiles' datum.
void TileOf(double lon, double lat, int z, long& x, long& y, double& px, double& py) {
    gps::LonLat wgs{lon, lat};
    for (int i = 0; i < 8; ++i) {
        const gps::LonLat g = gps::WgsToGcj(wgs);
        wgs.lon += lon - g.lon;
        wgs.lat += lat - g.lat;
    }
    const double n = std::ldexp(1.0, z);
    const double s = std::sin(wgs.lat * M_PI / 180);
    const double fx = (wgs.lon + 180) / 360 * n;
    const double fy = (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * n;
    x = static_cast<long>(fx);
    y = static_cast<long>(fy);
    px = (fx - x) * 256;
    py = (fy - y) * 256;
}

struct Png {
    cairo_surface_t* surface = nullptr;
    explicit Png(const std::string& bytes) {
        struct Reader {
            const std::string* data;
            size_t at = 0;
        } reader{&bytes};
        surface = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* out, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
                std::copy_n(r->data->data() + r->at, length, out);
                r->at += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
    }
    ~Png() { cairo_surface_destroy(surface); }
    bool Ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    // The pixel's colour as 0xRRGGBB.
    unsigned At(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return *reinterpret_cast<const std::uint32_t*>(row + x * 4) & 0xFFFFFF;
    }
    // Whether a pixel within `r` of (x, y) has the colour.
    bool Near(double x, double y, int r, unsigned colour) const {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                if (px >= 0 && py >= 0 && px < 256 && py < 256 && At(px, py) == colour) return true;
            }
        return false;
    }
};

std::string Body(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace

TEST(TileService, RoadsWaterAndLandOnTheirTiles) {
    sim::TileService tiles(Region());
    ASSERT_TRUE(tiles.Start({}));
    long x = 0, y = 0;
    double px = 0, py = 0;
    // A point halfway along the route: the road's colour lies under it.
    TileOf((121.4737 + 121.5120) / 2, (31.2304 + 31.2455) / 2, 14, x, y, px, py);
    const std::string response = HttpGet(tiles.Port(), "/tiles/14/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
    ASSERT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << response.substr(0, 80);
    EXPECT_NE(response.find("image/png"), std::string::npos);
    Png road(Body(response));
    ASSERT_TRUE(road.Ok());
    EXPECT_EQ(cairo_image_surface_get_width(road.surface), 256);
    EXPECT_TRUE(road.Near(px, py, 3, 0xF7C873)) << "no road under the route";

    TileOf(121.495, 31.23, 14, x, y, px, py);
    Png water(tiles.Tile(14, x, y));
    ASSERT_TRUE(water.Ok());
    EXPECT_EQ(water.At(static_cast<int>(px), static_cast<int>(py)), 0xAAD3DFu);

    // Far from the region: land only.
    Png far(tiles.Tile(14, 0, 0));
    ASSERT_TRUE(far.Ok());
    EXPECT_EQ(far.At(128, 128), 0xF2EFE9u);
    tiles.Stop();
}

TEST(TileService, RequestsOutsideTheSchemeFindNoTile) {
    sim::TileService tiles(Region());
    ASSERT_TRUE(tiles.Start({}));
    for (const char* target : {"/tiles/20/0/0.png", "/tiles/3/8/0.png", "/tiles/3/0/-1.png", "/tiles/1/0/0.jpg",
                               "/tiles/1/0/0.png/../../etc", "/tiles/a/b/c.png", "/reverse?lat=1&lon=2",
                               "/tiles/1/0/0.png?x=1", "/"}) {
        const std::string response = HttpGet(tiles.Port(), target);
        EXPECT_EQ(response.rfind("HTTP/1.1 404", 0), 0u) << target;
    }
    EXPECT_EQ(HttpGet(tiles.Port(), "/tiles/0/0/0.png").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(tiles.Tile(19, (1L << 19) - 1, (1L << 19) - 1).rfind("\x89PNG", 0), 0u);
    tiles.Stop();
}
