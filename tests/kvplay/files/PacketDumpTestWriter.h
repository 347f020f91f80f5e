// Writes packet dumps: frames split into packets of at most 950 payload bytes,
// one sequence counter for video and audio, and hooks to lose packets, to
// damage them and to put stray bytes between them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kvtest {

struct DumpPacket {
    std::uint8_t payloadType = 98;
    std::uint16_t sequence = 0;
    std::uint8_t channel = 1;
    std::uint8_t frameType = 0;   // high four bits of byte 11
    std::uint8_t kind = 0;        // low four bits of byte 11
    std::uint64_t stamp = 0;
    std::uint16_t interval = 40;
    std::vector<std::uint8_t> payload;
    std::uint16_t lengthField = 0xFFFF;  // 0xFFFF: the payload's size
};

class PacketDumpWriter {
public:
    explicit PacketDumpWriter(std::uint16_t firstSequence = 0) : sequence_(firstSequence) {}

    // Packets of one frame (kinds 0, or 1, 3 …, 2); each takes a sequence number.
    std::vector<DumpPacket> VideoPackets(const std::vector<std::uint8_t>& frame, bool key,
                                         std::uint64_t stamp, std::uint16_t interval = 40);
    std::vector<DumpPacket> AudioPackets(const std::vector<std::uint8_t>& frame, std::uint64_t stamp);

    void Add(const std::vector<DumpPacket>& packets) {
        for (const auto& p : packets) Add(p);
    }
    void Add(const DumpPacket& p);
    void AddRaw(const std::vector<std::uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

    const std::vector<std::uint8_t>& Bytes() const { return out_; }

private:
    std::vector<DumpPacket> Split(const std::vector<std::uint8_t>& frame, std::uint8_t payloadType,
                                  std::uint8_t frameType, std::uint64_t stamp, std::uint16_t interval);

    std::uint16_t sequence_;
    std::vector<std::uint8_t> out_;
};

std::vector<std::uint8_t> EncodePacket(const DumpPacket& p);

}  // namespace kvtest
