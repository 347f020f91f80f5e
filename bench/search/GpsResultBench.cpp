// A GPS search result of 100,000 rows: the records turned into rows and kept
// in the page's stores (all rows in order, rows by vehicle and record id), a
// page of 1,000 rows copied out of them, and the time sort of the shown rows:
// one page, and the whole result after the speed filter's "all".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "search/GpsRows.h"
#include "win/CodePage.h"

namespace {

constexpr int kRows = 100000;
// Has to divide kRows evenly, giving 25,000 rows per vehicle. With 3 vehicles, row 99,999 would
// fall to a fourth bus id.
constexpr int kVehicles = 4;

// Records of four vehicles every 30 s from 2026-11-17 06:00 UTC, as the data
// service sends them.
const std::vector<HistoryGPS_t>& Records() {
    static const std::vector<HistoryGPS_t> records = [] {
        // gmtime_r below doesn't depend on the zone; the setting is for local-time conversions and
        // stays in force for the whole process.
        setenv("TZ", "UTC", 1);
        tzset();
        std::vector<HistoryGPS_t> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // The remainder restarts the clock for each vehicle, so every time occurs four times
            // in the whole result, once per vehicle.
            const time_t t = 1795413600 + static_cast<time_t>(i % (kRows / kVehicles)) * 30;
            std::tm tm{};
            gmtime_r(&t, &tm);
            char hms[16], dmy[16], lat[16], lon[16], knots[16], course[16], km[16];
            std::snprintf(hms, sizeof hms, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
            // Day, month and two-digit year packed into one number without a leading zero: 1
            // December 2026 gives 10000 + 1200 + 26 = 11226.
            std::snprintf(dmy, sizeof dmy, "%d", tm.tm_mday * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_year % 100);
            std::snprintf(lat, sizeof lat, "%.4f", 3113.0 + (i % 97) * 0.013);
            std::snprintf(lon, sizeof lon, "%.4f", 12127.0 + (i % 89) * 0.017);
            std::snprintf(knots, sizeof knots, "%.2f", (i % 60) * 0.9);
            std::snprintf(course, sizeof course, "%d", (i * 7) % 360);
            // Climbs by 0.21 per row and returns to zero where the next vehicle begins; 25000 is
            // kRows / kVehicles written out.
            std::snprintf(km, sizeof km, "%.2f", (i % 25000) * 0.21);
            HistoryGPS_t r;
            r.autoid = std::to_string(i + 1);
            // Rows 0 to 24,999 get 10001, the next 25,000 get 10002, and so on. Load() profits
            // from this grouping.
            r.busid = std::to_string(10001 + i / (kRows / kVehicles));
            r.utc_position = hms;
            r.latitude = lat;
            r.n_s_indicator = "78";
            r.longitude = lon;
            r.e_w_indicator = "69";
            r.speed_over_ground = knots;
            r.course_over_ground = course;
            r.date = dmy;
            r.km = km;
            out.push_back(r);
        }
        return out;
    }();
    return records;
}

// Each row is held twice, as independent copies, so changing one store leaves the other as it was.
struct Stores {
    std::vector<GpsSearchRow> all;
    GpsRowsByVehicle byVehicle;
};

const DirectionTexts kDirections{L"North", L"Northeast", L"East", L"Southeast", L"South", L"Southwest", L"West",
                                 L"Northwest"};

Stores Load() {
    Stores s;
    // Works on a copy of the shared records, and BM_GpsResultLoad therefore times that copy as
    // well.
    std::vector<HistoryGPS_t> records = Records();
    s.all.reserve(records.size());
    std::wstring vehicle;
    std::string key;
    for (size_t i = 0; i < records.size(); ++i) {
        // As the page does: the name converted once per vehicle.
        if (key != records[i].busid) {
            key = records[i].busid;
            vehicle = L"Bus-" + win::Cp936ToWide(key);
        }
        GpsSearchRow row = BuildGpsRow(records[i], static_cast<int>(i), vehicle, kDirections, false, false);
        // The copy must come before the move below, which leaves row without dependable contents.
        // A repeated record id within a vehicle would replace the earlier row here but still add
        // one to s.all.
        s.byVehicle[key][row.recordId] = row;
        s.all.push_back(std::move(row));
    }
    return s;
}

const Stores& Loaded() {
    static const Stores s = Load();
    return s;
}

// Descending swaps the operands instead of negating the test, since a negated "less" is true for
// equal times and breaks the ordering std::stable_sort requires. Rows of equal time keep their
// previous order both ways.
void SortByTime(std::vector<GpsSearchRow>& rows, bool ascending) {
    if (ascending)
        std::stable_sort(rows.begin(), rows.end(), [](const GpsSearchRow& a, const GpsSearchRow& b) { return a.gpsTime < b.gpsTime; });
    else
        std::stable_sort(rows.begin(), rows.end(), [](const GpsSearchRow& a, const GpsSearchRow& b) { return b.gpsTime < a.gpsTime; });
}

void BM_GpsResultLoad(benchmark::State& state) {
    // Called only to have the records generated before timing starts.
    Records();
    for (auto _ : state) {
        Stores s = Load();
        benchmark::DoNotOptimize(s.all.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GpsResultLoad)->Unit(benchmark::kMillisecond);

void BM_GpsResultPage(benchmark::State& state) {
    const Stores& s = Loaded();
    int page = 0;
    for (auto _ : state) {
        // page runs from 0 to 99, so the last slice, 99,000 to 100,000, ends exactly at
        // s.all.end(). This holds while kRows is a multiple of 1,000.
        std::vector<GpsSearchRow> shown(s.all.begin() + page * 1000, s.all.begin() + page * 1000 + 1000);
        benchmark::DoNotOptimize(shown.data());
        page = (page + 1) % (kRows / 1000);
    }
}
BENCHMARK(BM_GpsResultPage)->Unit(benchmark::kMicrosecond);

void BM_GpsResultSortPage(benchmark::State& state) {
    const Stores& s = Loaded();
    // These rows all belong to the third vehicle and start in ascending time order, 30 s apart.
    std::vector<GpsSearchRow> shown(s.all.begin() + 50000, s.all.begin() + 51000);
    bool ascending = false;
    for (auto _ : state) {
        SortByTime(shown, ascending);
        // Flipping the direction gives the next pass rows in the opposite order; otherwise all
        // passes after the first would sort rows already in order.
        ascending = !ascending;
    }
}
BENCHMARK(BM_GpsResultSortPage)->Unit(benchmark::kMicrosecond);

void BM_GpsResultSortAll(benchmark::State& state) {
    // A copy made outside the loop, because sorting in place must not disturb the shared rows
    // other benchmarks read.
    std::vector<GpsSearchRow> shown = Loaded().all;
    bool ascending = false;
    for (auto _ : state) {
        SortByTime(shown, ascending);
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GpsResultSortAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
