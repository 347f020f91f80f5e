// The tool's link to the simulated upload service on loopback: the login
// frame, refused and unsendable logins, the bounded first login, heartbeats
// and the credit over a manual clock, reconnection, and hostile messages.
#include <sys/socket.h>

#include <cstring>
#include <thread>

#include "KvFtpFixture.h"

namespace {

using upload::kLogonReplySize;

TEST_F(KvFtpTest, LoginFrameIsThePreambleHeaderAndBody) {
    OpenLink();
    ASSERT_TRUE(dlg->FirstLoginAccepted());
    EXPECT_TRUE(dlg->IsLinkUp());
    const auto frames = Seen().loginFrames;
    ASSERT_EQ(frames.size(), 1u);
    std::uint8_t want[218] = {};
    want[16] = want[17] = 0x01;
    // Header: length 198, type 0, command 40002, sequence 2, version 256, no texts.
    const std::uint8_t head[] = {0, 0, 0, 198, 0, 0, 0x9C, 0x42, 0, 2, 0x01, 0x00};
    std::memcpy(want + 20, head, sizeof head);
    std::memcpy(want + 96 + 32, "admin", 5);
    std::memcpy(want + 96 + 48, "admin123", 8);
    ASSERT_EQ(frames[0].size(), sizeof want);
    EXPECT_EQ(0, std::memcmp(frames[0].data(), want, sizeof want));
    // The session's block is kept for the rules messages.
    EXPECT_EQ(0, std::memcmp(LogonReplyBlock, "NVUP", 4));
}

TEST_F(KvFtpTest, RefusedOrUnsendableLoginsLeaveTheLinkDown) {
    struct Case {
        const char* user;
        const char* password;
        const char* server;
        int refused;  // logins the service saw and refused
    };
    const Case cases[] = {
        {"admin", "wrong", "127.0.0.1", 1},
        {"admin", "0123456789", "127.0.0.1", 0},          // a password of 10 bytes is never sent cut
        {"a-user-name-16by", "admin123", "127.0.0.1", 0},  // nor a name of 16
        {"admin", "admin123", "", 0},                     // no hand-over yet
        {"admin", "admin123", "not-an-address", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password + "@" + c.server);
        const int before = Seen().refusedLogins, accepted = Seen().acceptedLogins;
        WriteHandOver(c.user, c.password, c.server, 0);
        CKvFTPMainDlg link(HandOverName(), ShowRequestName());
        EXPECT_EQ(link.ConnectServer(), 0);
        EXPECT_FALSE(link.IsLinkUp());
        EXPECT_EQ(Seen().refusedLogins - before, c.refused);
        EXPECT_EQ(Seen().acceptedLogins, accepted);
    }
}

// A name or password the login message cannot carry is told in words in
// the window's information list, beside the failed login.
class LoginTooLongTest : public KvFtpTest, public ::testing::WithParamInterface<int> {};

TEST_P(LoginTooLongTest, IsToldInTheWindow) {
    const bool user = GetParam() == 0;
    WriteHandOver(user ? "a-user-name-16by" : "admin", user ? "admin123" : "0123456789", "127.0.0.1", 2);
    OpenWindow();
    EXPECT_TRUE(LogHas(L"FTPClient_Msg_Error"));
    EXPECT_EQ(LogHas(L"FTPClient_Msg_UserTooLong"), user);
    EXPECT_EQ(LogHas(L"FTPClient_Msg_PasswordTooLong"), !user);
}

INSTANTIATE_TEST_SUITE_P(UserNameAndPassword, LoginTooLongTest, ::testing::Values(0, 1));

TEST_F(KvFtpTest, FirstLoginGivesUpAtItsLimitWhenTheServiceIsSilent) {
    win::SetClock(&clock);
    service.SetSilent(true);
    std::atomic<int> answer{-1};
    CKvFTPMainDlg link(HandOverName(), ShowRequestName());
    std::thread t([&] { answer = link.ConnectServer(); });
    ASSERT_TRUE(Advance([&] { return Seen().acceptedLogins == 1; }, 0));
    clock.Advance(CKvFTPMainDlg::kLoginWaitMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(answer, -1) << "gave up before its limit";
    clock.Advance(1);
    t.join();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(link.IsLinkUp());
}

// Four unanswered heartbeats 20 s apart; the link drops when the fifth is
// due, and the next login brings it back.
TEST_F(KvFtpTest, SilentServiceGetsFourHeartbeatsThenTheLinkDropsAndComesBack) {
    win::SetClock(&clock);
    OpenLink();
    ASSERT_TRUE(dlg->IsLinkUp());
    dlg->StartLinkThreads();
    ASSERT_TRUE(Advance([&] { return Seen().deviceListRequests == 1; }, 1));
    service.SetSilent(true);
    ASSERT_TRUE(Advance([&] { return Seen().heartbeats == 4; }, 1000));
    EXPECT_TRUE(Advance([&] { return dlg->Credit() == -1; }, 1));
    EXPECT_TRUE(dlg->IsLinkUp());
    ASSERT_TRUE(Advance([&] { return !dlg->IsLinkUp() && LogHas(L"FTPClient_Msg_ConnectError"); }, 1000));
    EXPECT_EQ(Seen().heartbeats, 4);
    service.SetSilent(false);
    ASSERT_TRUE(Advance([&] { return dlg->IsLinkUp() && LogHas(L"FTPClient_Msg_LogOn"); }, 500));
    EXPECT_EQ(Seen().acceptedLogins, 2);
    EXPECT_EQ(dlg->Credit(), CKvFTPMainDlg::kCredit);
    // After a reconnection the device list is not asked for again.
    ASSERT_TRUE(Advance([&] { return Seen().heartbeats == 5; }, 1000));
    EXPECT_EQ(Seen().deviceListRequests, 1);
}

TEST_F(KvFtpTest, AnsweredHeartbeatsRestoreTheCredit) {
    win::SetClock(&clock);
    OpenLink();
    dlg->StartLinkThreads();
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(Advance([&] { return Seen().heartbeats == k; }, 1000)) << k;
        ASSERT_TRUE(Advance([&] { return dlg->Credit() == CKvFTPMainDlg::kCredit; }, 1)) << k;
    }
    EXPECT_EQ(Seen().acceptedLogins, 1);
    EXPECT_TRUE(dlg->IsLinkUp());
}

// A reconnection counts only once the service has answered its login.
TEST_F(KvFtpTest, ReconnectionIsUpOnlyAfterTheLoginAnswer) {
    win::SetClock(&clock);
    OpenLink();
    dlg->StartLinkThreads();
    ASSERT_TRUE(Advance([&] { return Seen().deviceListRequests == 1; }, 1));
    service.SetSilent(true);
    service.DropConnections();
    ASSERT_TRUE(Advance([&] { return !dlg->IsLinkUp(); }, 10));
    // The service takes the new login but does not answer it.
    ASSERT_TRUE(Advance([&] { return Seen().acceptedLogins >= 2; }, 10));
    for (int i = 0; i < 50; ++i) {
        clock.Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(dlg->IsLinkUp()) << "up without the service's answer";
    }
    service.SetSilent(false);
    ASSERT_TRUE(Advance([&] { return dlg->IsLinkUp() && LogHas(L"FTPClient_Msg_LogOn"); }, 100));
}

TEST_F(KvFtpTest, MessagesThatBreakTheFramingDropTheLink) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto header = [](std::uint32_t length, std::uint16_t command) {
        ServerMsgHeader h;
        h.length = length;
        h.type = ServerMsgHeader::kReply;
        h.command = command;
        std::vector<std::uint8_t> b(ServerMsgHeader::kSize);
        h.Encode(b.data());
        return b;
    };
    const Case cases[] = {
        {"shorter than its header", header(75, CmdRecordSearch)},
        {"longer than the buffer", header(static_cast<std::uint32_t>(upload::kMessageBuffer + 1), CmdUploadRule)},
    };
    win::SetClock(&clock);
    OpenLink();
    dlg->StartLinkThreads();
    ASSERT_TRUE(Advance([&] { return Seen().deviceListRequests == 1; }, 1));
    auto losses = [&] {
        int n = 0;
        for (const auto& entry : dlg->LogEntries()) n += entry.second == GetLangText(L"FTPClient_Msg_ConnectError");
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int logins = Seen().acceptedLogins, lost = losses();
        service.SendRaw(c.bytes);
        // The link drops and logs in again at once; the receive thread reads
        // again once it has rested 15 s.
        ASSERT_TRUE(Advance([&] { return losses() == lost + 1 && Seen().acceptedLogins == logins + 1; }, 50));
    }
    const int logins = Seen().acceptedLogins;
    service.SendOversizeMessage();
    EXPECT_TRUE(Advance([&] { return Seen().acceptedLogins == logins + 1; }, 50));
}

// A header that promises a body which never comes: the heartbeats go
// unanswered and the link drops after the fourth.
TEST_F(KvFtpTest, AStalledMessageEndsWithTheHeartbeatCredit) {
    win::SetClock(&clock);
    OpenLink();
    dlg->StartLinkThreads();
    ASSERT_TRUE(Advance([&] { return Seen().deviceListRequests == 1; }, 1));
    ServerMsgHeader h;
    h.length = ServerMsgHeader::kSize + 100;
    h.type = ServerMsgHeader::kReply;
    h.command = CmdRecordSearch;
    std::vector<std::uint8_t> bytes(ServerMsgHeader::kSize + 10);
    h.Encode(bytes.data());
    service.SetSilent(true);
    service.SendRaw(bytes);
    ASSERT_TRUE(Advance([&] { return LogHas(L"FTPClient_Msg_ConnectError"); }, 1000));
    EXPECT_EQ(Seen().heartbeats, 4);
    service.SetSilent(false);
    EXPECT_TRUE(Advance([&] { return dlg->IsLinkUp() && LogHas(L"FTPClient_Msg_LogOn"); }, 1000));
}

}  // namespace
