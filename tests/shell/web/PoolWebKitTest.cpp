// The geocoding pool in WebKitGTK: ten views of the real getgeo.html ask the
// simulator's geocoding service, and the answer comes back through the
// native "getgeo" with the request identity that frees its view. Until the
// live map page binds "getgeo" for the program, the test binds it itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "WebKitEnv.h"
#include "sim/geo/GeoService.h"
#include "web/GetLocationInfo.h"
#include "web/Requesters.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

TEST(GeoPoolInWebKit, AnswersThroughGetgeoAgainstTheSimulator) {
    wketest::PrepareWebKit();
    const char* run = std::getenv("NORVANE_RUN_DIR");
    ASSERT_NE(run, nullptr);
    sim::Scenario scenario;
    sim::Route route;
    route.id = 1;
    route.points = {{121.4737, 31.2304}};
    scenario.routes.push_back(route);
    auto geo = sim::MakeGeoService(scenario);
    ASSERT_TRUE(geo->Start({}));

    kvweb::CGetLocationInfo pool;
    int list = 0;
    const std::uint64_t requester = kvweb::GeoRequesters().Add(1, &list);
    std::vector<std::wstring> answer;
    wke::BindFunction("getgeo", 4, [&](const std::vector<std::wstring>& a) {
        if (a.size() != 5) return;
        if (kvweb::GeoRequesters().Find(kvweb::Requesters::Parse(a[1]), 1) != &list) return;
        answer = a;
        pool.SetPushBack(kvweb::Requesters::Parse(a[3]));
    });
    int ready = 0;
    wke::BindFunction("notifyinited", 1, [&](const std::vector<std::wstring>&) { ++ready; });

    // The pages beside the program, told where the simulator listens.
    win::SetProgramFolder(win::Utf8ToWide(std::string(run) + "/"));
    pool.CreateWebViews(L"map\\getgeo.html?geocoder=http%3A%2F%2F127.0.0.1%3A" + std::to_wstring(geo->Port()) +
                            L"%2Freverse",
                        10);
    ASSERT_EQ(pool.Count(), 10u);
    ASSERT_TRUE(wketest::WaitFor([&] { return ready == 10; }));

    ASSERT_TRUE(pool.SetDeviceInfoToJS1ByLine(L"31.2304", L"121.4737", requester, 12, 0));
    ASSERT_TRUE(pool.Entry(0)->busy);
    ASSERT_TRUE(wketest::WaitFor([&] { return !answer.empty(); }));
    EXPECT_EQ(win::WideToUtf8(answer[0]).rfind("上海市", 0), 0u) << win::WideToUtf8(answer[0]);
    EXPECT_EQ(answer[2], L"12");
    EXPECT_EQ(answer[4], L"1");
    EXPECT_FALSE(pool.Entry(0)->busy);

    kvweb::GeoRequesters().Remove(requester);
    wke::UnbindAll();
    win::SetProgramFolder(L"");
    geo->Stop();
}

}  // namespace
