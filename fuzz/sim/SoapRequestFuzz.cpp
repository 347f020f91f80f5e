// SOAP requests to the simulated data service: the first line of the input is
// the SOAPAction, the rest the request body. Every web method walks its
// arguments from the body and answers from the scenario's history.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/HttpServer.h"
#include "core/Scenario.h"
#include "data/DataService.h"
#include "fuzz/sim/FuzzScenario.h"

namespace {

sim::DataService& Service() {
    static sim::DataService* service = [] {
        static sim::Scenario scenario;
        std::string error;
        if (!sim::ParseScenario(fuzzsim::kScenario, scenario, error)) std::abort();
        return new sim::DataService(scenario);
    }();
    return *service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = bytes.find('\n');
    sim::HttpRequest request;
    request.method = "POST";
    request.target = sim::DataService::kPath;
    request.version = "HTTP/1.1";
    request.headers.emplace_back("soapaction", bytes.substr(0, eol));
    request.body = eol == std::string::npos ? std::string() : bytes.substr(eol + 1);
    (void)sim::HttpServer::Format(Service().Handle(request));
    Service().ClearSeen();
    return 0;
}
