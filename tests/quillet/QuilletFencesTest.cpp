// Fences on the simulated server: creation, binding in batches, unbinding,
// deletion, and what each batch request carries.
#include "SimFixture.h"

#include <algorithm>
#include <list>

namespace {

using Fences = SimFixture;

efcar_info_t Car(const std::string& id) {
    efcar_info_t c;
    c.BusID = id;
    return c;
}

// Counts the entries of a joined list as separators plus one, so "5&5&5" gives 3. The empty text
// is handled apart because it would otherwise count as 1.
size_t Items(const std::string& list, char sep) {
    return list.empty() ? 0 : static_cast<size_t>(std::count(list.begin(), list.end(), sep)) + 1;
}

// The steps build on each other: the id from AddEf is used for binding, listing and deleting, so
// their order matters.
TEST_F(Fences, LifeOfAFenceOnTheServer) {
    ef_info_t ef;
    ef.Title = "Depot South";
    ef.Company = "2";
    ef.XYS = "121.40,31.10,200";
    ef.RegionType = "0";
    std::string id;
    ASSERT_EQ(0, q_.AddEf(ef, id));
    std::string refused;
    ASSERT_EQ(-1, q_.AddEf(ef_info_t{}, refused)) << "the service refuses a fence without a name";
    ASSERT_EQ(-3, q_.AddEf(ef, refused)) << "and one whose name its company already has";
    // With -3 the id argument receives the service's own negative answer, so it is not a usable
    // fence id.
    EXPECT_EQ("-4", refused);

    // The first vehicle gets rules of its own and the second keeps its defaults, so the list read
    // back shows both.
    std::list<efcar_info_t> cars{Car("10005"), Car("10006")};
    cars.front().RegionSpeed = "45";
    cars.front().StartTime = "7:30:00";
    cars.front().EndTime = "20:00:00";
    cars.front().RegionAttch[3] = 1;
    ASSERT_EQ(0, q_.ModifyEfCar(id.c_str(), cars, "2", 1));

    std::list<efcar_info_t> bound;
    ASSERT_EQ(0, q_.GetEfCar(id.c_str(), bound, "2"));
    ASSERT_EQ(2u, bound.size());
    EXPECT_EQ("45", bound.front().RegionSpeed);
    // The hour comes back with two digits, and the vehicle bound without times comes back with
    // midnight.
    EXPECT_EQ("07:30:00", bound.front().StartTime);
    EXPECT_EQ(1, bound.front().RegionAttch[3]);
    EXPECT_EQ("00:00:00", bound.back().StartTime);

    // The vehicle side: its fences, then unbind this one from it.
    std::list<ef_info_t> ofCar;
    ASSERT_EQ(0, q_.GetEfByCar(ofCar, "10006", "2"));
    ASSERT_EQ(1u, ofCar.size());
    EXPECT_EQ(0, q_.ModifyCarEf(Car("10006"), ofCar, "2", 0));
    EXPECT_EQ("D", Last().params.at(1).second);
    // Without clearing, the two records read earlier could still be in the list and spoil the
    // count of 1.
    bound.clear();
    ASSERT_EQ(0, q_.GetEfCar(id.c_str(), bound, "2"));
    EXPECT_EQ(1u, bound.size());

    EXPECT_EQ(1, q_.DelEf(id.c_str())) << "the service answers the number of fences deleted";
    EXPECT_EQ(-3, q_.GetEfCar(id.c_str(), bound, "2"));
    EXPECT_EQ(-1, q_.ModifyEfCar(id.c_str(), cars, "2", 1)) << "binding to a deleted fence fails";
}

TEST_F(Fences, BindingItemsCarryTheirRules) {
    std::list<efcar_info_t> cars{Car("12"), Car("12")};
    for (auto& c : cars) {
        // Flags 0 and 2 travel as one number, 1 + 4 = 5, the second field of the items below.
        c.RegionAttch[0] = c.RegionAttch[2] = 1;
        c.RegionSpeed = "60";
        c.StartTime = "08:00:00";
        c.EndTime = "18:30:00";
        c.TimeLen = "10";
    }
    Answer("1");
    EXPECT_EQ(0, q_.ModifyEfCar("3", cars, "g", 1));
    const auto params = Last().params;
    ASSERT_EQ(4u, params.size());
    EXPECT_EQ("v_RegionID", params[0].first);
    EXPECT_EQ("A", params[1].second);
    EXPECT_EQ("g", params[2].second);
    // An item joins vehicle, flags, speed, start, end and TimeLen with '&', and a comma separates
    // items. Times get the fixed date 2000-1-1 in front. The same vehicle given twice is sent
    // twice.
    EXPECT_EQ("12&5&60&2000-1-1 08:00:00&2000-1-1 18:30:00&10,12&5&60&2000-1-1 08:00:00&2000-1-1 18:30:00&10",
              params[3].second);

    cars.front().BusID = "13";
    Answer("0");
    EXPECT_EQ(0, q_.ModifyEfCar("3", cars, "g", 0));
    // To unbind, the vehicle ids suffice and the rules are left out, although the list still holds
    // them.
    EXPECT_EQ("13,12", Last().params[3].second);

    ef_info_t a, b;
    a.RegionID = "7";
    b.RegionID = "9";
    Answer("0");
    EXPECT_EQ(0, q_.ModifyCarEf(Car("12"), {a, b}, "g", 2));  // any switch but 1 unbinds
    // Seen from the vehicle, the fence ids are joined with '&' instead of a comma, and the vehicle
    // comes third.
    const auto unbind = Last().params;
    EXPECT_EQ((std::pair<std::string, std::string>("v_Parameter", "7&9")), unbind[0]);
    EXPECT_EQ("D", unbind[1].second);
    EXPECT_EQ("12", unbind[2].second);

    // An empty start time is sent as midnight, whereas empty speed and TimeLen fields stay empty
    // between their separators.
    a.StartTime.clear();
    Answer("-4");
    EXPECT_EQ(-1, q_.ModifyCarEf(Car("12"), {a}, "g", 1)) << "a negative answer fails the batch";
    EXPECT_EQ("7&0&&2000-1-1 00:00:00&2000-1-1 00:00:00&", Last().params[0].second);
}

TEST_F(Fences, EmptyListsAndVehiclesSendNothing) {
    std::list<efcar_info_t> none;
    EXPECT_EQ(0, q_.ModifyEfCar("1", none, "1", 1));
    ef_info_t ef;
    ef.RegionID = "1";
    EXPECT_EQ(0, q_.ModifyCarEf(Car(""), {ef}, "1", 1));
    EXPECT_EQ(0u, SeenCount());
}

TEST_F(Fences, BatchesOf30ToBindAnd200ToUnbind) {
    std::list<efcar_info_t> cars;
    for (int i = 0; i < 65; ++i) cars.push_back(Car(std::to_string(i)));
    // One answer is queued per expected request: 65 vehicles make batches of 30, 30 and 5.
    for (int i = 0; i < 3; ++i) Answer("1");
    EXPECT_EQ(0, q_.ModifyEfCar("1", cars, "1", 1));
    auto seen = service_->Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(30u, Items(seen[0].params[3].second, ','));
    EXPECT_EQ(30u, Items(seen[1].params[3].second, ','));
    EXPECT_EQ(5u, Items(seen[2].params[3].second, ','));

    // Forgetting the earlier requests makes seen[0] the first unbinding batch. The 450 fences then
    // go out as 200, 200 and 50.
    service_->ClearSeen();
    std::list<ef_info_t> efs(450);
    for (auto& e : efs) e.RegionID = "5";
    Answer("0");
    Fail(sim::Fault::Http500);  // the middle batch fails ...
    Answer("0");
    // One failed batch makes the whole call -1, even though the batches before and after it were
    // answered with success.
    EXPECT_EQ(-1, q_.ModifyCarEf(Car("10001"), efs, "1", 0));
    seen = service_->Seen();
    ASSERT_EQ(3u, seen.size()) << "... and the last one is still sent";
    EXPECT_EQ(200u, Items(seen[0].params[0].second, '&'));
    EXPECT_EQ(200u, Items(seen[1].params[0].second, '&'));
    EXPECT_EQ(50u, Items(seen[2].params[0].second, '&'));
}

}  // namespace
