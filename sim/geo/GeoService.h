// Reverse geocoding for the map pages (port 10104 by default):
//   GET /reverse?lat=31.2304&lon=121.4737&lang=zh_cn|zh_tw|en
// answers {"address":"..."} (UTF-8 JSON, any origin may ask: the pages are
// local files). The address is made up from the scenario's routes: the street
// of the nearest route point, a house number from the distance to it and the
// district of the area, so that one place always gets the same address. A
// point far from every route gets only the city and district. Bad numbers
// answer 400 with an empty address.
//
// Threads: Start/Stop from the owner; requests on the server's threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/HttpServer.h"
#include "sim/core/Service.h"

namespace sim {

class GeoService : public Service {
public:
    explicit GeoService(std::vector<Route> routes);
    bool Start(const ServiceOptions& options) override;
    void Stop() override;
    uint16_t Port() const override { return server_.Port(); }

    // The address of a point; empty when the numbers are out of range.
    std::string Address(double lat, double lon, std::string_view lang) const;
    HttpResponse Handle(const HttpRequest& request) const;

private:
    std::vector<Route> routes_;
    HttpServer server_;
};

std::unique_ptr<Service> MakeGeoService(const Scenario& scenario);

}  // namespace sim
