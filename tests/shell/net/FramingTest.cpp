/*
 * The byte layout of server messages and flow records is pinned down here, along with the way a
 * parser cuts a stream into frames. Headers are encoded into byte vectors, compared with literal
 * bytes, decoded again or fed to a FrameParser, whose Next reports a frame, a need for more data
 * or an error. A header takes 76 bytes and its length field counts header and body together. Texts
 * sit in fixed fields that normally end in a zero.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "shell/net/FlowMessages.h"
#include "shell/net/ServerFraming.h"

namespace {

// Encode writes through a bare pointer, so the buffer gets its full size beforehand.
std::vector<std::uint8_t> Encoded(const ServerMsgHeader& h) {
    std::vector<std::uint8_t> b(ServerMsgHeader::kSize);
    h.Encode(b.data());
    return b;
}

}  // namespace

TEST(ServerFraming, HeaderIsBigEndianWithTwoTexts) {
    ServerMsgHeader h;
    h.length = 0x01020304;
    h.type = 2;
    h.command = 60015;
    // 65537 is 0x10001, so 1 is left in the 16-bit field.
    h.sequence = static_cast<std::uint16_t>(65537);  // the counter's low 16 bits
    ASSERT_TRUE(h.SetText1("abc"));
    ASSERT_TRUE(h.SetText2(std::string(31, 'x')));
    const auto b = Encoded(h);
    // Length takes 4 bytes, type, command, sequence and version 2 each, and the first text starts
    // at byte 12. Command 60015 is 0xEA6F; version bytes 1, 0 read as 256.
    const std::uint8_t head[] = {1, 2, 3, 4, 0, 2, 0xEA, 0x6F, 0, 1, 1, 0, 'a', 'b', 'c', 0};
    EXPECT_EQ(0, std::memcmp(b.data(), head, sizeof head));
    // The second text starts at 12 + 32 = 44; its 31 characters leave byte 75, the header's last,
    // for the zero.
    EXPECT_EQ(b[44], 'x');
    EXPECT_EQ(b[75], 0);
    const ServerMsgHeader back = ServerMsgHeader::Decode(b.data());
    EXPECT_EQ(back.length, h.length);
    EXPECT_EQ(back.command, 60015);
    EXPECT_EQ(back.sequence, 1);
    EXPECT_EQ(back.version, 256);
    EXPECT_EQ(back.Text1(), "abc");
    EXPECT_EQ(back.Text2(), std::string(31, 'x'));
    // A refused text also clears the field, so the earlier "abc" is gone.
    EXPECT_FALSE(h.SetText1(std::string(32, 'y')));  // no room for the terminating zero
    EXPECT_EQ(h.Text1(), "");
}

TEST(ServerFraming, ParserSplitsStreamsAndRejectsBadLengths) {
    ServerMsgHeader login;
    login.command = CmdClientLogon;
    login.SetText1("admin");
    std::vector<std::uint8_t> stream(LoginPreamble::kSize);
    LoginPreamble::Encode(stream.data());
    auto l = Encoded(login);
    stream.insert(stream.end(), l.begin(), l.end());
    ServerMsgHeader query;
    // 76 header bytes plus the 72 body bytes appended below.
    query.length = 148;
    query.command = CmdFlowQuery;
    auto q = Encoded(query);
    stream.insert(stream.end(), q.begin(), q.end());
    stream.resize(stream.size() + 72, 0x41);

    // Fed one byte at a time, the stream still gives its two frames.
    FrameParser p(948);
    std::vector<Frame> frames;
    for (std::uint8_t byte : stream) {
        p.Feed(&byte, 1);
        Frame f;
        while (p.Next(f) == FrameParser::Status::Frame) frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].preamble);
    EXPECT_EQ(frames[0].header.Text1(), "admin");
    EXPECT_FALSE(frames[1].preamble);
    EXPECT_EQ(frames[1].body.size(), 72u);

    // The limit of 948 applies to the body. A length of 75 is shorter than a header; 76 is a
    // complete frame without a body; 76 + 948 waits for its body, and one byte more is refused
    // from the header alone.
    struct Case {
        std::uint32_t length;
        FrameParser::Status status;
    } cases[] = {{75, FrameParser::Status::Error}, {76, FrameParser::Status::Frame},
                 {76 + 948, FrameParser::Status::NeedMore}, {76 + 949, FrameParser::Status::Error}};
    for (const auto& c : cases) {
        ServerMsgHeader h;
        h.length = c.length;
        const auto b = Encoded(h);
        FrameParser parser(948);
        parser.Feed(b.data(), b.size());
        Frame f;
        EXPECT_EQ(parser.Next(f), c.status) << c.length;
    }
    std::vector<std::uint8_t> badPreamble(LoginPreamble::kSize, 0);
    FrameParser parser(948);
    parser.Feed(badPreamble.data(), badPreamble.size());
    Frame f;
    EXPECT_EQ(parser.Next(f), FrameParser::Status::Error);
}

TEST(FlowMessages, RecordsAndQueryBody) {
    std::uint8_t body[100] = {};
    FlowReplyRecord r{"2024-02-10", "123", "4567"};
    ASSERT_TRUE(r.Encode(body));
    // Only whole 64-byte records count: 100 bytes hold one, and the 36 bytes after it are ignored.
    std::memset(body + 64, 'z', 36);
    const auto records = SplitFlowReply(body, sizeof body);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].day, "2024-02-10");
    EXPECT_EQ(records[0].text20, "123");
    EXPECT_EQ(records[0].text32, "4567");
    // A text that fills its whole field ends at the field's end.
    std::memset(body, '9', 12);
    EXPECT_EQ(FlowReplyRecord::Decode(body).day, std::string(12, '9'));

    std::uint8_t q[FlowQueryBody::kSize];
    ASSERT_TRUE((FlowQueryBody{"10001", "2024-02-01", "2024-02-29"}.Encode(q)));
    EXPECT_EQ(FlowQueryBody::Decode(q).lastDay, "2024-02-29");
    // Looks at the encoded bytes directly, so a layout error shared by Encode and Decode could not
    // hide here.
    EXPECT_EQ(q[52], '2');
    // A 32-character text is refused, not cut short.
    EXPECT_FALSE((FlowQueryBody{std::string(32, '1'), "", ""}.Encode(q)));
}
