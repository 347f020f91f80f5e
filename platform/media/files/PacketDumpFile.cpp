/*
 * Builds a frame list from a raw packet dump in one forward pass and later reads single frames
 * back through it. The indexer hunts for a start byte, checks the header behind it and, when the
 * header is implausible, resumes the hunt one byte after that start byte. Accepted packets pass a
 * sequence check that discards the remains of damaged frames, and their fragments collect in one
 * work frame that is copied to the list once its last fragment arrives. The list holds only file
 * positions, so reading a frame needs the same file open again.
 */
#include "media/files/PacketDumpFile.h"

#include <algorithm>
#include <new>

#include "media/ByteOrder.h"

using media::Be16;
using media::Le64;

namespace {

constexpr int kStartByte = 0x81;
constexpr int kVideoPayloadType = 98;
constexpr int kAudioPayloadType = 8;
constexpr int kFirstAudioFrameType = 0x30;

enum FragmentKind { kWhole = 0, kFirst = 1, kLast = 2, kMiddle = 3 };

// Continuity over all packets: after a lost packet everything is passed over
// until the next packet that starts a frame. Sequence numbers count modulo
// 65536, so the step from 65535 to 0 is no loss.
class Continuity {
public:
    // True while packets are being dropped.
    bool Next(std::uint16_t sequence, int kind) {
        const bool starts = kind == kWhole || kind == kFirst;
        // The 16-bit cast makes the wrap work: 0 - 65535 becomes 1. A packet in sequence leaves
        // the dropping state as it is, so it cannot end a drop by itself.
        if (seen_ && static_cast<std::uint16_t>(sequence - last_) == 1) {
            last_ = sequence;
        } else if (starts) {
            dropping_ = false;
            last_ = sequence;
            seen_ = true;
        } else {
            // last_ stays at the packet before the loss. With last_ at 10, continuation packets 12
            // and 13 both miss the expected 11 and are dropped. A dump that begins in the middle
            // of a frame ends up here too.
            dropping_ = true;
        }
        return dropping_;
    }

private:
    bool seen_ = false;
    std::uint16_t last_ = 0;
    bool dropping_ = false;
};

class Indexer {
public:
    Indexer(std::FILE* f, std::int64_t size, std::vector<PacketFrame>& frames)
        : f_(f), size_(size), frames_(frames) {}

    void Run() {
        // The longest header, that of video, has 26 bytes; an audio header ends after 22.
        std::uint8_t h[26];
        while (pos_ < size_) {
            const int c = std::getc(f_);
            if (c == EOF) return;
            ++pos_;
            if (c != kStartByte) continue;
            const std::int64_t after = pos_;
            h[0] = kStartByte;
            // These 19 bytes complete the part both packet types share, up to the end of the stamp
            // at byte 19.
            if (!Read(h + 1, 19)) return;
            const int channel = h[10];
            const int payloadType = h[1] & 0x7F;
            if (channel < 1 || channel > 32 ||
                (payloadType != kVideoPayloadType && payloadType != kAudioPayloadType)) {
                MoveTo(after);
                continue;
            }
            const int kind = h[11] & 0x0F;
            const int frameType = h[11] & 0xF0;
            // The sequence check must see every packet with a plausible header, video and audio
            // alike, since they share one numbering; leaving one out would look like a loss at the
            // next packet.
            const bool dropping = continuity_.Next(Be16(h + 2), kind);
            work_.stamp = Le64(h + 12);
            std::uint16_t length = 0;
            bool gap = false;
            // The frame type, not the payload type, decides which header layout is read from here
            // on.
            if (frameType < kFirstAudioFrameType) {
                if (!Read(h + 20, 6)) return;
                length = Be16(h + 24);
                if (length > kPacketMaxPayload) {
                    MoveTo(after);
                    continue;
                }
                work_.video = 1;
                work_.key = frameType == 0 ? 1 : 0;
                // With an interval of 40, stamps 1000 and then 1100 differ by 100, which is a gap.
                // The subtraction is unsigned, so a stamp that runs backwards also counts as one.
                // A previous stamp of 0 means that no video packet has been met.
                gap = previousVideoStamp_ != 0 && work_.stamp - previousVideoStamp_ > Be16(h + 22);
                previousVideoStamp_ = work_.stamp;
            } else {
                if (!Read(h + 20, 2)) return;
                length = Be16(h + 20);
                if (length > kPacketMaxPayload) {
                    MoveTo(after);
                    continue;
                }
                work_.video = 0;
                work_.key = 0;
            }
            const bool cutOff = pos_ + length > size_;
            if (!dropping) {
                // A frame whose last payload is cut off by the end of the file is
                // left out.
                if (cutOff && (kind == kWhole || kind == kLast)) return;
                if (!TakeFragment(kind, length, gap)) MoveTo(after);
            }
            // A first or middle fragment that is cut off may already be in the work frame, but the
            // pass ends here, so that frame never reaches the list.
            if (pos_ + length > size_) return;
            pos_ += length;
            if (length != 0 && fseeko(f_, pos_, SEEK_SET) != 0) return;
        }
    }

private:
    // False for an unknown fragment kind: the payload is then passed over from
    // just behind the packet's start byte.
    bool TakeFragment(int kind, std::uint16_t length, bool gap) {
        const PacketFragment fragment{static_cast<std::uint32_t>(pos_), length};
        switch (kind) {
        case kWhole:
            // Assigning rather than appending throws away fragments of a frame that was never
            // finished.
            work_.fragments.assign(1, fragment);
            Complete(gap);
            return true;
        case kFirst: work_.fragments.assign(1, fragment); return true;
        case kMiddle: work_.fragments.push_back(fragment); return true;
        case kLast:
            work_.fragments.push_back(fragment);
            Complete(gap);
            return true;
        default: return false;
        }
    }

    void Complete(bool gap) {
        if (work_.video) {
            // Only completed video frames advance the counter, so sound between them does not
            // disturb the numbering.
            counter_ += gap ? 2 : 1;
            work_.number = counter_;
        } else {
            work_.number = 0;
        }
        frames_.push_back(work_);
    }

    // pos_ has to match the real file position, so every read and seek in this class updates both.
    // A short read ends the whole pass.
    bool Read(std::uint8_t* out, std::size_t n) {
        if (std::fread(out, 1, n, f_) != n) return false;
        pos_ += static_cast<std::int64_t>(n);
        return true;
    }

    void MoveTo(std::int64_t position) {
        pos_ = position;
        fseeko(f_, pos_, SEEK_SET);
    }

    std::FILE* f_;
    std::int64_t size_;
    std::vector<PacketFrame>& frames_;
    std::int64_t pos_ = 0;
    Continuity continuity_;
    std::uint64_t previousVideoStamp_ = 0;
    std::uint32_t counter_ = 0;
    PacketFrame work_;
};

}  // namespace

int packet_dump_index(const char* path, std::vector<PacketFrame>& frames) {
    frames.clear();
    if (path == nullptr || path[0] == '\0') return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    std::int64_t size = 0;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    // Fragment positions are 32-bit: only the first 4 GiB are indexed.
    if (size > static_cast<std::int64_t>(UINT32_MAX)) size = UINT32_MAX;
    fseeko(f, 0, SEEK_SET);
    int result = 1;
    try {
        Indexer(f, size, frames).Run();
    } catch (const std::bad_alloc&) {
        // A partly built list is not handed out: the caller gets either the full index or an empty
        // list with 0.
        frames.clear();
        result = 0;
    }
    std::fclose(f);
    return result;
}

std::size_t PacketFrameSize(const PacketFrame& frame) {
    std::size_t total = 0;
    for (const auto& fragment : frame.fragments) total += fragment.length;
    return total;
}

long PacketFrameRead(std::FILE* file, const PacketFrame& frame, std::uint8_t* buffer,
                     std::size_t capacity) {
    std::size_t joined = 0;
    for (const auto& fragment : frame.fragments) {
        // With room for 2000 bytes, fragments of 950, 950 and 400 contribute 950, 950 and 100.
        const std::size_t n = std::min<std::size_t>(fragment.length, capacity - joined);
        if (n == 0) break;
        if (fseeko(file, fragment.position, SEEK_SET) != 0 || std::fread(buffer + joined, 1, n, file) != n)
            return -1;
        joined += n;
    }
    return static_cast<long>(joined);
}
