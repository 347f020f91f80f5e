// Map tiles of the simulated region for the map pages (port 10105 by
// default), an XYZ tile service in the Web Mercator scheme:
//   GET /tiles/{z}/{x}/{y}.png   (z 0..19)
// answers a 256x256 PNG drawn with cairo: land, the water areas and place
// names of the scenario's [tiles] section, a street grid around the routes
// from zoom 13, and the routes as main roads. The scenario's coordinates are
// the devices' (GCJ-02, as the client's default correction assumes); the
// tiles are drawn in WGS-84, so a vehicle corrected by the client sits on
// its road. Tiles are kept once drawn (a bounded cache).
//
// Settings ([tiles] of the scenario, SCENARIO.md):
//   water = lon,lat lon,lat ...     a water area (polygon), repeatable
//   place = name | lon,lat          a place name, repeatable
//
// Threads: Start/Stop from the owner; requests on the server's threads;
// the cache is guarded by mutex_.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "sim/core/HttpServer.h"
#include "sim/core/Service.h"

namespace sim {

class TileService : public Service {
public:
    struct Place {
        std::string name;
        double lon = 0, lat = 0;
    };
    using Polyline = std::vector<std::pair<double, double>>;  // longitude, latitude

    explicit TileService(const Scenario& scenario);
    bool Start(const ServiceOptions& options) override;
    void Stop() override;
    uint16_t Port() const override { return server_.Port(); }

    static constexpr int kMaxZoom = 19;
    static constexpr int kTileSize = 256;
    static constexpr std::size_t kCacheTiles = 4096;

    // The PNG of a tile; empty when it lies outside the scheme.
    std::string Tile(int z, long x, long y);
    HttpResponse Handle(const HttpRequest& request);

private:
    std::string Draw(int z, long x, long y) const;

    std::vector<Polyline> roads_;
    std::vector<Polyline> water_;
    std::vector<Place> places_;
    // The street grid's extent (around the routes), in drawing degrees.
    double gridWest_ = 0, gridEast_ = 0, gridSouth_ = 0, gridNorth_ = 0;
    HttpServer server_;
    std::mutex mutex_;
    std::map<std::tuple<int, long, long>, std::string> cache_;
};

std::unique_ptr<Service> MakeTileService(const Scenario& scenario);

}  // namespace sim
