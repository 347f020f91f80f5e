/*
 * Drives a geocoding pool of three fake web views and checks which view gets which script. A
 * request marks the first idle view busy, and that view stays taken until its id is pushed back or
 * a waiting worker frees them all. The fakes record loads and scripts, so the tests compare exact
 * text. Time comes from a manual clock, and the language index is global state that the fixture
 * resets around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SystemDep.h"
#include "web/GetLocationInfo.h"
#include "wke/FakeWebView.h"
#include "win/Clock.h"

namespace {

class GeoPool : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetClock(&clock);
        SetLangIndex(0);
        pool.CreateWebViews(L"map\\getgeo.html", 3);
    }
    // The clock is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture goes.
    void TearDown() override {
        SetLangIndex(0);
        win::SetClock(nullptr);
    }
    std::wstring Id(size_t i) { return std::to_wstring(pool.Entry(i)->id); }

    win::ManualClock clock;
    // Declared before the pool, so the fakes are destroyed after it.
    wke::FakeViews fakes;
    kvweb::CGetLocationInfo pool;
};

TEST_F(GeoPool, ViewsLoadThePageAndShareTheFirstOnesProcess) {
    ASSERT_EQ(pool.Count(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fakes.views[i]->loads, std::vector<std::wstring>{L"map\\getgeo.html"});
    EXPECT_EQ(fakes.views[0]->related, nullptr);
    EXPECT_EQ(fakes.views[2]->related, fakes.views[0]);
}

TEST_F(GeoPool, RequestsGoToTheFirstIdleViewUntilItsAnswerIsStored) {
    EXPECT_TRUE(pool.SetDeviceInfoToJS1(L"31.2304", L"121.4737", 77, 5, 0));
    // Latitude is passed first, but the script takes longitude first. The view's id rides along so
    // that the answer can name the view to free.
    EXPECT_EQ(fakes.views[0]->scripts, std::vector<std::wstring>{L"bdGEO(121.4737,31.2304,77,5," + Id(0) + L",0,0)"});
    EXPECT_TRUE(pool.SetDeviceInfoToJS1ByLine(L"-31.5", L"121", 77, 6, 0));
    EXPECT_EQ(fakes.views[1]->scripts, std::vector<std::wstring>{L"bdGEO(121,-31.5,77,6," + Id(1) + L",1,0)"});
    pool.SetPushBack(pool.Entry(0)->id);
    pool.SetPushBack(0);
    pool.SetPushBack(999999);  // nobody's: ignored
    pool.SetDeviceInfoToJS1(L"31", L"121", 1, 7, 0);
    // Only the first push-back matched a view, so view 0 is idle again and takes this request as
    // its second script.
    EXPECT_EQ(fakes.views[0]->scripts.size(), 2u);
    EXPECT_TRUE(pool.Entry(1)->busy);
}

TEST_F(GeoPool, WithEveryViewBusyNothingIsSentUntilGetPushBackFreesThemAll) {
    for (int row = 0; row < 3; ++row) pool.SetDeviceInfoToJS1(L"31", L"121", 1, row, 0);
    EXPECT_TRUE(pool.SetDeviceInfoToJS1(L"31", L"121", 1, 3, 0));
    size_t sent = 0;
    for (auto* v : fakes.views) sent += v->scripts.size();
    EXPECT_EQ(sent, 3u);
    // The export worker asks; with every view busy it waits 100 ms first.
    std::atomic<bool> answered{false};
    // The main thread must see the worker asleep before advancing the clock; an earlier advance
    // could leave the worker waiting for good.
    std::thread worker([&] { answered = pool.GetPushBack(); });
    while (clock.Sleepers() == 0) std::this_thread::yield();
    EXPECT_FALSE(answered);
    clock.Advance(100);
    worker.join();
    EXPECT_TRUE(answered);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(pool.Entry(i)->busy);
        EXPECT_TRUE(pool.Entry(i)->tradSent);
    }
    EXPECT_TRUE(pool.GetPushBack());  // an idle view: at once
}

TEST_F(GeoPool, TraditionalSwitchPrecedesOnlyTheFirstRequestOfEachView) {
    SetLangIndex(1);
    pool.SetDeviceInfoToJS1(L"31", L"121", 1, 0, 0);
    EXPECT_EQ(fakes.views[0]->scripts.at(0), L"setTrad('true')");
    pool.SetPushBack(pool.Entry(0)->id);
    pool.SetDeviceInfoToJS1(L"31", L"121", 1, 1, 0);
    // One language switch plus two requests make three scripts.
    EXPECT_EQ(fakes.views[0]->scripts.size(), 3u);
    EXPECT_EQ(fakes.views[0]->scripts.at(2).rfind(L"bdGEO(", 0), 0u);
    SetLangIndex(2);
    pool.SetDeviceInfoToJS1(L"31", L"121", 1, 2, 0);
    // View 0 is still busy with its second request, so this goes to view 1, with no switch script
    // ahead of it.
    EXPECT_EQ(fakes.views[1]->scripts, std::vector<std::wstring>{L"bdGEO_En(121,31,1,2," + Id(1) + L",0,0)"});
}

TEST_F(GeoPool, TextsThatAreNoNumbersAreNeverSent) {
    // True here does not mean sent: the numbers stand unquoted in the script, so other text is
    // dropped and the view stays idle.
    EXPECT_TRUE(pool.SetDeviceInfoToJS1(L"31);alert(1", L"121", 1, 0, 0));
    EXPECT_TRUE(pool.SetDeviceInfoToJS1(L"31", L"", 1, 0, 0));
    for (auto* v : fakes.views) EXPECT_TRUE(v->scripts.empty());
    EXPECT_FALSE(pool.Entry(0)->busy);
    kvweb::CGetLocationInfo empty;
    EXPECT_FALSE(empty.SetDeviceInfoToJS1(L"31", L"121", 1, 0, 0));
}

}  // namespace
