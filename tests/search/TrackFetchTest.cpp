// The pages of a track from the simulated data service over loopback, two at
// a time over a second connection: every row once, in the order one
// connection asking page after page gets them, and an end asked for between
// pages keeps the fetch from asking further.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/Scenario.h"
#include "data/DataService.h"
#include "quillet/Quillet.h"
#include "search/HistoryTrack.h"
#include "search/TrackFetch.h"

namespace {

// 06:00:00 .. 19:53:18 every 2 s: 25,000 points, three pages.
const TrackQuery kQuery{"10001", "2026-11-20 06:00:00", "2026-11-20 19:53:18", 3};

class TrackFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(NORVANE_SIM_SCENARIOS "/default.ini", scenario_, error)) << error;
        scenario_.gpsIntervalSec = 2;
        data_ = std::make_unique<sim::DataService>(scenario_);
        ASSERT_TRUE(data_->Start(sim::ServiceOptions{}));
    }
    std::unique_ptr<CQuillet> Connect() {
        const std::string hostPort = "127.0.0.1:" + std::to_string(data_->Port());
        auto q = std::make_unique<CQuillet>();
        EXPECT_EQ(q->InitQuillet(("http://" + hostPort + "//DataService//DataService.asmx").c_str(), hostPort.c_str(),
                                 "DataService"),
                  0);
        return q;
    }
    int PagesAsked() {
        int n = 0;
        for (const sim::SeenRequest& r : data_->Seen()) n += r.method == "GetHistoryGPSData";
        return n;
    }
    sim::Scenario scenario_;
    std::unique_ptr<sim::DataService> data_;
};

std::vector<std::string> Ids(const std::vector<HistoryGPS_t>& rows) {
    std::vector<std::string> ids;
    for (const HistoryGPS_t& r : rows) ids.push_back(r.autoid);
    return ids;
}

TEST_F(TrackFetchTest, PagesArriveInOrderAndStopWhenAsked) {
    // One connection, page after page.
    std::vector<HistoryGPS_t> serial;
    {
        std::unique_ptr<CQuillet> q = Connect();
        for (int page = 1; page <= kQuery.pages; ++page)
            ASSERT_EQ(q->GetHistoryGPSData(kQuery.busNo.c_str(), std::to_string(page).c_str(),
                                           std::to_string(kTrackPageRows).c_str(), kQuery.start.c_str(),
                                           kQuery.end.c_str(), serial),
                      0);
    }
    ASSERT_EQ(serial.size(), 25000u);
    const std::vector<std::string> ids = Ids(serial);

    struct Case {
        const char* what;
        bool second;
        int morePairs;  // `more` answers true this many times
        int takes;      // `take` answers true this many times
        std::size_t rows;
        int asked;
    } cases[] = {
        {"two connections", true, 99, 99, 25000, 3},
        {"one connection", false, 99, 99, 25000, 3},
        {"an end between pairs", true, 1, 99, 20000, 2},
        {"an end between pages", false, 1, 99, 10000, 1},
        {"taken no further after the first page", true, 99, 1, 10000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_->ClearSeen();
        std::unique_ptr<CQuillet> first = Connect(), second = c.second ? Connect() : nullptr;
        std::vector<HistoryGPS_t> track;
        int more = c.morePairs, takes = c.takes;
        FetchTrackPages(*first, second.get(), kQuery, [&] { return more-- > 0; },
                        [&](std::vector<HistoryGPS_t>& rows) {
                            track.insert(track.end(), rows.begin(), rows.end());
                            return --takes > 0;
                        });
        ASSERT_EQ(track.size(), c.rows);
        EXPECT_EQ(Ids(track), std::vector<std::string>(ids.begin(), ids.begin() + static_cast<long>(c.rows)));
        EXPECT_EQ(PagesAsked(), c.asked);
    }
}

}  // namespace
