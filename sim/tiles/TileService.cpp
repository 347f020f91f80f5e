/*
 * Draws map tiles on request and keeps the finished PNGs in memory. The constructor converts
 * roads, water and place names to the tiles' datum once and fixes the street grid's extent; after
 * that they are only read, so Draw needs no lock. A request goes from Handle, which parses the
 * path, to Tile, which checks the range and looks in cache_, and on a miss to Draw, which projects
 * the shapes and paints them in layers. An empty string means no tile, and Handle turns it into a
 * 404.
 */
#include "tiles/TileService.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "resources/GPS/Gcj02.h"

namespace sim {
namespace {

// A scenario point (GCJ-02) in the tiles' datum (WGS-84): the forward
// transform inverted by fixed-point steps.
std::pair<double, double> ToWgs(double lon, double lat) {
    gps::LonLat wgs{lon, lat};
    // Each round adds the remaining error to the guess. The shift between the datums changes
    // slowly with position, so the error shrinks quickly and a fixed count of rounds is enough.
    for (int i = 0; i < 8; ++i) {
        const gps::LonLat gcj = gps::WgsToGcj(wgs);
        wgs.lon += lon - gcj.lon;
        wgs.lat += lat - gcj.lat;
    }
    return {wgs.lon, wgs.lat};
}

TileService::Polyline ParsePoints(const std::string& text) {
    TileService::Polyline points;
    std::istringstream in(text);
    std::string pair;
    // Points are split at white space, so "121.4, 31.2" with a space after the comma makes two
    // tokens that both fail to parse and are dropped. Bad tokens are skipped without ending the
    // list.
    while (in >> pair) {
        double lon = 0, lat = 0;
        if (std::sscanf(pair.c_str(), "%lf,%lf", &lon, &lat) == 2 && std::isfinite(lon) && std::isfinite(lat))
            points.push_back(ToWgs(lon, lat));
    }
    return points;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Web Mercator pixels of a point at zoom z (the whole world is 256 * 2^z).
struct Projection {
    // scale is the world's width in pixels at the zoom, and the origin is the tile's top left
    // corner in those pixels. At zoom 1 scale is 512, so 0,0 lies at world pixel 256,256, which is
    // pixel 0,0 of tile 1/1. y grows southwards.
    double scale;
    double originX, originY;
    void Point(double lon, double lat, double& x, double& y) const {
        const double s = std::sin(lat * M_PI / 180.0);
        x = (lon + 180.0) / 360.0 * scale - originX;
        y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * scale - originY;
    }
    // Only builds the path; the caller strokes or fills it. After cairo_new_path there is no
    // current point, so the first cairo_line_to acts as a move.
    void Path(cairo_t* cr, const TileService::Polyline& line) const {
        cairo_new_path(cr);
        for (const auto& [lon, lat] : line) {
            double x = 0, y = 0;
            Point(lon, lat, x, y);
            cairo_line_to(cr, x, y);
        }
    }
};

// Cairo hands the PNG over in pieces, so each call appends to the string behind closure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void Colour(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace

TileService::TileService(const Scenario& scenario) {
    for (const Route& r : scenario.routes) {
        Polyline line;
        for (const auto& [lon, lat] : r.points) line.push_back(ToWgs(lon, lat));
        // A line needs two points and an area three; shorter ones are left out here so that Draw
        // need not check.
        if (line.size() >= 2) roads_.push_back(std::move(line));
    }
    if (const IniSection* tiles = scenario.Section("tiles")) {
        for (const auto& [key, value] : tiles->entries) {
            if (key == "water") {
                Polyline area = ParsePoints(value);
                if (area.size() >= 3) water_.push_back(std::move(area));
            } else if (key == "place") {
                const auto bar = value.find('|');
                if (bar == std::string::npos) continue;
                Polyline at = ParsePoints(Trim(value.substr(bar + 1)));
                // A place counts only with exactly one readable point; with none or several the
                // entry is dropped.
                if (at.size() == 1) places_.push_back({Trim(value.substr(0, bar)), at[0].first, at[0].second});
            }
        }
    }
    // The streets fill the area of the routes, with a margin.
    bool first = true;
    for (const Polyline& line : roads_) {
        for (const auto& [lon, lat] : line) {
            // The first point sets all four limits. Starting from the members' zeros would stretch
            // the box to 0,0.
            gridWest_ = first ? lon : std::min(gridWest_, lon);
            gridEast_ = first ? lon : std::max(gridEast_, lon);
            gridSouth_ = first ? lat : std::min(gridSouth_, lat);
            gridNorth_ = first ? lat : std::max(gridNorth_, lat);
            first = false;
        }
    }
    gridWest_ -= 0.03;
    gridEast_ += 0.03;
    gridSouth_ -= 0.03;
    gridNorth_ += 0.03;
}

bool TileService::Start(const ServiceOptions& options) {
    return server_.Start(options.host, options.port, [this](const HttpRequest& r) { return Handle(r); });
}

void TileService::Stop() { server_.Stop(); }

std::string TileService::Tile(int z, long x, long y) {
    // The zoom is checked before the shift, which is undefined for a negative count.
    if (z < 0 || z > kMaxZoom) return {};
    const long n = 1L << z;
    if (x < 0 || y < 0 || x >= n || y >= n) return {};
    const auto key = std::make_tuple(z, x, y);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    // Drawing happens outside the lock so that other requests can go on. Two threads may draw the
    // same tile at once; emplace then keeps the first copy, and both are alike because Draw
    // depends only on its arguments and fixed data.
    std::string png = Draw(z, x, y);
    std::lock_guard<std::mutex> lock(mutex_);
    // A full cache is emptied as a whole instead of tracking which tiles are old; the cost is
    // redrawing tiles still in use.
    if (cache_.size() >= kCacheTiles) cache_.clear();
    cache_.emplace(key, png);
    return png;
}

std::string TileService::Draw(int z, long x, long y) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTileSize, kTileSize);
    cairo_t* cr = cairo_create(surface);
    const Projection p{kTileSize * std::ldexp(1.0, z), static_cast<double>(x) * kTileSize,
                       static_cast<double>(y) * kTileSize};
    Colour(cr, 0xF2EFE9);  // land
    cairo_paint(cr);

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (z >= 13) {
        // Streets every 0.005 degrees around the routes.
        const double step = 0.005;
        Colour(cr, 0xFFFFFF);
        cairo_set_line_width(cr, z >= 15 ? 4.0 : 1.5);
        // Lines start at a multiple of step and not at the tile's edge, so neighbouring tiles draw
        // the same streets and meet at the seam. Parts outside the tile are clipped by the
        // surface.
        for (double lon = std::ceil(gridWest_ / step) * step; lon <= gridEast_; lon += step) {
            p.Path(cr, {{lon, gridSouth_}, {lon, gridNorth_}});
            cairo_stroke(cr);
        }
        for (double lat = std::ceil(gridSouth_ / step) * step; lat <= gridNorth_; lat += step) {
            p.Path(cr, {{gridWest_, lat}, {gridEast_, lat}});
            cairo_stroke(cr);
        }
    }
    // Water over the streets: only the main roads cross it.
    Colour(cr, 0xAAD3DF);
    for (const Polyline& area : water_) {
        p.Path(cr, area);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // Main roads: a darker casing under the road's colour, wider as one zooms in.
    const double width = std::clamp(1.0 + (z - 9) * 1.2, 1.0, 14.0);
    // All casings are drawn before any road colour. Doing both passes road by road would let a
    // later casing cut across an earlier road at a crossing. The extra 2 pixels show as 1 on each
    // side.
    for (const auto& [colour, extra] : {std::pair<unsigned, double>{0xC9A04A, 2.0}, {0xF7C873, 0.0}}) {
        Colour(cr, colour);
        cairo_set_line_width(cr, width + extra);
        for (const Polyline& road : roads_) {
            p.Path(cr, road);
            cairo_stroke(cr);
        }
    }
    if (z >= 10) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, z >= 14 ? 15 : 12);
        for (const Place& place : places_) {
            double px = 0, py = 0;
            p.Point(place.lon, place.lat, px, py);
            cairo_text_extents_t ext{};
            cairo_text_extents(cr, place.name.c_str(), &ext);
            // Centres the name across the point; py stays the baseline. A name that crosses a tile
            // edge is drawn by both tiles, each showing its part.
            px -= ext.width / 2;
            // A light halo keeps the name readable on roads and water.
            cairo_move_to(cr, px, py);
            cairo_text_path(cr, place.name.c_str());
            Colour(cr, 0xFFFFFF);
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
            // Stroking the halo cleared the path and its current point, so the position is set
            // again for the fill.
            cairo_move_to(cr, px, py);
            Colour(cr, 0x3B4A5A);
            cairo_show_text(cr, place.name.c_str());
        }
    }
    // The context goes first; the surface has its own reference and stays usable until it is
    // written out.
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, &AppendPng, &png);
    cairo_surface_destroy(surface);
    return png;
}

HttpResponse TileService::Handle(const HttpRequest& request) {
    HttpResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    int z = -1;
    long x = -1, y = -1;
    char tail[8] = {};
    const std::string& t = request.target;
    const bool parsed = request.method == "GET" &&
                        std::sscanf(t.c_str(), "/tiles/%d/%ld/%ld.%4s", &z, &x, &y, tail) == 4 &&
                        std::string(tail) == "png" && t.find('?') == std::string::npos;
    std::string png = parsed ? Tile(z, x, y) : std::string();
    if (png.empty()) {
        response.status = 404;
        response.contentType = "text/plain";
        response.body = "no such tile";
        return response;
    }
    response.contentType = "image/png";
    response.headers.emplace_back("Cache-Control", "max-age=3600");
    response.body = std::move(png);
    return response;
}

std::unique_ptr<Service> MakeTileService(const Scenario& scenario) {
    return std::make_unique<TileService>(scenario);
}

}  // namespace sim
