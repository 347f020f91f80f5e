/*
 * Cuts frames into packets and lays packets out as the bytes of a dump. Splitting uses up sequence
 * numbers but writes nothing, so a test can drop or alter packets before Add encodes them onto the
 * output. A dropped packet's number is not given out again, which leaves a gap in the sequence.
 */
#include "PacketDumpTestWriter.h"

#include <algorithm>

namespace kvtest {

std::vector<DumpPacket> PacketDumpWriter::Split(const std::vector<std::uint8_t>& frame,
                                                std::uint8_t payloadType, std::uint8_t frameType,
                                                std::uint64_t stamp, std::uint16_t interval) {
    constexpr std::size_t kMax = 950;
    std::vector<DumpPacket> packets;
    // Rounds up: 2500 bytes give three packets of 950, 950 and 600. An empty frame still gives one
    // packet, without payload.
    const std::size_t count = std::max<std::size_t>(1, (frame.size() + kMax - 1) / kMax);
    for (std::size_t i = 0; i < count; ++i) {
        DumpPacket p;
        p.payloadType = payloadType;
        // The 16-bit counter wraps from 65535 to 0.
        p.sequence = sequence_++;
        p.frameType = frameType;
        p.kind = count == 1 ? 0 : i == 0 ? 1 : i + 1 == count ? 2 : 3;
        p.stamp = stamp;
        p.interval = interval;
        const std::size_t from = i * kMax;
        const std::size_t to = std::min(frame.size(), from + kMax);
        p.payload.assign(frame.begin() + static_cast<long>(from), frame.begin() + static_cast<long>(to));
        packets.push_back(p);
    }
    return packets;
}

std::vector<DumpPacket> PacketDumpWriter::VideoPackets(const std::vector<std::uint8_t>& frame, bool key,
                                                       std::uint64_t stamp, std::uint16_t interval) {
    return Split(frame, 98, key ? 0x00 : 0x10, stamp, interval);
}

std::vector<DumpPacket> PacketDumpWriter::AudioPackets(const std::vector<std::uint8_t>& frame,
                                                       std::uint64_t stamp) {
    return Split(frame, 8, 0x30, stamp, 0);
}

void PacketDumpWriter::Add(const DumpPacket& p) {
    const auto bytes = EncodePacket(p);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> EncodePacket(const DumpPacket& p) {
    std::vector<std::uint8_t> b(20, 0);
    b[0] = 0x81;
    b[1] = static_cast<std::uint8_t>(0x80 | p.payloadType);
    b[2] = static_cast<std::uint8_t>(p.sequence >> 8);
    b[3] = static_cast<std::uint8_t>(p.sequence);
    b[10] = p.channel;
    b[11] = static_cast<std::uint8_t>(p.frameType | p.kind);
    // The stamp goes low byte first, unlike the sequence, interval and length.
    for (int i = 0; i < 8; ++i) b[12 + i] = static_cast<std::uint8_t>(p.stamp >> (8 * i));
    // Any other value is written as given, so the length can disagree with the payload that
    // follows.
    const std::uint16_t length =
        p.lengthField != 0xFFFF ? p.lengthField : static_cast<std::uint16_t>(p.payload.size());
    // Types from 0x30 up, such as audio, leave these four bytes out: their header takes 22 bytes
    // instead of 26.
    if (p.frameType < 0x30) {
        b.push_back(0);
        b.push_back(0);
        b.push_back(static_cast<std::uint8_t>(p.interval >> 8));
        b.push_back(static_cast<std::uint8_t>(p.interval));
    }
    b.push_back(static_cast<std::uint8_t>(length >> 8));
    b.push_back(static_cast<std::uint8_t>(length));
    b.insert(b.end(), p.payload.begin(), p.payload.end());
    return b;
}

}  // namespace kvtest
