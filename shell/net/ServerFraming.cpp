/*
 * Turns message headers into big-endian bytes and back, moves exact byte counts over a socket and
 * cuts a received stream into frames. The parser collects input through Feed; Next then looks at
 * the unread part, checks the header's length with CheckFrame and hands out a frame once it is
 * whole. Next should be repeated until it asks for more, since one Feed can complete several
 * frames.
 */
#include "shell/net/ServerFraming.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

// The offsets leave no gaps: the numbers fill bytes 0 to 11, the texts 12 to 43 and 44 to 75,
// which makes kSize. A length of 300 goes out as 0, 0, 1, 44.
void ServerMsgHeader::Encode(std::uint8_t* out) const {
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    Put16(out + 4, type);
    Put16(out + 6, command);
    Put16(out + 8, sequence);
    Put16(out + 10, version);
    std::memcpy(out + 12, text1, kTextSize);
    std::memcpy(out + 44, text2, kTextSize);
}

ServerMsgHeader ServerMsgHeader::Decode(const std::uint8_t* in) {
    ServerMsgHeader h;
    h.length = (static_cast<std::uint32_t>(in[0]) << 24) | (static_cast<std::uint32_t>(in[1]) << 16) |
               (static_cast<std::uint32_t>(in[2]) << 8) | in[3];
    h.type = Get16(in + 4);
    h.command = Get16(in + 6);
    h.sequence = Get16(in + 8);
    h.version = Get16(in + 10);
    std::memcpy(h.text1, in + 12, kTextSize);
    std::memcpy(h.text2, in + 44, kTextSize);
    return h;
}

std::string ServerMsgHeader::Text1() const { return FieldText(reinterpret_cast<const std::uint8_t*>(text1), kTextSize); }
std::string ServerMsgHeader::Text2() const { return FieldText(reinterpret_cast<const std::uint8_t*>(text2), kTextSize); }
bool ServerMsgHeader::SetText1(std::string_view t) { return SetFieldText(reinterpret_cast<std::uint8_t*>(text1), kTextSize, t); }
bool ServerMsgHeader::SetText2(std::string_view t) { return SetFieldText(reinterpret_cast<std::uint8_t*>(text2), kTextSize, t); }

void LoginPreamble::Encode(std::uint8_t* out) {
    std::memset(out, 0, kSize);
    out[16] = 0x01;
    out[17] = 0x01;
}

bool LoginPreamble::Matches(const std::uint8_t* in) {
    std::uint8_t want[kSize];
    Encode(want);
    return std::memcmp(in, want, kSize) == 0;
}

std::string FieldText(const std::uint8_t* field, std::size_t width) {
    const void* zero = std::memchr(field, 0, width);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), n);
}

bool SetFieldText(std::uint8_t* field, std::size_t width, std::string_view text) {
    std::memset(field, 0, width);
    // A 32-byte field takes at most 31 bytes, and a zero inside the text is refused because
    // FieldText would stop there.
    if (text.size() >= width || text.find('\0') != std::string_view::npos) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

int SendExact(int sock, const void* data, int n) {
    const auto* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE, which would
        // by default end the process.
        const ssize_t r = ::send(sock, p + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        sent += static_cast<int>(r);
    }
    return n;
}

int RecvExact(int sock, void* buffer, int n) {
    auto* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < n) {
        const ssize_t r = ::recv(sock, p + got, static_cast<std::size_t>(n - got), 0);
        if (r == 0) return -1;
        if (r < 0) {
            if (errno == EINTR) continue;
            // Unlike in SendExact, would-block ends the call here, so a receive timeout set on the
            // socket counts as failure.
            return -1;
        }
        got += static_cast<int>(r);
    }
    return n;
}

FrameCheck CheckFrame(const ServerMsgHeader& header, std::uint32_t maxBody) {
    // Must come first: the subtraction below is unsigned and would wrap for a length under 76.
    // With maxBody 100, lengths 76 to 176 pass.
    if (header.length < ServerMsgHeader::kSize) return FrameCheck::TooShort;
    if (header.length - ServerMsgHeader::kSize > maxBody) return FrameCheck::TooLong;
    return FrameCheck::Ok;
}

void FrameParser::Feed(const std::uint8_t* data, std::size_t size) {
    if (pos_ > 0 && pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

// pos_ moves only when a frame is complete; on NeedMore the same bytes, preamble included, are
// examined again after the next Feed. The first error stays, and later calls return it at once.
FrameParser::Status FrameParser::Next(Frame& frame) {
    if (!error_.empty()) return Status::Error;
    const std::uint8_t* p = buffer_.data() + pos_;
    std::size_t left = buffer_.size() - pos_;
    bool preamble = false;
    if (left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
        if (left < LoginPreamble::kSize) return Status::NeedMore;
        if (!LoginPreamble::Matches(p)) {
            error_ = "bad login preamble";
            return Status::Error;
        }
        preamble = true;
        p += LoginPreamble::kSize;
        left -= LoginPreamble::kSize;
    }
    if (left < ServerMsgHeader::kSize) return Status::NeedMore;
    const ServerMsgHeader h = ServerMsgHeader::Decode(p);
    switch (CheckFrame(h, maxBody_)) {
    case FrameCheck::TooShort: error_ = "frame shorter than its header"; return Status::Error;
    case FrameCheck::TooLong: error_ = "frame body over the limit"; return Status::Error;
    case FrameCheck::Ok: break;
    }
    if (left < h.length) return Status::NeedMore;
    frame.preamble = preamble;
    frame.header = h;
    frame.body.assign(p + ServerMsgHeader::kSize, p + h.length);
    // The length leaves out the preamble, so it is added here: a login message with a 10-byte body
    // has length 86 and moves pos_ by 106.
    pos_ += (preamble ? LoginPreamble::kSize : 0) + h.length;
    // Erasing shifts the unread bytes, so it waits until over 64 KiB and more than half the buffer
    // are consumed. It has to follow the body copy, because p points into the buffer.
    if (pos_ > 65536 && pos_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    return Status::Frame;
}
