// The simulated device service as a server, seen from raw protocol clients:
// each user's view of the fleet, a client that stops reading, hostile ranges
// and frames, and the bounds on connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "SimHarness.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

using namespace dravlink;
using proto::Field;
using proto::Frame;
using dravtest::RawClient;

namespace {

std::string With(const std::string& settings) {
    std::string text = dravtest::kScenario;
    const std::string section = "[device]\n";
    text.insert(text.find(section) + section.size(), settings);
    return text;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(SimServer, UsersSeeTheGroupsAndVehiclesOfTheirOwnGroupOnly) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario()));
    RawClient admin(sim.Port()), viewer(sim.Port());
    ASSERT_TRUE(admin.Login("admin", "secret1"));
    ASSERT_TRUE(viewer.Login("viewer", "view2"));

    EXPECT_EQ(admin.List(proto::kOpGroups).size(), 4u);
    EXPECT_EQ(admin.List(proto::kOpDevices).size(), 4u);
    // The viewer's group (City_Buses) is the top of its view; Night lies under it.
    EXPECT_EQ(viewer.List(proto::kOpGroups),
              (std::vector<std::string>{"GROUPNAME:City_Buses PARENTGROUP:", "GROUPNAME:Night PARENTGROUP:City_Buses"}));
    const auto devices = viewer.List(proto::kOpDevices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(StartsWith(devices[0], "DEVICEID:D001 "));
    EXPECT_TRUE(StartsWith(devices[1], "DEVICEID:D002 "));

    // A vehicle of another group is unknown to the viewer, by id and by name.
    for (const char* other : {"D003", "BOAT-003"}) {
        auto r = viewer.Request(57, {Field::Of(other), Field::Of("BUSINFO")});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, proto::kFailed);
        EXPECT_EQ(r->Int(0), 2);
    }
    auto own = viewer.Request(57, {Field::Of("D002"), Field::Of("BUSINFO")});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->code, proto::kOk);

    // Events follow the same view.
    sim.SetOnline("D003", false);
    sim.SetOnline("D001", false);
    ASSERT_TRUE(admin.Request(proto::kOpKeepAlive, {}));
    ASSERT_TRUE(viewer.Request(proto::kOpKeepAlive, {}));
    const auto adminSaw = admin.EventTexts(3), viewerSaw = viewer.EventTexts(3);
    ASSERT_EQ(adminSaw.size(), 2u);
    ASSERT_EQ(viewerSaw.size(), 1u);
    EXPECT_TRUE(StartsWith(viewerSaw[0], "DEVICEID:D001 "));
    sim.Stop();
}

TEST(SimServer, AClientThatStopsReadingIsDroppedWhileTheOthersGetEveryEvent) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(With("send_queue_bytes = 65536\n"))));
    RawClient stuck(sim.Port(), 4096), reader(sim.Port());
    ASSERT_TRUE(stuck.Login("admin", "secret1"));
    ASSERT_TRUE(reader.Login("admin", "secret1"));
    // Far more than the stuck client's socket and queue hold.
    // The reader keeps up (the producer waits for it now and then); the
    // stuck client falls further behind with every event.
    constexpr int kEvents = 100000;
    std::atomic<int> got{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kEvents && !done; ++i) {
            sim.SendGps("D001");
            while (i - got > 200 && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got < kEvents && std::chrono::steady_clock::now() < end)
        if (auto f = reader.Next(100); f && f->code == 5) ++got;
    done = true;
    EXPECT_EQ(got, kEvents);
    // The stuck client was cut off: what it reads now ends with the close.
    EXPECT_TRUE(stuck.ClosedWithin(5000));
    sim.Stop();  // also frees a producer that the stuck client would hold
    producer.join();
    EXPECT_EQ(sim.ConnectionCount(), 0);
}

TEST(SimServer, EventFileRangesAreCheckedWithoutOverflow) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario()));
    RawClient client(sim.Port());
    ASSERT_TRUE(client.Login("admin", "secret1"));
    struct Case {
        std::int32_t start, end;
        bool ok;
    } cases[] = {
        {1700000000, 1700000600, true},   // the longest recording
        {1700000000, 1700000601, false},  // one second more
        {1700000000, 1700000000, false},  // empty
        {INT32_MIN + 10, INT32_MAX - 10, false},  // wraps in 32 bits
        {INT32_MAX, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        auto r = client.Request(111, {Field::Of("D001"), Field::Of(0), Field::Of(c.start), Field::Of(c.end)});
        ASSERT_TRUE(r) << c.start << " " << c.end;
        EXPECT_EQ(r->code == proto::kOk, c.ok) << c.start << " " << c.end;
        if (c.ok) {
            EXPECT_EQ(r->Int(1), 44 + 600 * 16000);  // the size is announced with the answer
        }
    }
    sim.Stop();
}

TEST(SimServer, OnlySmallFramesTravelBeforeTheLogin) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario()));
    {
        // A header announcing 16 MiB ends the connection before any payload.
        RawClient c(sim.Port());
        std::string header = proto::EncodeFrame(Frame{});
        const std::uint32_t big = proto::kMaxPayload;
        for (int i = 0; i < 4; ++i) header[12 + i] = static_cast<char>(big >> (8 * i));
        ASSERT_TRUE(c.socket.SendAll(header.substr(0, proto::kHeaderSize)));
        EXPECT_TRUE(c.ClosedWithin(2000));
    }
    {
        RawClient c(sim.Port());
        EXPECT_FALSE(c.Login("admin", std::string(8192, 'x')));
        EXPECT_TRUE(c.ClosedWithin(2000));
    }
    // Once logged in, large requests are fine.
    RawClient c(sim.Port());
    ASSERT_TRUE(c.Login("admin", "secret1"));
    auto r = c.Request(134, {Field::Of("D001"), Field::Of(std::string(1 << 20, ' '))});
    ASSERT_TRUE(r);
    EXPECT_FALSE(c.closed);
    sim.Stop();
}

TEST(SimServer, ConnectionsAreBoundedAndSilentOnesClosed) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(
        With("max_connections = 3\nlogin_timeout_ms = 400\nidle_timeout_ms = 600\n"))));
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<RawClient>(sim.Port()));
    while (sim.OpenConnectionCount() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    RawClient fourth(sim.Port());
    EXPECT_TRUE(fourth.ClosedWithin(2000));  // a full house takes no more
    // Connections that never log in are closed after the login time-out.
    for (auto& c : silent) EXPECT_TRUE(c->ClosedWithin(3000));
    RawClient late(sim.Port());
    ASSERT_TRUE(late.Login("admin", "secret1"));
    // A logged-in connection that says nothing is closed after the idle time-out.
    EXPECT_TRUE(late.ClosedWithin(3000));
    sim.Stop();
}
