/*
 * Turns frames into bytes and back. EncodeFrame writes the payload first, because the 16-byte
 * header ends with its length, then puts kind, id and code in front. On the reading side Feed
 * appends to one buffer, and Next checks the header at start_, waits for the whole payload and
 * passes it to DecodeFields. The first bad frame breaks the parser for good: Feed then ignores
 * bytes and Next answers nothing.
 */
#include "dravlink/Protocol.h"

#include <cstring>

namespace dravlink::proto {
namespace {

// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const char* p) {
    std::uint32_t v = 0;
    // The cast to an unsigned byte keeps a char of 0x80 or more from being sign-extended over the
    // bytes already read.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

// Text hands out a reference, so its fallback must outlive the call.
const std::string kEmpty;

}  // namespace

std::int32_t Frame::Int(std::size_t i) const {
    return i < fields.size() && fields[i].type == Field::Int ? fields[i].i : 0;
}
float Frame::Float(std::size_t i) const {
    return i < fields.size() && fields[i].type == Field::Float ? fields[i].f : 0.0f;
}
const std::string& Frame::Text(std::size_t i) const {
    return i < fields.size() && fields[i].type == Field::Text ? fields[i].s : kEmpty;
}

std::string EncodeFrame(const Frame& frame) {
    std::string payload;
    for (const Field& f : frame.fields) {
        payload.push_back(static_cast<char>(f.type));
        switch (f.type) {
        case Field::Int: PutU32(payload, static_cast<std::uint32_t>(f.i)); break;
        case Field::Float: {
            std::uint32_t bits;
            std::memcpy(&bits, &f.f, 4);
            PutU32(payload, bits);
            break;
        }
        case Field::Text:
            PutU32(payload, static_cast<std::uint32_t>(f.s.size()));
            payload += f.s;
            break;
        }
    }
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out.push_back(static_cast<char>(kMagic0));
    out.push_back(static_cast<char>(kMagic1));
    out.push_back(static_cast<char>(kVersion));
    out.push_back(static_cast<char>(frame.kind));
    PutU32(out, frame.id);
    PutU32(out, frame.code);
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    return out;
}

bool DecodeFields(std::string_view payload, std::vector<Field>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < payload.size()) {
        Field f;
        const auto type = static_cast<std::uint8_t>(payload[pos++]);
        if (payload.size() - pos < 4) return false;
        const std::uint32_t word = GetU32(payload.data() + pos);
        pos += 4;
        switch (type) {
        case Field::Int: f.type = Field::Int; f.i = static_cast<std::int32_t>(word); break;
        case Field::Float: f.type = Field::Float; std::memcpy(&f.f, &word, 4); break;
        case Field::Text:
            // Compared with what is left rather than added to pos, so a length near 2^32 cannot
            // wrap a 32-bit size_t.
            if (payload.size() - pos < word) return false;
            f.type = Field::Text;
            f.s.assign(payload.data() + pos, word);
            pos += word;
            break;
        default: return false;
        }
        out.push_back(std::move(f));
    }
    return true;
}

void FrameParser::Feed(const void* data, std::size_t size) {
    if (broken_) return;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(static_cast<const char*>(data), size);
}

bool FrameParser::Fail(const char* why) {
    broken_ = true;
    error_ = why;
    buffer_.clear();
    start_ = 0;
    return false;
}

std::optional<Frame> FrameParser::Next() {
    if (broken_ || buffer_.size() - start_ < kHeaderSize) return std::nullopt;
    const char* h = buffer_.data() + start_;
    if (static_cast<std::uint8_t>(h[0]) != kMagic0 || static_cast<std::uint8_t>(h[1]) != kMagic1) {
        Fail("bad magic");
        return std::nullopt;
    }
    if (static_cast<std::uint8_t>(h[2]) != kVersion) {
        Fail("unsupported version");
        return std::nullopt;
    }
    const auto kind = static_cast<std::uint8_t>(h[3]);
    if (kind < 1 || kind > 4) {
        Fail("bad kind");
        return std::nullopt;
    }
    const std::uint32_t length = GetU32(h + 12);
    if (length > maxPayload_) {
        Fail("frame too large");
        return std::nullopt;
    }
    // An incomplete frame consumes nothing: with length 10 and 20 bytes buffered only 4 of the 10
    // are there, so the same header is read again after the next Feed.
    if (buffer_.size() - start_ - kHeaderSize < length) return std::nullopt;
    Frame frame;
    frame.kind = static_cast<Kind>(kind);
    frame.id = GetU32(h + 4);
    frame.code = GetU32(h + 8);
    if (!DecodeFields(std::string_view(h + kHeaderSize, length), frame.fields)) {
        Fail("malformed payload");
        return std::nullopt;
    }
    start_ += kHeaderSize + length;
    // Consumed bytes are erased only once they pass 64 KiB and fill over half the buffer, so the
    // rest is not moved for each small frame. The fields are copies, so nothing points into the
    // erased part.
    if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return frame;
}

}  // namespace dravlink::proto
