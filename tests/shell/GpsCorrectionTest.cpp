/*
 * Tests the way back from shifted map coordinates to WGS-84 through a lookup grid. The grid
 * belongs to the whole process and is filled by LoadGpsCorrectionTable from the program folder, so
 * the order of the tests matters: first no grid, then an identity table written here, then the
 * table of the run folder. Each test sets the folder, loads, and only then converts.
 */
#include "resources/GPS/Gcj02.h"
#include "shell/GpsCorrection.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace {

// Points the program folder somewhere for one scope and clears it on the way out, also when an
// ASSERT leaves the test early.
struct ProgramFolder {
    explicit ProgramFolder(const std::string& folder) { win::SetProgramFolder(win::Utf8ToWide(folder)); }
    ~ProgramFolder() { win::SetProgramFolder(L""); }
};

struct Point {
    double lon, lat;
};

}  // namespace

// Declared first: the grids are still zero in this process.
TEST(Mars2Wgs, ZeroGridsBeforeALoadLeaveTheRange) {
    // A refused point is still handed back: the outputs receive the input coordinates along with
    // -2.
    double lon = 0, lat = 0;
    EXPECT_EQ(Mars2Wgs(lon, 116.4, 39.9, lat), -2);
    EXPECT_EQ(lon, 116.4);
    EXPECT_EQ(lat, 39.9);
    testsupport::TempDir empty;
    ProgramFolder folder(empty.path());
    EXPECT_FALSE(LoadGpsCorrectionTable());
}

TEST(Mars2Wgs, IdentityGridKeepsInsidePointsAndRefusesOutsideOnes) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "GPS");
    {
        // The inner block closes the stream, so the table is fully on disk before it is loaded.
        std::ofstream out(dir / "GPS/table.txt");
        // Values are in 1/100000 degree with steps of 0.1 degree, longitude running fastest. The
        // 660 columns run from 72.0 to 137.9 and the 450 rows from 10.0 to 54.9.
        for (int j = 0; j < 450; ++j)
            for (int i = 0; i < 660; ++i) out << (7200000 + 10000 * i) << ' ' << (1000000 + 10000 * j) << '\n';
    }
    ProgramFolder folder(dir.path());
    ASSERT_TRUE(LoadGpsCorrectionTable());
    // The upper edges read the last column and row only.
    for (Point p : {Point{72.0, 10.0}, Point{137.9, 54.9}, Point{137.9, 10.0}, Point{72.0, 54.9}, Point{100.23, 33.3}}) {
        double lon = 0, lat = 0;
        EXPECT_EQ(Mars2Wgs(lon, p.lon, p.lat, lat), 0) << p.lon << "," << p.lat;
        EXPECT_NEAR(lon, p.lon, 1e-9);
        EXPECT_NEAR(lat, p.lat, 1e-9);
    }
    double nan = std::numeric_limits<double>::quiet_NaN();
    for (Point p : {Point{71.99, 30.0}, Point{120.0, 55.0}, Point{138.0, 30.0}, Point{100.0, 9.99}, Point{nan, 30.0}}) {
        double lon = 1, lat = 1;
        EXPECT_EQ(Mars2Wgs(lon, p.lon, p.lat, lat), -2) << p.lon << "," << p.lat;
        // NaN is not equal to itself, so that case needs its own check.
        EXPECT_TRUE(lon == p.lon || (std::isnan(lon) && std::isnan(p.lon)));
        EXPECT_EQ(lat, p.lat);
    }
}

TEST(Mars2Wgs, GeneratedGridRecoversWgs84FromGcj02Images) {
    const char* run = std::getenv("NORVANE_RUN_DIR");
    ASSERT_NE(run, nullptr);
    ProgramFolder folder(run);
    ASSERT_TRUE(LoadGpsCorrectionTable());
    // Across the grid, on the meridian 105 E where the offset bends, and near
    // every edge (the images stay inside the range).
    const Point wgs[] = {
        {116.397, 39.909}, {121.4737, 31.2304}, {113.2644, 23.1291}, {104.0657, 30.6595}, {105.0, 35.0},
        {105.03, 20.17},   {72.05, 10.05},      {72.05, 54.8},       {137.8, 10.05},      {137.8, 54.8},
        {87.6168, 43.8256}, {126.6424, 45.7567}, {109.5, 18.25},     {80.0, 30.0},         {130.0, 50.0},
    };
    // Each true position is shifted to its GCJ-02 image, which the grid must bring back to within
    // 0.0002 degree, about 22 m of latitude.
    for (Point p : wgs) {
        gps::LonLat g = gps::WgsToGcj({p.lon, p.lat});
        double lon = 0, lat = 0;
        ASSERT_EQ(Mars2Wgs(lon, g.lon, g.lat, lat), 0) << p.lon << "," << p.lat;
        EXPECT_NEAR(lon, p.lon, 2e-4) << p.lon << "," << p.lat;
        EXPECT_NEAR(lat, p.lat, 2e-4) << p.lon << "," << p.lat;
    }
    // The exact upper corner: its image lies on the grid's last row and column.
    double lon = 0, lat = 0;
    // Here the corner is itself the shifted point, so the result is checked the other way round,
    // by shifting it again.
    ASSERT_EQ(Mars2Wgs(lon, 137.9, 54.9, lat), 0);
    gps::LonLat back = gps::WgsToGcj({lon, lat});
    EXPECT_NEAR(back.lon, 137.9, 2e-4);
    EXPECT_NEAR(back.lat, 54.9, 2e-4);
}
