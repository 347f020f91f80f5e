// The simulated upload service for the default scenario, spoken to as raw
// frames: each user sees the vehicles of its group and the groups below, a
// refused login ends the connection, and a vehicle outside the user's fleet
// gets no rules.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/core/Scenario.h"
#include "sim/upload/UploadService.h"
#include "win/CodePage.h"

namespace {

// Gives each test its own running service and at most one open connection. A test logs in with
// Login, reads the answer with Next, then sends further requests with Send on the same socket.
class UploadServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Scenario scenario;
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(NORVANE_SOURCE_DIR "/sim/scenarios/default.ini", scenario, error)) << error;
        service = sim::MakeUploadService(scenario);
        ASSERT_TRUE(service->Start(sim::ServiceOptions{}));
    }
    void TearDown() override {
        // A negative fd means there is no connection to close; the socket goes before the service
        // is stopped.
        if (fd >= 0) ::close(fd);
        service->Stop();
    }

    // Overwrites fd, so a test that connects again must close the previous socket first.
    bool Connect() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(service->Port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A receive gives up after five seconds, so an answer that never comes fails the test
        // instead of hanging it.
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    bool Send(std::uint16_t command, std::uint16_t sequence, const std::string& text2 = "",
              const std::vector<std::uint8_t>& body = {}, bool preamble = false) {
        ServerMsgHeader h;
        h.command = command;
        h.sequence = sequence;
        h.SetText2(text2);
        // Only a login asks for the preamble, which goes directly ahead of the message in the same
        // buffer; other frames start empty and hold just the message.
        std::vector<std::uint8_t> frame(preamble ? LoginPreamble::kSize : 0);
        if (preamble) LoginPreamble::Encode(frame.data());
        const auto message = upload::BuildMessage(h, body.data(), body.size());
        frame.insert(frame.end(), message.begin(), message.end());
        return SendExact(fd, frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
    }
    // The next message, or a header of length 0 when the connection ended.
    ServerMsgHeader Next(std::vector<std::uint8_t>* body = nullptr) {
        std::uint8_t raw[ServerMsgHeader::kSize];
        if (RecvExact(fd, raw, sizeof raw) != static_cast<int>(sizeof raw)) return ServerMsgHeader{0};
        ServerMsgHeader h = ServerMsgHeader::Decode(raw);
        // The header's length counts the header itself, so the body is what remains; a message
        // without a body skips the second receive.
        std::vector<std::uint8_t> b(h.length - ServerMsgHeader::kSize);
        if (!b.empty() && RecvExact(fd, b.data(), static_cast<int>(b.size())) != static_cast<int>(b.size()))
            return ServerMsgHeader{0};
        // The caller's vector is replaced only after a whole message has arrived; on a failed
        // receive it keeps its old content.
        if (body) *body = std::move(b);
        return h;
    }
    // True means only that the login was sent. Whether it was accepted shows in what Next returns.
    bool Login(const std::string& user, const std::string& password) {
        std::vector<std::uint8_t> body(upload::LoginBody::kSize);
        upload::LoginBody{user, password}.Encode(body.data());
        return Connect() && Send(CmdUploadLogon, upload::kSeqLogon, "", body, true);
    }

    std::unique_ptr<sim::Service> service;
    int fd = -1;
};

TEST_F(UploadServiceTest, EachUserSeesTheVehiclesOfItsGroups) {
    struct Case {
        const char* user;
        const char* password;
        std::size_t vehicles;
        const char* first;
    };
    // The expected counts shrink with the user's group: 52 vehicles for admin, 27 for dispatcher
    // and 12 for harbour, whose list starts at 20001 rather than 10001.
    for (const Case& c : {Case{"admin", "admin123", 52, "10001"}, Case{"dispatcher", "disp2026", 27, "10001"},
                          Case{"harbour", "ferry88", 12, "20001"}}) {
        SCOPED_TRACE(c.user);
        ASSERT_TRUE(Login(c.user, c.password));
        std::vector<std::uint8_t> body;
        const ServerMsgHeader answer = Next(&body);
        EXPECT_EQ(answer.type, ServerMsgHeader::kReply);
        EXPECT_EQ(answer.command, 0);
        // The reply carries command 0, so it is the sequence number that ties it to the login
        // request.
        EXPECT_EQ(answer.sequence, upload::kSeqLogon);
        EXPECT_EQ(body.size(), upload::kLogonReplySize);
        ASSERT_TRUE(Send(CmdClientLogon, upload::kSeqDeviceList));
        const ServerMsgHeader list = Next(&body);
        EXPECT_EQ(list.command, CmdClientLogon);
        // The list is a plain run of fixed-size records, so the body size alone gives the number
        // of vehicles.
        ASSERT_EQ(body.size(), c.vehicles * DeviceListRecord::kSize);
        EXPECT_EQ(DeviceListRecord::Decode(body.data()).id, c.first);
        ::close(fd);
        // Without the reset, TearDown would close the same descriptor again after the last round.
        fd = -1;
    }
}

TEST_F(UploadServiceTest, ARefusedLoginEndsTheConnection) {
    ASSERT_TRUE(Login("admin", "wrong"));
    // No reply message may come before the end: the first receive must already fail to deliver a
    // header.
    EXPECT_EQ(Next().length, 0u);
}

TEST_F(UploadServiceTest, RulesOnlyForTheUsersOwnVehicles) {
    ASSERT_TRUE(Login("harbour", "ferry88"));
    ASSERT_EQ(Next().sequence, upload::kSeqLogon);
    // 10001 is not in harbour's fleet and 20002 is. Both requests go out before anything is read,
    // so the first answer being for 20002 shows that the earlier request was passed over without a
    // reply.
    ASSERT_TRUE(Send(CmdGetUploadRule, upload::kSeqGetRule, "10001"));
    ASSERT_TRUE(Send(CmdGetUploadRule, upload::kSeqGetRule, "20002"));
    std::vector<std::uint8_t> body;
    const ServerMsgHeader rules = Next(&body);
    EXPECT_EQ(rules.command, CmdUploadRule);
    EXPECT_EQ(rules.Text2(), "20002");
    EXPECT_EQ(rules.Text1(), "Ferry 02");
    // Six channels: the logon block item and a Record item each.
    ASSERT_EQ(body.size(), upload::kRulesItemsAt + upload::kLogonItemSize + 6 * UploadRuleItem::kSize);
    // The first byte equals the number of items: one logon item plus six channel items.
    EXPECT_EQ(body[0], 7);
}

}  // namespace
