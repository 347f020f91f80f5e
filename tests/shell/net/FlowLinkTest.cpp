// The flow link against the simulated flow service on loopback, with the
// system clock replaced by a manual one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "shell/net/FlowMessages.h"
#include "shell/net/KvAccessDatabase.h"
#include "shell/ProgramState.h"
#include "sim/core/Scenario.h"
#include "sim/flow/FlowService.h"
#include "win/Clock.h"
#include "win/CodePage.h"

namespace {

struct Reply {
    unsigned short sequence;
    std::string text2, day, dayValue, monthValue;
};

class FlowLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetClock(&clock_);
        ASSERT_TRUE(service_.Start(sim::ServiceOptions{}));
        program::SetLoginValues({L"127.0.0.1", L"admin", L"密码"});
        link_.SetPort(service_.Port());
        link_.SetReplyCallback(&FlowLinkTest::OnReply, this);
    }
    void TearDown() override {
        link_.StopThreads();
        service_.Stop();
        win::SetClock(nullptr);
    }

    static void OnReply(unsigned short sequence, std::string text2, std::string day, std::string a, std::string b,
                        void* context) {
        auto* self = static_cast<FlowLinkTest*>(context);
        std::lock_guard<std::mutex> g(self->lock_);
        self->replies_.push_back({sequence, text2, day, a, b});
    }
    std::vector<Reply> Replies() {
        std::lock_guard<std::mutex> g(lock_);
        return replies_;
    }
    std::size_t ReplyCount() { return Replies().size(); }

    // Moves the clock in steps of `step` ms until `done` holds; at most
    // `limitMs` of real time.
    template <class F>
    bool Pump(F done, std::uint64_t step, int limitMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            clock_.Advance(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    sim::FlowService::Seen Seen() { return service_.Snapshot(); }
    bool LoggedIn(int n) {
        return Pump([&] { return Seen().acceptedLogins >= n && link_.IsConnected(); }, 10);
    }
    int Query(const std::string& id, const std::string& first, const std::string& last) {
        std::uint8_t body[FlowQueryBody::kSize];
        FlowQueryBody{id, first, last}.Encode(body);
        return link_.QueueFlowRequest(body, sizeof body);
    }

    win::ManualClock clock_;
    sim::FlowService service_{{{{"admin", win::WideToCp936(L"密码")}}, {"10001", "10002"}}};
    CKvAccessDatabase link_;
    std::mutex lock_;
    std::vector<Reply> replies_;
};

}  // namespace

TEST_F(FlowLinkTest, LoginFrameBytes) {
    link_.StartThreads();
    ASSERT_TRUE(LoggedIn(1));
    // The service checked the password in its field and kept the frame without it.
    EXPECT_EQ(Seen().refusedLogins, 0);
    const auto frame = Seen().loginFrames.at(0);
    ASSERT_EQ(frame.size(), 96u);
    std::uint8_t want[96] = {};
    want[16] = want[17] = 0x01;
    const std::uint8_t head[] = {0, 0, 0, 76, 0, 0, 0x9C, 0x43, 0, 0, 0x01, 0x00};
    std::memcpy(want + 20, head, sizeof head);
    std::memcpy(want + 32, "admin", 5);
    EXPECT_EQ(0, std::memcmp(frame.data(), want, sizeof want));
}

// Raw clients against the service: the number of connections is bounded, a
// silent one is let go, and only a few logins are kept.
TEST(FlowServiceLimits, ConnectionsAreBoundedAndSilentOnesClosed) {
    sim::FlowService service{{{{"admin", "pw"}}, {"10001"}}};
    service.SetLimits(2, 300);
    ASSERT_TRUE(service.Start(sim::ServiceOptions{}));
    auto connect = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(service.Port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        timeval tv{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    };
    auto closedByPeer = [](int fd) {
        char c;
        return ::recv(fd, &c, 1, 0) == 0;
    };
    const int a = connect(), b = connect();
    for (int i = 0; i < 500 && service.Snapshot().connections < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int third = connect();
    EXPECT_TRUE(closedByPeer(third));
    EXPECT_TRUE(closedByPeer(a));
    EXPECT_TRUE(closedByPeer(b));
    for (int fd : {a, b, third}) ::close(fd);
    service.Stop();
}

// Four unanswered heartbeats 20 s apart; the link is rebuilt when the fifth is
// due.
TEST_F(FlowLinkTest, SilentServerGetsFourHeartbeatsThenANewLogin) {
    link_.StartThreads();
    ASSERT_TRUE(LoggedIn(1));
    service_.SetSilent(true);
    // Small steps: the service sees each heartbeat long before the next is due.
    ASSERT_TRUE(Pump([&] { return Seen().heartbeats == 4; }, 100, 30000));
    EXPECT_EQ(Seen().acceptedLogins, 1);
    EXPECT_TRUE(Pump([&] { return link_.Credit() == -1; }, 1));
    service_.SetSilent(false);
    ASSERT_TRUE(Pump([&] { return Seen().acceptedLogins == 2; }, 1000));
    EXPECT_EQ(Seen().heartbeats, 4);
}

TEST_F(FlowLinkTest, AnsweredHeartbeatsKeepTheLink) {
    link_.StartThreads();
    ASSERT_TRUE(LoggedIn(1));
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(Pump([&] { return Seen().heartbeats == k; }, 1000)) << k;
        // Small steps: the receive thread's pauses need the clock to move.
        ASSERT_TRUE(Pump([&] { return link_.Credit() == CKvAccessDatabase::kCredit; }, 1)) << k;
    }
    EXPECT_EQ(Seen().acceptedLogins, 1);
}

TEST_F(FlowLinkTest, MonthQueryDeliversADailyRecordEach) {
    link_.StartThreads();
    ASSERT_TRUE(LoggedIn(1));
    const int seq = Query("10001", "2024-02-01", "2024-02-29");
    ASSERT_TRUE(Pump([&] { return ReplyCount() == 29; }, 10));
    const auto replies = Replies();
    int month = 0;
    for (int d = 1; d <= 29; ++d) {
        const Reply& r = replies[static_cast<std::size_t>(d - 1)];
        char day[32];
        std::snprintf(day, sizeof day, "2024-02-%02d", d);
        EXPECT_EQ(r.sequence, static_cast<unsigned short>(seq));
        EXPECT_EQ(r.text2, "10001");
        EXPECT_EQ(r.day, day);
        EXPECT_EQ(r.dayValue, sim::FlowService::DayValue("10001", day));
        month += std::stoi(r.dayValue);
        EXPECT_EQ(r.monthValue, std::to_string(month));
    }
    // A reply of exactly 76 bytes (unknown vehicle) holds no record.
    Query("99999", "2024-02-01", "2024-02-29");
    ASSERT_TRUE(Pump([&] { return Seen().queries == 2; }, 10));
    Query("10002", "2024-03-31", "2024-03-31");
    ASSERT_TRUE(Pump([&] { return ReplyCount() == 30; }, 10));
    EXPECT_EQ(Replies().back().day, "2024-03-31");
}

// Reply bodies around the receive limit: whole 64-byte records are delivered,
// a body over 948 bytes drops the connection, which is rebuilt.
TEST_F(FlowLinkTest, ReplyBodySizes) {
    link_.StartThreads();
    ASSERT_TRUE(LoggedIn(1));
    struct Case {
        int body;
        std::size_t records;
    } cases[] = {{100, 1}, {948, 14}, {64, 1}, {63, 0}};
    std::size_t total = 0;
    for (const auto& c : cases) {
        service_.SetNextReplyBodySize(c.body);
        Query("10001", "2024-02-01", "2024-02-29");
        total += c.records;
        // A marker query after each case shows that the case's reply is in.
        Query("10002", "2024-01-05", "2024-01-05");
        ASSERT_TRUE(Pump([&] { return ReplyCount() == total + 1; }, 10)) << c.body;
        ++total;
        EXPECT_EQ(Replies().back().day, "2024-01-05") << c.body;
    }
    EXPECT_EQ(Seen().acceptedLogins, 1);

    service_.SetNextReplyBodySize(949);
    Query("10001", "2024-02-01", "2024-02-29");
    ASSERT_TRUE(Pump([&] { return Seen().acceptedLogins == 2; }, 100));
    EXPECT_EQ(ReplyCount(), total);
    // Receiving resumes after its pause on the new connection.
    Query("10002", "2024-01-05", "2024-01-05");
    ASSERT_TRUE(Pump([&] { return ReplyCount() == total + 1; }, 100));
}

TEST_F(FlowLinkTest, ReconnectsAfterTheServerDropsTheConnection) {
    link_.StartThreads();
    ASSERT_TRUE(LoggedIn(1));
    service_.DropConnections();
    ASSERT_TRUE(Pump([&] { return Seen().acceptedLogins == 2; }, 100));
    Query("10001", "2024-02-10", "2024-02-10");
    ASSERT_TRUE(Pump([&] { return ReplyCount() == 1; }, 100));
    EXPECT_EQ(Replies()[0].day, "2024-02-10");
}

TEST_F(FlowLinkTest, RefusedAndUnsendableLogins) {
    program::SetLoginValues({L"127.0.0.1", L"admin", L"wrong"});
    link_.StartThreads();
    ASSERT_TRUE(Pump([&] { return Seen().refusedLogins >= 2; }, 100));
    EXPECT_EQ(Seen().acceptedLogins, 0);

    // A user name that does not fit its 32-byte field is never sent.
    link_.StopThreads();
    const int connections = Seen().connections;
    program::SetLoginValues({L"127.0.0.1", std::wstring(32, L'u'), L"pw"});
    link_.StartThreads();
    Pump([] { return false; }, 100, 300);  // a few seconds of retries
    EXPECT_EQ(Seen().connections, connections);
}

TEST_F(FlowLinkTest, RequestsWithoutConnectionAreDropped) {
    program::SetLoginValues({L"", L"admin", L"密码"});  // before the first login: no server yet
    link_.StartThreads();
    Query("10001", "2024-02-10", "2024-02-10");
    ASSERT_TRUE(Pump([&] { return clock_.NowMs() > 1'000'000 + 3000; }, 100));
    program::SetLoginValues({L"127.0.0.1", L"admin", L"密码"});
    ASSERT_TRUE(LoggedIn(1));
    Pump([&] { return clock_.NowMs() > 1'000'000 + 6000; }, 100);
    EXPECT_EQ(Seen().queries, 0);
    EXPECT_EQ(ReplyCount(), 0u);
}

// The service as norvane-sim runs it, from the default scenario's users and
// vehicles.
TEST(FlowLinkScenario, DefaultScenarioAnswersAMonth) {
    sim::Scenario scenario;
    std::string error;
    ASSERT_TRUE(sim::LoadScenario(NORVANE_SOURCE_DIR "/sim/scenarios/default.ini", scenario, error)) << error;
    ASSERT_FALSE(scenario.vehicles.empty());
    auto service = sim::MakeFlowService(scenario);
    ASSERT_TRUE(service->Start(sim::ServiceOptions{}));
    program::SetLoginValues({L"127.0.0.1", win::Utf8ToWide(scenario.users[0].name), win::Utf8ToWide(scenario.users[0].password)});
    std::atomic<int> records{0};
    {
        CKvAccessDatabase link;
        link.SetPort(service->Port());
        link.SetReplyCallback([](unsigned short, std::string, std::string, std::string, std::string, void* ctx) {
            ++*static_cast<std::atomic<int>*>(ctx);
        }, &records);
        link.StartThreads();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!link.IsConnected() && std::chrono::steady_clock::now() < end)  // queries without a link are lost
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::uint8_t body[FlowQueryBody::kSize];
        FlowQueryBody{scenario.vehicles[0].id, "2026-11-01", "2026-11-30"}.Encode(body);
        link.QueueFlowRequest(body, sizeof body);
        while (records < 30 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    service->Stop();
    EXPECT_EQ(records.load(), 30);
}
