/*
 * Checks the reverse geocoder twice: called directly for the wording of addresses, and through its
 * HTTP service for status codes and JSON. Both start from one scenario with a single short route,
 * since addresses are derived from the routes nearby.
 */
#include <gtest/gtest.h>


#include <string>

#include "sim/geo/GeoService.h"
#include "tests/support/HttpGet.h"

namespace {

sim::Scenario Shanghai() {
    sim::Scenario s;
    sim::Route r;
    r.id = 1;
    // Points are given as longitude, latitude, whereas Address takes the latitude first.
    r.points = {{121.4737, 31.2304}, {121.4800, 31.2350}};
    s.routes.push_back(r);
    return s;
}

using testsupport::HttpGet;

TEST(GeoService, SamePlaceSameAddressInEachLanguage) {
    auto scenario = Shanghai();
    sim::GeoService geo(scenario.routes);
    std::string zh = geo.Address(31.2305, 121.4738, "zh_cn");
    EXPECT_EQ(zh, geo.Address(31.2305, 121.4738, "zh_cn"));
    // rfind with position 0 tests only the start of the text, so the city has to come first.
    EXPECT_EQ(zh.rfind("上海市", 0), 0u) << zh;
    EXPECT_NE(zh.find("号"), std::string::npos);
    EXPECT_NE(geo.Address(31.2305, 121.4738, "zh_tw").find("號"), std::string::npos);
    std::string en = geo.Address(31.2305, 121.4738, "en");
    EXPECT_NE(en.find("Shanghai"), std::string::npos) << en;
    // Far from every route: only the district and the city.
    std::string far = geo.Address(31.9, 121.9, "en");
    EXPECT_EQ(far.find("Road"), std::string::npos) << far;
    // Latitude 91 lies beyond the pole and yields an empty address.
    EXPECT_TRUE(geo.Address(91, 0, "en").empty());
}

TEST(GeoService, AnswersOverHttpAndRefusesBadNumbers) {
    auto service = sim::MakeGeoService(Shanghai());
    ASSERT_TRUE(service->Start({}));
    std::string ok = HttpGet(service->Port(), "/reverse?lat=31.2304&lon=121.4737&lang=en");
    EXPECT_NE(ok.find("200 OK"), std::string::npos) << ok;
    EXPECT_NE(ok.find("Access-Control-Allow-Origin: *"), std::string::npos);
    EXPECT_NE(ok.find("{\"address\":\"1 "), std::string::npos) << ok;
    // In turn: not a number, a missing longitude, a value too large for a double, and a latitude
    // out of range.
    for (const char* bad : {"/reverse?lat=abc&lon=121", "/reverse?lat=31", "/reverse?lat=1e999&lon=1",
                            "/reverse?lat=95&lon=121"}) {
        std::string r = HttpGet(service->Port(), bad);
        EXPECT_NE(r.find(" 400 "), std::string::npos) << bad << "\n" << r;
        EXPECT_NE(r.find("{\"address\":\"\"}"), std::string::npos);
    }
    EXPECT_NE(HttpGet(service->Port(), "/other").find(" 404 "), std::string::npos);
    service->Stop();
}

}  // namespace
