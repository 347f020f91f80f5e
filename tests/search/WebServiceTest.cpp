// The web-service connection: the probe against the simulator's data service
// and against hosts that are down, slow, answer without the mark or answer
// in small pieces; the address rules and the object it hands back.
#include <gtest/gtest.h>

#include "win/CodePage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Scenario.h"
#include "data/DataService.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/ProgramState.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback server that accepts one connection at a time and runs `serve`
// on it with the request it read (up to the empty line).
class FakeWebHost {
public:
    using Serve = std::function<void(int sock, const std::string& request)>;
    // Sets up the listening socket completely before the thread starts, so a client may connect as
    // soon as the constructor returns: the connection waits in the queue until Loop accepts it.
    // The zeroed address leaves the port at 0, which lets the system pick a free one.
    explicit FakeWebHost(Serve serve) : serve_(std::move(serve)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
        // After this call the address holds the port the system picked instead of 0; Port() hands
        // it to the client side.
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    // The flag goes up first, then the shutdown wakes a thread blocked in accept. The join also
    // waits for a `serve` still at work, so a host that sleeps in it holds up the end of its test.
    ~FakeWebHost() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    int Port() const { return port_; }
    // Returns a copy under the lock, because the server thread may be replacing the text at the
    // same moment.
    std::string LastRequest() const {
        std::lock_guard<std::mutex> l(m_);
        return request_;
    }

private:
    // Takes the request byte by byte, so reading ends exactly at the empty line, or earlier when
    // the client closes. The socket is closed as soon as `serve` returns, which the client sees as
    // the end of the answer.
    void Loop() {
        while (!stop_) {
            const int s = ::accept(listen_, nullptr, nullptr);
            // A failed accept is the normal way out: the destructor has shut the socket down.
            if (s < 0) return;
            std::string req;
            char c;
            while (req.find("\r\n\r\n") == std::string::npos && ::recv(s, &c, 1, 0) == 1) req.push_back(c);
            {
                // The request is stored before it is served, so a client that has seen even one
                // byte of the answer finds its own request in LastRequest().
                std::lock_guard<std::mutex> l(m_);
                request_ = req;
            }
            serve_(s, req);
            ::close(s);
        }
    }
    Serve serve_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex m_;
    std::string request_;
};

// Without MSG_NOSIGNAL, writing to a client that has already closed would raise SIGPIPE and end
// the whole test process. An empty text sends nothing.
void SendText(int s, const std::string& text) { ::send(s, text.data(), text.size(), MSG_NOSIGNAL); }

const std::string kPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><li>GetHistoryGPSDataCount</li></html>";

// Lets the system choose a port, notes the number and gives the port back. The number is not
// reserved afterwards, so callers use it right away.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);  // nobody listens there now
    return ntohs(a.sin_port);
}

TEST(WebServiceProbe, PassesOnlyWithTheMarkAfterTheFirstByte) {
    struct Case {
        const char* what;
        std::string answer;
        bool passes;
    } cases[] = {
        {"status line first, method later", kPage, true},
        {"the mark at the very first byte", "GetHistoryGPSDataCount and more", false},
        {"another web server", "HTTP/1.1 404 Not Found\r\n\r\nnot here", false},
        {"closes without answering", "", false},
    };
    for (const Case& c : cases) {
        // The lambda refers to the current case; the host is destroyed, and its thread joined,
        // before the loop moves on.
        FakeWebHost host([&](int s, const std::string&) { SendText(s, c.answer); });
        EXPECT_EQ(ProbeWebServer("127.0.0.1", host.Port()), c.passes) << c.what;
    }
}

TEST(WebServiceProbe, ReadsAnAnswerSplitInSmallPiecesUntilTheMark) {
    FakeWebHost host([](int s, const std::string&) {
        // The 88 bytes go out as twelve pieces of 7 and a last one of 4. The method name starts at
        // offset 54 and is spread over four pieces, so the probe has to search what it has
        // gathered, not each piece alone.
        for (size_t i = 0; i < kPage.size(); i += 7) {
            SendText(s, kPage.substr(i, 7));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The host's destructor waits for this sleep too, so the test lasts at least three seconds
        // even when the probe returns early.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // keeps the connection open
    });
    const auto start = Clock::now();
    EXPECT_TRUE(ProbeWebServer("127.0.0.1", host.Port()));
    // It stops reading at the mark, not at the time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));

    // The request offers no compression and asks to close.
    const std::string req = host.LastRequest();
    // A search backwards from position 0 can match only at the very start, so this checks the
    // first line of the request.
    EXPECT_EQ(req.rfind("GET / HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(req.find("Accept-Encoding"), std::string::npos);
    EXPECT_NE(req.find("\r\nConnection: close\r\n"), std::string::npos);
}

TEST(WebServiceProbe, DownAndSilentHostsFailWithinTheTimeOut) {
    auto start = Clock::now();
    // Nobody listens on this port, so the connection is refused at once and no time-out has to run
    // down.
    EXPECT_FALSE(ProbeWebServer("127.0.0.1", FreePort()));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));

    FakeWebHost silent([](int, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(2600)); });
    start = Clock::now();
    // The third argument shortens the time-out to 300 ms. The lower bound leaves some slack for
    // the clock; the upper one lies below the host's 2600 ms of silence, so the probe must have
    // given up by itself rather than seen the host close.
    EXPECT_FALSE(ProbeWebServer("127.0.0.1", silent.Port(), 300));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST(WebServiceProbe, ResolvesNamesAndDottedAddresses) {
    // No name at all gives 0, while a name that cannot be resolved gives all bits set; callers can
    // tell the two apart. Good addresses come in network byte order, hence the htonl.
    EXPECT_EQ(ResolveHostAddress(nullptr), 0u);
    EXPECT_EQ(ResolveHostAddress(""), 0u);
    EXPECT_EQ(ResolveHostAddress("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ResolveHostAddress("localhost"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ResolveHostAddress("no-such-host.invalid"), 0xFFFFFFFFu);
}

// Gives each test a fresh simulated data service, started from the default scenario. The tests
// pick the server through the program-wide web-service address, as the program itself does.
class ConnectWebServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_TRUE(sim::LoadScenario(std::string(run ? run : ".") + "/sim/default.ini", scenario_, error)) << error;
        service_ = std::make_unique<sim::DataService>(scenario_);
        ASSERT_TRUE(service_->Start(sim::ServiceOptions{}));
        program::MainWindow = nullptr;  // no main window: failures show nothing
    }
    // The address is shared by the whole process, so it is cleared to keep a stopped service's
    // port from leaking into the next test.
    void TearDown() override {
        service_->Stop();
        program::SetWebServiceAddress(L"");
    }
    // Declared before the service built from it, so it is destroyed after it.
    sim::Scenario scenario_;
    std::unique_ptr<sim::DataService> service_;
};

TEST_F(ConnectWebServiceTest, HandsBackAReadyObjectForTheSimulatedService) {
    program::SetWebServiceAddress(L"127.0.0.1:" + std::to_wstring(service_->Port()));
    // ConnectWebService returns a raw pointer that the caller owns; null means that no connection
    // was made.
    std::unique_ptr<CQuillet> q(ConnectWebService());
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->GetConnectoin());
    EXPECT_GE(q->GetHistoryGPSDataCount("10001", "2000-01-01 00:00:00", "2100-01-01 00:00:00"), 0);
    ASSERT_FALSE(service_->Seen().empty());
    EXPECT_EQ(service_->Seen().back().method, "GetHistoryGPSDataCount");
}

TEST_F(ConnectWebServiceTest, ANameReachesTheEndpointAsItsAddressAndTheNamespaceAsTyped) {
    const std::wstring typed = L"localhost:" + std::to_wstring(service_->Port());
    program::SetWebServiceAddress(typed);
    std::unique_ptr<CQuillet> q(ConnectWebService());
    ASSERT_NE(q, nullptr);
    q->GetHistoryGPSDataCount("10001", "2000-01-01 00:00:00", "2000-01-02 00:00:00");
    ASSERT_FALSE(service_->Seen().empty());
    // The host is resolved for the connection, yet the namespace still says localhost: it is built
    // from the typed text, not from 127.0.0.1.
    EXPECT_EQ(service_->Seen().back().ns, "http://localhost:" + std::to_string(service_->Port()) + "/DataService/");
}

TEST_F(ConnectWebServiceTest, ShortAddressesAndUnreachableHostsGiveNothing) {
    program::SetWebServiceAddress(L"1.2.3.4:5");  // 9 characters: not even tried
    const auto start = Clock::now();
    EXPECT_EQ(ConnectWebService(), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

    const std::wstring closed = L"127.0.0.1:" + std::to_wstring(FreePort());
    program::SetWebServiceAddress(closed);
    EXPECT_EQ(ConnectWebService(), nullptr);
    // The box names the address that failed.
    const std::wstring text = WebServiceFailureText();
    EXPECT_TRUE(text.ends_with(L"\n" + closed)) << win::WideToUtf8(text);

    // This host answers properly with status 200 but never names the method, so a working web
    // server alone is not enough for a connection.
    FakeWebHost other([](int s, const std::string&) { SendText(s, "HTTP/1.1 200 OK\r\n\r\n<html>hello</html>"); });
    program::SetWebServiceAddress(L"127.0.0.1:" + std::to_wstring(other.Port()));
    EXPECT_EQ(ConnectWebService(), nullptr);
}

}  // namespace
