/*
 * Checks scenario texts and the data derived from them, without starting a service. The default
 * and large scenarios are loaded from the run directory, while the fleet rule and the error cases
 * are parsed from short texts written in the tests. The parsed scenario then feeds the generator
 * tests, which ask for a vehicle's events of a day and its position at a time. The tests share no
 * state: each loads or parses its own scenario.
 */
#include "core/DataGen.h"
#include "core/Scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace {

// Falls back to the current directory when NORVANE_RUN_DIR is unset. A failed load marks the test
// as failed but still returns the scenario, since ASSERT macros cannot be used in a function that
// returns a value.
sim::Scenario Default() {
    sim::Scenario s;
    std::string error;
    const char* run = std::getenv("NORVANE_RUN_DIR");
    EXPECT_TRUE(sim::LoadScenario(std::string(run ? run : ".") + "/sim/default.ini", s, error)) << error;
    return s;
}

TEST(Scenario, DefaultHoldsTheFleetEveryServiceShares) {
    const sim::Scenario s = Default();
    EXPECT_GE(s.vehicles.size(), 50u);
    std::set<int> groups;
    for (const auto& g : s.groups) groups.insert(g.id);
    size_t boats = 0;
    for (const auto& v : s.vehicles) {
        EXPECT_TRUE(groups.count(v.group)) << v.id;
        EXPECT_GE(v.channels, 4);
        EXPECT_LE(v.channels, 8);
        // The comparison adds 1 for a boat and 0 otherwise; the two checks after the loop then
        // demand at least one boat and at least one other vehicle.
        boats += v.kind == sim::VehicleKind::Boat;
    }
    EXPECT_GT(boats, 0u);
    EXPECT_LT(boats, s.vehicles.size());
    // Parent 0 marks a top group; any other parent must be the id of a group in the scenario.
    for (const auto& g : s.groups) EXPECT_TRUE(g.parent == 0 || groups.count(g.parent)) << g.name;
    EXPECT_EQ(8089, s.ports.at("data"));
    EXPECT_FALSE(s.users.empty());
    EXPECT_NE(nullptr, s.Section("fences"));
    ASSERT_NE(nullptr, s.FindVehicle("沪A-1002"));
    EXPECT_EQ("10002", s.FindVehicle("沪A-1002")->id);
}

TEST(Scenario, FleetRuleGeneratesRegionsDepotsAndVehicles) {
    const std::string head =
        "[scenario]\nstart = 2026-11-01\n[groups]\n1 = Top | 0\n5 = Other | 0\n"
        "[routes]\n1 = 121.4,31.2 121.5,31.3\n2 = 121.1,31.0 121.2,31.1\n";
    sim::Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(head + "[fleet]\nregions = 2\ndepots = 3\nvehicles = 20\nfirst_id = 900\n"
                                          "offline_every = 4\n", s, error)) << error;
    // Two listed groups, two regions and 2 * 3 = 6 depots make ten.
    ASSERT_EQ(s.groups.size(), 2u + 2u + 6u);
    // Ids after the largest listed one; regions under the first group, depots under their region.
    EXPECT_EQ(s.groups[2].id, 6);
    EXPECT_EQ(s.groups[2].parent, 1);
    EXPECT_EQ(s.groups[2].name, "Region-01");
    // Each region is followed by its own depots: index 2 is the first region, 3 to 5 are its
    // depots, and the last entry is the third depot of region 2.
    EXPECT_EQ(s.groups[3].parent, 6);
    EXPECT_EQ(s.groups[3].name, "Depot-01-01");
    EXPECT_EQ(s.groups.back().name, "Depot-02-03");
    ASSERT_EQ(s.vehicles.size(), 20u);
    std::map<int, int> perDepot;
    int offline = 0;
    for (const sim::Vehicle& v : s.vehicles) {
        ++perDepot[v.group];
        offline += v.offlineAtStart;
    }
    EXPECT_EQ(perDepot.size(), 6u);  // spread evenly: 4, 4, 3, 3, 3, 3
    for (const auto& [g, n] : perDepot) EXPECT_TRUE(n == 3 || n == 4) << g;
    // One vehicle in four of the 20 starts offline: 20 / 4 = 5.
    EXPECT_EQ(offline, 5);
    EXPECT_EQ(s.vehicles[0].id, "900");
    EXPECT_EQ(s.vehicles[19].id, "919");
    // Generated names count from 1 while ids count from first_id, so the twentieth vehicle has id
    // 900 + 19 = 919.
    EXPECT_EQ(s.FindVehicle("FL-000020")->id, "919");
    // Refused are a zero region count, a negative vehicle count, an unknown key and ids past the
    // 64-bit range: three vehicles from 9223372036854775806 would end at ...808, above the largest
    // value ...807.
    for (const char* bad : {"regions = 0\n", "regions = 2\nvehicles = -1\n", "regions = 1\ncolour = red\n",
                            "regions = 1\nvehicles = 3\nfirst_id = 9223372036854775806\n"})
        EXPECT_FALSE(sim::ParseScenario(head + "[fleet]\n" + bad, s, error)) << bad;
    // Generated group ids follow the largest listed one: none are left above the largest int.
    EXPECT_FALSE(sim::ParseScenario(head + "[groups]\n2147483000 = Last | 0\n[fleet]\nregions = 2\ndepots = 500\n", s,
                                    error));
    // Two regions with 500 depots each need 2 + 1000 = 1002 ids; counted on from 2147483000 they
    // would reach 2147484002, above 2147483647.
    EXPECT_NE(error.find("group ids"), std::string::npos) << error;
    // Two vehicles from ...805 end at ...806, which still fits, so the range check must not refuse
    // ids merely for being near the limit.
    EXPECT_TRUE(sim::ParseScenario(head + "[fleet]\nregions = 1\nvehicles = 2\nfirst_id = 9223372036854775805\n", s,
                                   error)) << error;
    EXPECT_EQ(s.vehicles.back().id, "9223372036854775806");
}

TEST(Scenario, LargeScenarioHoldsAHundredThousandVehicles) {
    sim::Scenario s;
    std::string error;
    const char* run = std::getenv("NORVANE_RUN_DIR");
    ASSERT_TRUE(sim::LoadScenario(std::string(run ? run : ".") + "/sim/large.ini", s, error)) << error;
    EXPECT_EQ(s.vehicles.size(), 100000u);
    EXPECT_EQ(s.groups.size(), 321u);
    std::set<std::string> ids;
    // The set drops duplicates, so a size equal to the vehicle count proves that no id occurs
    // twice.
    for (const auto& v : s.vehicles) ids.insert(v.id);
    EXPECT_EQ(ids.size(), 100000u);
}

TEST(Scenario, ErrorsNameTheirPlace) {
    // Each text is paired with a fragment its error must contain. Entries are counted from 1
    // within their section, while a key before any section or an unclosed bracket is reported by
    // line. The rows with 20 channels and with kind car also lack a route, yet their errors must
    // name the channels and the kind.
    const std::pair<const char*, const char*> cases[] = {
        {"[scenario]\nstart = 2026-01-01\n[groups]\n1 = only a name\n", "[groups] entry 1"},
        {"[scenario]\nstart = someday\n", "[scenario] entry 1"},
        {"key = value\n", "line 1"},
        {"[scenario\n", "line 1"},
        {"[scenario]\nseed = 1\n", "start is missing"},
        {"[scenario]\nstart = 2026-01-01\n[vehicles]\n1 = a | 1 | 20 | m | v | bus | 1 | 1\n", "channels"},
        {"[scenario]\nstart = 2026-01-01\n[vehicles]\n1 = a | 1 | 4 | m | v | car | 1 | 1\n", "kind"},
        {"[scenario]\nstart = 2026-01-01\n[vehicles]\n1 = a | 1 | 4 | m | v | bus | 1 | 1\n", "no route"},
    };
    for (const auto& [text, where] : cases) {
        sim::Scenario s;
        std::string error;
        EXPECT_FALSE(sim::ParseScenario(text, s, error)) << text;
        EXPECT_NE(std::string::npos, error.find(where)) << error;
    }
}

TEST(Scenario, TimesReadAndWrite) {
    time_t t = 0;
    ASSERT_TRUE(sim::ParseTime("2026-11-20 08:05:03", t));
    EXPECT_EQ("2026-11-20 08:05:03", sim::FormatTime(t));
    // Slashes are accepted as well as dashes, and a date without a time means midnight.
    ASSERT_TRUE(sim::ParseTime("2026/11/20", t));
    EXPECT_EQ("2026-11-20 00:00:00", sim::FormatTime(t));
    EXPECT_FALSE(sim::ParseTime("20-11-2026", t));
    EXPECT_FALSE(sim::ParseTime("2026-13-01", t));
    EXPECT_FALSE(sim::ParseTime("", t));
}

TEST(DataGen, SameSeedSameHistoryAndEveryVehicleItsOwn) {
    const sim::Scenario s = Default();
    std::vector<sim::Event> a, b, c;
    const int64_t day = sim::FirstDay(s) + 3;
    sim::DayEvents(s, s.vehicles[0], sim::DataKind::Alarm, 12, day, a);
    sim::DayEvents(s, s.vehicles[0], sim::DataKind::Alarm, 12, day, b);
    sim::DayEvents(s, s.vehicles[1], sim::DataKind::Alarm, 12, day, c);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].r, b[i].r);
    // Two vehicles must differ in the number of events or in the first event's r. The size test
    // guards a[0]; c[0] is reached only when both sizes are equal.
    EXPECT_TRUE(a.size() != c.size() || (a.size() && a[0].r != c[0].r));
    // The vector is reused, so this also requires DayEvents to drop what it held from the earlier
    // day.
    sim::DayEvents(s, s.vehicles[0], sim::DataKind::Alarm, 12, sim::LastDay(s) + 1, a);
    EXPECT_TRUE(a.empty()) << "no history after the last day";

    // Positions stay on the route's box and the distance grows through the day.
    const time_t noon = static_cast<time_t>(day) * 86400 + 12 * 3600;
    const sim::Fix f1 = sim::PositionAt(s, s.vehicles[0], noon), f2 = sim::PositionAt(s, s.vehicles[0], noon + 600);
    EXPECT_GT(f2.kmOfDay, f1.kmOfDay);
    EXPECT_NEAR(121.45, f1.lon, 0.2);
    EXPECT_NEAR(31.23, f1.lat, 0.2);
}

}  // namespace
