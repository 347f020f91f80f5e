// Framing of the platform's TCP services (the flow link and the upload
// tool's link): every message is a 76-byte big-endian ServerMsgHeader and a
// body; a login message is preceded by the 20-byte LoginPreamble. Also the
// exact socket send and receive, and a parser that splits a byte stream into
// frames (used by the simulated services and the fuzz target).
//
// Header layout: u32 total length (header + body, never the preamble), u16
// type (0 request, 2 reply), u16 command, u16 sequence, u16 version (256),
// then two 32-byte texts in code page 936, zero-terminated, zero-filled.
//
// Thread-safety: plain functions and value types; a FrameParser belongs to
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ServerMsgHeader {
    static constexpr std::size_t kSize = 76;
    static constexpr std::size_t kTextSize = 32;
    static constexpr std::uint16_t kVersion = 256;
    static constexpr std::uint16_t kRequest = 0;
    static constexpr std::uint16_t kReply = 2;

    std::uint32_t length = kSize;
    std::uint16_t type = kRequest;
    std::uint16_t command = 0;
    std::uint16_t sequence = 0;
    std::uint16_t version = kVersion;
    char text1[kTextSize] = {};
    char text2[kTextSize] = {};

    void Encode(std::uint8_t* out) const;  // kSize bytes
    static ServerMsgHeader Decode(const std::uint8_t* in);
    std::string Text1() const;
    std::string Text2() const;
    // False (and the field left empty) when the text does not fit with its
    // terminating zero: a cut user name or password would only be refused.
    bool SetText1(std::string_view cp936);
    bool SetText2(std::string_view cp936);
};

struct LoginPreamble {
    static constexpr std::size_t kSize = 20;
    static void Encode(std::uint8_t* out);  // 16 zero bytes, 0x01 0x01, 2 zero bytes
    static bool Matches(const std::uint8_t* in);
};

// A text field: the bytes up to the first zero or the field's end.
std::string FieldText(const std::uint8_t* field, std::size_t width);
// Writes a text into a zero-filled field; false when it does not fit with a
// terminating zero (the field is then left all zero).
bool SetFieldText(std::uint8_t* field, std::size_t width, std::string_view text);

// Sends all n bytes: n, or -1 on any error (would-block is retried at once).
int SendExact(int sock, const void* data, int n);
// Receives exactly n bytes: n, 0 for n == 0, or -1 when the peer closed the
// connection or an error occurred first.
int RecvExact(int sock, void* buffer, int n);

enum class FrameCheck { Ok, TooShort, TooLong };
// A header's length against the smallest frame and a body limit.
FrameCheck CheckFrame(const ServerMsgHeader& header, std::uint32_t maxBody);

struct Frame {
    bool preamble = false;  // a LoginPreamble came ahead of the header
    ServerMsgHeader header;
    std::vector<std::uint8_t> body;
};

// Splits a byte stream into frames. A stream position that starts with four
// zero bytes can only be a preamble (a header's length is at least 76).
class FrameParser {
public:
    enum class Status { NeedMore, Frame, Error };

    explicit FrameParser(std::uint32_t maxBody) : maxBody_(maxBody) {}
    void Feed(const std::uint8_t* data, std::size_t size);
    // The next whole frame, NeedMore, or Error (then the stream is unusable).
    Status Next(Frame& frame);
    const std::string& Error() const { return error_; }

private:
    std::uint32_t maxBody_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::string error_;
};
