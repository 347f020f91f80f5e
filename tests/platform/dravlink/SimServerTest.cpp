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
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "SimHarness.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"
#include "Recordings.h"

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

// At most max_connections; those that have not logged in hold a quarter of
// the places at most and the oldest gives way, so connections that never log
// in cannot lock the users out; they and silent users are closed in time.
TEST(SimServer, ConnectionsAreBoundedAndIdleOnesNeverLockUsersOut) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(
        With("max_connections = 4\nlogin_timeout_ms = 1500\nidle_timeout_ms = 2000\n"))));
    auto loggedIn = [&](int n) {
        std::vector<std::unique_ptr<RawClient>> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(std::make_unique<RawClient>(sim.Port()));
            if (!out.back()->Login("admin", "secret1")) ADD_FAILURE() << "login " << i;
        }
        return out;
    };
    auto users = loggedIn(2);
    // Silent connections: each newcomer pushes the one that waits out.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 6; ++i) silent.push_back(std::make_unique<RawClient>(sim.Port()));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(silent[static_cast<std::size_t>(i)]->ClosedWithin(2000)) << i;
    // Users still get in while a silent one waits, up to the house's size.
    auto more = loggedIn(2);
    EXPECT_TRUE(silent.back()->ClosedWithin(2000));
    EXPECT_EQ(sim.ConnectionCount(), 4);
    RawClient fifth(sim.Port());
    EXPECT_TRUE(fifth.ClosedWithin(2000));  // a full house of users takes no more
    users.clear();
    more.clear();
    // The server notices the users' closes on its own threads.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim.OpenConnectionCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sim.OpenConnectionCount(), 0);
    // A connection that never logs in is closed after the login time-out.
    RawClient quiet(sim.Port());
    EXPECT_TRUE(quiet.ClosedWithin(5000));
    RawClient late(sim.Port());
    ASSERT_TRUE(late.Login("admin", "secret1"));
    // A logged-in connection that says nothing is closed after the idle time-out.
    EXPECT_TRUE(late.ClosedWithin(5000));
    sim.Stop();
}

// Recording transfers (request 135) need their recordings made first: they
// are bounded per connection and in all, and a few threads make them.
TEST(SimServer, RecordingTransfersInFlightAreBounded) {
    constexpr std::uint32_t kDay = 1793491200;  // the scenario's first day
    auto threads = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario()));
    const auto files = sim::device::FindRecordings("D001", 4, 15, 16, kDay, kDay + 86400, 40);
    ASSERT_EQ(files.size(), 40u);
    const int before = threads();
    constexpr int kClients = 5;
    std::vector<std::unique_ptr<RawClient>> clients;
    int accepted = 0;
    auto transfer = [&](RawClient& c, const sim::device::RecordingFile& f) {
        auto r = c.Request(135, {Field::Of("D001"), Field::Of(f.name), Field::Of(0), Field::Of(0), Field::Of(60),
                                 Field::Of(0)});
        if (!r) return -1;
        return r->code == proto::kOk ? 0 : r->Int(0);
    };
    for (int k = 0; k < kClients; ++k) {
        clients.push_back(std::make_unique<RawClient>(sim.Port()));
        ASSERT_TRUE(clients.back()->Login("admin", "secret1"));
        for (int i = 0; i < 8; ++i) {
            const int r = transfer(*clients.back(), files[static_cast<std::size_t>(k * 8 + i)]);
            EXPECT_TRUE(r == 0 || r == 7) << r;
            accepted += r == 0;
        }
    }
    EXPECT_EQ(accepted, 16);  // 4 per connection, 16 in all
    // Two threads per connection, the recordings' few makers and what the
    // service starts on its first requests; never a thread per transfer.
    EXPECT_LE(threads() - before, 2 * kClients + static_cast<int>(sim::device::RecordingCache::kMakers) + 2);
    // A connection that ends its file session frees its places.
    ASSERT_TRUE(clients[0]->Request(23, {Field::Of("D001")}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool again = false;
    while (!again && std::chrono::steady_clock::now() < end) {
        again = transfer(*clients[0], files[0]) == 0;
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(again);
    sim.Stop();
}

TEST(SimServer, PlaybackRangesAndOperationsAreChecked) {
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario()));
    RawClient client(sim.Port());
    ASSERT_TRUE(client.Login("admin", "secret1"));
    constexpr std::int32_t kDay = 1793491200;  // the scenario's first day
    auto play = [&](std::int32_t channel, std::int32_t start, std::int32_t end) {
        return client.Request(45, {Field::Of("D001"), Field::Of(channel), Field::Of(16), Field::Of(start),
                                   Field::Of(end)});
    };
    auto op = [&](std::uint32_t id, std::int32_t what, std::int32_t value) {
        auto r = client.Request(proto::kOpPlayback, {Field::Of("D001"), Field::Of(static_cast<std::int32_t>(id)),
                                                     Field::Of(what), Field::Of(value)});
        return r ? static_cast<int>(r->code == proto::kOk ? 0 : r->Int(0)) : -1;
    };
    struct Case {
        std::int32_t channel, start, end;
        bool ok;
    } cases[] = {
        {0, kDay, kDay + 60, true},
        {-1, kDay, kDay + 60, true},             // any channel
        {4, kDay, kDay + 60, false},             // the recorder has 4
        {0, kDay + 60, kDay + 60, false},        // empty
        {0, kDay, kDay + 32 * 86400, false},     // beyond a month
        {0, INT32_MAX, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        auto r = play(c.channel, c.start, c.end);
        ASSERT_TRUE(r) << c.channel << " " << c.start << " " << c.end;
        EXPECT_EQ(r->code == proto::kOk, c.ok) << c.channel << " " << c.start << " " << c.end;
        if (r->code != proto::kOk) continue;
        EXPECT_EQ(r->Int(2), 352);
        EXPECT_EQ(r->Int(3), 288);
        EXPECT_EQ(op(r->id, proto::kPlaybackStop, 0), 0);
    }
    EXPECT_EQ(sim.RunningPlaybacks(), 0);  // a stop ends it before its answer

    // Unknown playbacks and operations are refused; seeks are kept in range,
    // and one past the end ends the playback as its end does.
    auto r = play(0, kDay, kDay + 60);
    ASSERT_TRUE(r && r->code == proto::kOk);
    const std::uint32_t id = r->id;
    EXPECT_EQ(op(id + 1000, proto::kPlaybackPause, 1), 8);
    EXPECT_EQ(op(id, 9, 0), 8);
    EXPECT_EQ(op(id, proto::kPlaybackSpeed, INT32_MIN), 0);
    EXPECT_EQ(op(id, proto::kPlaybackSeek, INT32_MIN), 0);
    EXPECT_EQ(op(id, proto::kPlaybackSeek, INT32_MAX), 0);
    bool ended = false;
    for (const Frame& f : client.events) ended = ended || (f.code == proto::kEvPlaybackEnded && f.Int(2) == 0);
    while (!ended) {
        auto f = client.Next(5000);
        ASSERT_TRUE(f) << "the playback never ended";
        ended = f->kind == proto::Kind::Event && f->code == proto::kEvPlaybackEnded && f->Int(1) == static_cast<std::int32_t>(id) &&
                f->Int(2) == 0;
    }
    EXPECT_EQ(op(id, proto::kPlaybackPause, 0), 8);

    // A connection plays at most 16 recordings at once.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(play(0, kDay, kDay + 60)->code, proto::kOk) << i;
    r = play(0, kDay, kDay + 60);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Int(0), 7);
    sim.Stop();
    EXPECT_EQ(sim.RunningPlaybacks(), 0);
}
