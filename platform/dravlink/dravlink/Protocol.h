// The wire protocol between the device control and the simulated platform.
// Both sides use this one unit: frames are built with EncodeFrame and cut out
// of a byte stream with FrameParser. sim/PROTOCOL.md describes the layout.
//
// Thread-safety: every function is pure; a FrameParser belongs to one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravlink::proto {

inline constexpr std::uint8_t kMagic0 = 'N';
inline constexpr std::uint8_t kMagic1 = 'V';
inline constexpr std::uint8_t kVersion = 3;
inline constexpr std::size_t kHeaderSize = 16;
// A frame larger than this is a broken or hostile peer: the parser stops.
inline constexpr std::uint32_t kMaxPayload = 16u * 1024u * 1024u;
// Until a connection has logged in only small frames travel (the login).
inline constexpr std::uint32_t kMaxPayloadBeforeLogin = 4096;
// A list answer stops adding records once its payload reaches this size.
inline constexpr std::uint32_t kListPageBytes = 1024u * 1024u;

// Media frames are never answered; they travel both ways (sim/PROTOCOL.md).
enum class Kind : std::uint8_t { Request = 1, Response = 2, Event = 3, Media = 4 };

// Status codes of a response frame (code field).
enum Status : std::uint32_t {
    kOk = 0,
    kFailed = 1,          // the operation ran and failed; the payload may carry a result
    kNotLoggedIn = 2,
    kUnknownMethod = 3,
    kBadArguments = 4,
};

// Operations that are not methods of the control (codes above 1000).
enum Op : std::uint32_t {
    kOpLogin = 1001,      // user, password -> status; payload: user group (int)
    kOpGroups = 1002,     // first, max -> total (int), then group texts from `first`
    kOpDevices = 1003,    // first, max -> total (int), then device texts from `first`
    kOpKeepAlive = 1004,  // -> status only; keeps an idle connection open
    kOpLiveOpen = 1005,   // device, channel -> width, height, frame rate, audio codec
    kOpLiveClose = 1006,  // device, channel -> status only
};

// Methods of the control that go to the platform under their dispatch ids
// beside the ones the platform answers for the control's hosts.
enum MediaOp : std::uint32_t {
    kOpTalkStart = 16,     // device -> voice codec
    kOpTalkStop = 18,      // device -> status only
    kOpCapture = 85,       // device, channel mask -> count, then channel and JPEG bytes per picture
};

// Codes of media frames: device, channel, stamp (ms), then per kind.
enum MediaKind : std::uint32_t {
    kMediaVideo = 1,  // flags (bit 0: key frame), one H.264 access unit (Annex B)
    kMediaAudio = 2,  // voice codec, one voice frame with its voice header (a channel's sound)
    kMediaTalk = 3,   // voice codec, one voice frame with its voice header (voice talk, both ways)
};
inline constexpr std::int32_t kMediaKeyFrame = 1;

// Events that the control handles itself rather than passing to its host.
enum InternalEvent : std::uint32_t {
    kEvFileChunk = 9001,  // device, transfer id, offset, bytes[, bytes in all for a file transfer]
    kEvLiveEnded = 9002,  // device, channel, reason: the platform ended a live stream
    kEvTalkEnded = 9003,  // device, reason: the platform ended a voice talk
    kEvFileEnd = 9004,    // device, transfer id, error (0 done), bytes in all: a file transfer ended
};

// One typed value of a payload.
struct Field {
    enum Type : std::uint8_t { Int = 'i', Float = 'f', Text = 's' };
    Type type = Int;
    std::int32_t i = 0;
    float f = 0.0f;
    std::string s;  // UTF-8 for texts; raw bytes for file chunks

    static Field Of(std::int32_t v) { Field x; x.type = Int; x.i = v; return x; }
    static Field Of(float v) { Field x; x.type = Float; x.f = v; return x; }
    static Field Of(std::string v) { Field x; x.type = Text; x.s = std::move(v); return x; }
};

struct Frame {
    Kind kind = Kind::Request;
    std::uint32_t id = 0;    // request id; a response carries its request's id; 0 for events
    std::uint32_t code = 0;  // method (request), Status (response), event id (event)
    std::vector<Field> fields;

    // Typed access that never throws: a missing or mistyped field reads as 0 / "".
    std::int32_t Int(std::size_t i) const;
    float Float(std::size_t i) const;
    const std::string& Text(std::size_t i) const;
};

std::string EncodeFrame(const Frame& frame);

// Decodes a payload into fields; false for a malformed payload.
bool DecodeFields(std::string_view payload, std::vector<Field>& out);

// Cuts frames out of a byte stream. Feed bytes as they arrive, then take
// frames with Next until it answers nothing. Once Broken() the stream cannot be
// trusted any more and the connection should be closed.
class FrameParser {
public:
    // Frames announcing a longer payload break the stream (at most kMaxPayload).
    void SetMaxPayload(std::uint32_t bytes) { maxPayload_ = bytes < kMaxPayload ? bytes : kMaxPayload; }
    void Feed(const void* data, std::size_t size);
    std::optional<Frame> Next();
    bool Broken() const { return broken_; }
    const std::string& Error() const { return error_; }

private:
    bool Fail(const char* why);
    std::string buffer_;
    std::size_t start_ = 0;
    std::uint32_t maxPayload_ = kMaxPayload;
    bool broken_ = false;
    std::string error_;
};

}  // namespace dravlink::proto
