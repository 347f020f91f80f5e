// Broken servers and unusable objects: every failure ends as the method's
// failure result, records read before it stay, and nothing crashes or leaks.
#include "SimFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kFaultFrom = "2026-11-20 00:00:00";
constexpr const char* kFaultTo = "2026-11-20 23:59:59";

// Runs the same test once per kind of server fault, with a short client time-out in the
// environment for the length of that test.
class Faults : public SimFixture, public ::testing::WithParamInterface<sim::Fault> {
protected:
    void SetUp() override {
        // The connector's 20 minutes, shortened for the stalling server (yet
        // long enough for the answered calls on a loaded two-core machine).
        setenv("NORVANE_SOAP_TIMEOUT_MS", "1500", 1);
        // The base set-up comes after setenv, so whatever it creates already finds the short
        // time-out in the environment.
        SimFixture::SetUp();
    }
    void TearDown() override {
        SimFixture::TearDown();
        // Removed again so that later tests in the same process do not inherit the 1.5 seconds.
        unsetenv("NORVANE_SOAP_TIMEOUT_MS");
    }
};

// A scripted fault serves one request, so Fail is repeated before each call that should break. The
// last call has none scripted and must succeed. The failure result depends on the method: -1 for
// counts, rows and pictures, -2 for the fence calls, and the text "error" for Hello.
TEST_P(Faults, EndAsTheFailureResultOfEachKindOfMethod) {
    std::vector<HistoryGPS_t> rows;
    // Five rows are read first, so that the failing request for page 2 can show that it neither
    // clears nor extends the caller's vector.
    ASSERT_EQ(0, q_.GetHistoryGPSData("10001", "1", "5", kFaultFrom, kFaultTo, rows));
    ASSERT_EQ(5u, rows.size());

    Fail(GetParam());
    EXPECT_EQ(-1, q_.GetHistoryGPSData("10001", "2", "5", kFaultFrom, kFaultTo, rows));
    EXPECT_EQ(5u, rows.size()) << "rows of the earlier call stay";
    Fail(GetParam());
    std::list<ef_info_t> efs;
    EXPECT_EQ(-2, q_.GetEf(efs, "1"));
    Fail(GetParam());
    // A recognisable value shows whether a failed call writes to its output argument.
    std::string newId = "kept";
    EXPECT_EQ(-2, q_.AddEf(ef_info_t{}, newId));
    EXPECT_EQ("kept", newId);
    Fail(GetParam());
    EXPECT_EQ("error", q_.Hello("a", "b"));
    Fail(GetParam());
    // The 0xEE filling makes any byte written by the failed call visible in the comparison below.
    std::vector<unsigned char> buf(16, 0xEE);
    EXPECT_EQ(-1, q_.GetImagesById(1, buf.data(), 16));
    EXPECT_EQ(std::vector<unsigned char>(16, 0xEE), buf);
    Fail(GetParam());
    EXPECT_EQ(-1, q_.GetUpdateLogCount());

    // The object stays usable after a failed call.
    EXPECT_GT(q_.GetHistoryGPSDataCount("10001", kFaultFrom, kFaultTo), 0);
}

// The enumerator's value is the index here, not its position in the suite's list, so the names
// must stay in the declaration order of sim::Fault. A new enumerator needs its name at the same
// place.
std::string FaultName(const ::testing::TestParamInfo<sim::Fault>& info) {
    static const char* const names[] = {"Http500", "SoapFault", "Malformed", "Stall", "CloseMidAnswer", "Document"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Server, Faults,
                         ::testing::Values(sim::Fault::Http500, sim::Fault::SoapFault, sim::Fault::Malformed,
                                           sim::Fault::CloseMidAnswer, sim::Fault::Stall),
                         FaultName);

TEST_F(SimFixture, AnswersThatAreNoResultFail) {
    const char* documents[] = {
        "",
        "<notsoap/>",
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/></soap:Envelope>",
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><R/></soap:Body>"
        "</soap:Envelope>",
    };
    // The replies arrive without a transport error, yet even a well-formed envelope must give -1
    // when it carries no count, never a count of 0.
    for (const char* d : documents) {
        service_->Script({sim::Fault::Document, d});
        EXPECT_EQ(-1, q_.GetGsensorDataCount("x", kFaultFrom, kFaultTo)) << d;
    }
}

TEST(QuilletObject, ConnectedFlagAndCopies) {
    CQuillet q;
    EXPECT_FALSE(q.GetConnectoin());
    q.SetConnectoin(true);
    // The copy takes the flag along, although neither object was ever initialised.
    CQuillet copy(q);
    EXPECT_TRUE(copy.GetConnectoin());
    EXPECT_EQ(0, q.DestroyWrapper());
}

TEST(QuilletObject, UninitialisedOrBadlyInitialisedObjectsFailWithoutSending) {
    // InitQuillet is never called on this object. Its methods give the same failure results as
    // they do for a broken server.
    CQuillet never;
    std::list<ef_info_t> efs;
    EXPECT_EQ(-2, never.GetEf(efs, "1"));
    EXPECT_EQ(-1, never.GetHistoryGPSDataCount("a", "b", "c"));
    EXPECT_EQ("error", never.Hello("a", "b"));
    // The list must not be empty: binding an empty list answers 0 without sending, which would
    // hide the missing initialisation.
    std::list<efcar_info_t> cars(3);
    EXPECT_EQ(-1, never.ModifyEfCar("1", cars, "1", 1));

    CQuillet bad;
    // Each argument is null in turn, then the URL has a scheme other than http. All four are
    // refused at once, and the object stays unusable afterwards.
    EXPECT_EQ(-1, bad.InitQuillet(nullptr, "h:1", "DataService"));
    EXPECT_EQ(-1, bad.InitQuillet("http://127.0.0.1:1/", nullptr, "DataService"));
    EXPECT_EQ(-1, bad.InitQuillet("http://127.0.0.1:1/", "h:1", nullptr));
    EXPECT_EQ(-1, bad.InitQuillet("ftp://127.0.0.1/x", "h:1", "DataService"));
    EXPECT_EQ(-1, bad.GetIODataCount("a", "b", "c"));
}

TEST(QuilletObject, RefusedConnectionFails) {
    // A port that was just free: nothing listens on it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind lets the system choose a free one, and getsockname then reads
    // which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    const std::string hostPort = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    CQuillet q;
    // Initialising succeeds although nobody listens, so a missing server first shows in the result
    // of a later call.
    ASSERT_EQ(0, q.InitQuillet(("http://" + hostPort + "//DataService//DataService.asmx").c_str(), hostPort.c_str(),
                               "DataService"));
    EXPECT_EQ(-1, q.GetTempDataCount("a", kFaultFrom, kFaultTo));
    std::list<efcar_info_t> cars(2);
    EXPECT_EQ(-1, q.ModifyEfCar("1", cars, "1", 1));
    EXPECT_EQ(-2, q.DelEf("1"));
}

TEST(QuilletObject, ReplyLargerThanTheLimitFailsAtOnce) {
    // A server that announces a reply of 300 MiB and then holds the line.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    // Listening starts before the thread does, so a client that connects before accept runs waits
    // in the queue and is not refused.
    ASSERT_EQ(0, listen(listener, 1));
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread server([listener] {
        const int c = accept(listener, nullptr, nullptr);
        char buf[4096];
        recv(c, buf, sizeof buf, 0);
        // 300 * 1024 * 1024 announces 314572800 bytes, but just the XML declaration follows. A
        // client that waited for the rest would run into its time-out.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                 std::to_string(300u * 1024u * 1024u) + "\r\n\r\n<?xml version=\"1.0\"?>";
        // MSG_NOSIGNAL turns a connection already closed by the client into an error result.
        // Otherwise SIGPIPE could end the whole test process.
        send(c, head.data(), head.size(), MSG_NOSIGNAL);
        while (recv(c, buf, sizeof buf, 0) > 0) {}  // until the client gives up
        close(c);
    });
    const std::string hostPort = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    CQuillet q;
    ASSERT_EQ(0, q.InitQuillet(("http://" + hostPort + "//DataService//DataService.asmx").c_str(), hostPort.c_str(),
                               "DataService"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, q.GetTempDataCount("a", kFaultFrom, kFaultTo));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));  // not the 20-minute time-out
    // The thread ends when its recv loop sees the client close the connection, so this join relies
    // on the failed call having hung up.
    server.join();
    close(listener);
}

TEST_F(SimFixture, NamespaceIsTheTextAsGivenAndASecondInitReplacesIt) {
    // The host text differs from the address in the URL: requests still go to Endpoint(), while
    // the namespace is put together from the second and third arguments.
    ASSERT_EQ(0, q_.InitQuillet(Endpoint().c_str(), "example.test:8089", "Other"));
    EXPECT_GE(q_.GetOBD2DataCount("10001", kFaultFrom, kFaultTo), 0);
    EXPECT_EQ("http://example.test:8089/Other/GetOBD2DataCount", Last().soapAction);
    EXPECT_EQ("http://example.test:8089/Other/", Last().ns);

    // A copy shares the connection and outlives its source.
    auto copy = std::make_unique<CQuillet>(q_);
    // Assigning a fresh object takes the initialisation away from q_ but not from the copy, as the
    // two calls below show.
    q_ = CQuillet();
    EXPECT_GE(copy->GetOBD2DataCount("10001", kFaultFrom, kFaultTo), 0);
    EXPECT_EQ(-1, q_.GetOBD2DataCount("10001", kFaultFrom, kFaultTo));
}

TEST_F(SimFixture, LineBreaksNeverReachARequestHeader) {
    // A line break in the host text passes InitQuillet, and the call then fails before any request
    // leaves. In the URL it is refused by InitQuillet itself.
    ASSERT_EQ(0, q_.InitQuillet(Endpoint().c_str(), "h:1\r\nX-Injected: 1", "DataService"));
    EXPECT_EQ(-1, q_.GetIODataCount("10001", kFaultFrom, kFaultTo));
    EXPECT_EQ(0u, SeenCount());
    EXPECT_EQ(-1, q_.InitQuillet((Endpoint() + "\r\nX-Injected: 1").c_str(), hostPort_.c_str(), "DataService"));
}

}  // namespace
