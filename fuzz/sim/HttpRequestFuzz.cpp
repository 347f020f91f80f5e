// Bytes from a client of the simulator's HTTP services go through the reader
// of request heads and bodies, fed in two parts as a socket may deliver them;
// every request read is answered by the geocoding service, whose numbers and
// query come from the request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/HttpServer.h"
#include "core/Scenario.h"
#include "fuzz/sim/FuzzScenario.h"
#include "geo/GeoService.h"

namespace {

sim::GeoService& Geo() {
    static sim::GeoService* geo = [] {
        sim::Scenario scenario;
        std::string error;
        if (!sim::ParseScenario(fuzzsim::kScenario, scenario, error)) std::abort();
        return new sim::GeoService(scenario.routes);
    }();
    return *geo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t half = size / 2;
    std::string buffer = bytes.substr(0, half);
    bool fed = false;
    for (int requests = 0; requests < 16;) {
        sim::HttpRequest request;
        std::size_t length = 0;
        const sim::HttpHead head = sim::ReadHttpHead(buffer, request, length);
        if (head == sim::HttpHead::Incomplete && !fed) {
            buffer += bytes.substr(half);
            fed = true;
            continue;
        }
        if (head != sim::HttpHead::Ready) break;
        if (length > buffer.size()) break;  // the body never arrives: the reader waits
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
        ++requests;
        (void)request.Header("connection");
        (void)sim::HttpServer::Format(Geo().Handle(request));
    }
    return 0;
}
