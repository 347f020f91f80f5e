#include <gtest/gtest.h>

#include "AviTestWriter.h"
#include "FixtureMedia.h"
#include "PacketDumpTestWriter.h"
#include "TempDir.h"
#include "media/files/PacketDumpFile.h"

using namespace kvtest;

namespace {

std::vector<std::uint8_t> Joined(const std::string& path, const PacketFrame& frame) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> out(PacketFrameSize(frame));
    const long n = PacketFrameRead(f, frame, out.data(), out.size());
    std::fclose(f);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::vector<PacketFrame> Index(const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir.Path("dump.264");
    WriteFile(path, bytes);
    std::vector<PacketFrame> frames(3);  // emptied by the indexer
    EXPECT_EQ(packet_dump_index(path.c_str(), frames), 1);
    return frames;
}

std::vector<std::uint32_t> Numbers(const std::vector<PacketFrame>& frames) {
    std::vector<std::uint32_t> out;
    for (const auto& f : frames)
        if (f.video) out.push_back(f.number);
    return out;
}

// Small video frames of one packet each, `count` of them from stamp 1000.
std::vector<std::vector<DumpPacket>> SinglePacketFrames(PacketDumpWriter& w, int count) {
    std::vector<std::vector<DumpPacket>> out;
    for (int i = 0; i < count; ++i)
        out.push_back(w.VideoPackets(NoiseBytes(100, static_cast<std::uint32_t>(i)), i == 0, 1000 + 40u * i));
    return out;
}

}  // namespace

// H.264 frames of several packets and voice frames between them come back
// whole, in order, with their stamps, key flags and numbers.
TEST(PacketDump, FramesRoundTrip) {
    TempDir dir;
    const auto video = EncodeH264(176, 144, 20, 10);
    PacketDumpWriter w(100);
    std::vector<std::vector<std::uint8_t>> expected;
    for (std::size_t i = 0; i < video.size(); ++i) {
        w.Add(w.VideoPackets(video[i].data, video[i].key, 5000 + 40 * i));
        expected.push_back(video[i].data);
        w.Add(w.AudioPackets(G711Frame(static_cast<int>(i)), 5000 + 40 * i + 10));
        expected.push_back(G711Frame(static_cast<int>(i)));
    }
    const std::string path = dir.Path("dump.264");
    WriteFile(path, w.Bytes());
    std::vector<PacketFrame> frames;
    ASSERT_EQ(packet_dump_index(path.c_str(), frames), 1);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool isVideo = i % 2 == 0;
        EXPECT_EQ(frames[i].video, isVideo ? 1 : 0) << i;
        EXPECT_EQ(frames[i].key, isVideo && video[i / 2].key ? 1 : 0) << i;
        EXPECT_EQ(frames[i].number, isVideo ? i / 2 + 1 : 0) << i;
        EXPECT_EQ(frames[i].stamp, 5000 + 40 * (i / 2) + (isVideo ? 0 : 10)) << i;
        EXPECT_EQ(Joined(path, frames[i]), expected[i]) << i;
    }
    EXPECT_GT(frames[0].fragments.size(), 1u) << "the key frame needs several packets";
}

// A lost packet drops its frame and everything up to the next frame start;
// the step from 65535 to 0 is no loss.
TEST(PacketDump, LossAndSequenceWrap) {
    TempDir dir;
    const auto big = NoiseBytes(2500, 9);  // three packets per frame
    {
        PacketDumpWriter w(65533);
        for (int i = 0; i < 4; ++i) w.Add(w.VideoPackets(big, i == 0, 40u * i + 40));
        const auto frames = Index(dir, w.Bytes());
        EXPECT_EQ(frames.size(), 4u) << "sequence 65533..65535, 0..8";
        for (const auto& f : frames) EXPECT_EQ(Joined(dir.Path("dump.264"), f), big);
    }
    {
        PacketDumpWriter w(65535);  // the very first packet carries 65535
        for (int i = 0; i < 2; ++i) w.Add(w.VideoPackets(big, true, 40u * i + 40));
        EXPECT_EQ(Index(dir, w.Bytes()).size(), 2u);
    }
    {
        PacketDumpWriter w(10);
        std::vector<std::vector<DumpPacket>> frames;
        for (int i = 0; i < 4; ++i) frames.push_back(w.VideoPackets(big, false, 40u * i + 40));
        frames[1].erase(frames[1].begin() + 1);  // middle packet of frame 2 lost
        for (const auto& f : frames) w.Add(f);
        const auto indexed = Index(dir, w.Bytes());
        ASSERT_EQ(indexed.size(), 3u);
        EXPECT_EQ(indexed[1].stamp, 120u);
        EXPECT_EQ(Numbers(indexed), (std::vector<std::uint32_t>{1, 2, 3}));
    }
}

TEST(PacketDump, TimeGapsNumberFramesOnByTwo) {
    TempDir dir;
    PacketDumpWriter w;
    w.Add(w.VideoPackets(NoiseBytes(100, 1), true, 1000));
    w.Add(w.VideoPackets(NoiseBytes(100, 2), false, 1040));
    w.Add(w.VideoPackets(NoiseBytes(100, 3), false, 1081));   // 41 > 40: a gap
    w.Add(w.AudioPackets(G711Frame(0), 2000));                 // voice leaves the test alone
    w.Add(w.VideoPackets(NoiseBytes(100, 4), false, 1121));
    // A fragmented frame is judged by its last packet against the one before.
    w.Add(w.VideoPackets(NoiseBytes(2000, 5), false, 1500));   // gap at its first packet only
    w.Add(w.VideoPackets(NoiseBytes(100, 6), false, 1540));
    const auto frames = Index(dir, w.Bytes());
    EXPECT_EQ(Numbers(frames), (std::vector<std::uint32_t>{1, 2, 4, 5, 6, 7}));
}

TEST(PacketDump, StartsMidFrameAndPassesOverNonPackets) {
    TempDir dir;
    PacketDumpWriter w;
    auto first = w.VideoPackets(NoiseBytes(2500, 1), true, 40);
    first.erase(first.begin());  // the file begins inside the frame (kinds 3, 2)
    w.Add(first);
    w.AddRaw({0x00, 0x81, 0x42, 0x81});
    // Payloads of a byte that is not 0x81, so that the search finds nothing inside them.
    auto bad = w.VideoPackets(std::vector<std::uint8_t>(20, 0x42), false, 80);
    for (auto [channel, type] : {std::pair<int, int>{0, 98}, {33, 98}, {1, 96}}) {
        bad[0].channel = static_cast<std::uint8_t>(channel);
        bad[0].payloadType = static_cast<std::uint8_t>(type);
        w.Add(bad);
    }
    auto tooLong = w.VideoPackets(std::vector<std::uint8_t>(951, 0x42), false, 120);
    tooLong[0].kind = 0;
    tooLong[0].payload.assign(951, 0x42);
    w.Add(tooLong[0]);
    w.Add(w.VideoPackets(NoiseBytes(950, 4), false, 160));
    w.Add(w.AudioPackets(G711Frame(1), 170));
    const auto frames = Index(dir, w.Bytes());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].stamp, 160u);
    EXPECT_EQ(PacketFrameSize(frames[0]), 950u);
    EXPECT_EQ(frames[1].video, 0);
}

TEST(PacketDump, EmptyPathsFilesAndCutOffFrames) {
    TempDir dir;
    std::vector<PacketFrame> frames;
    EXPECT_EQ(packet_dump_index("", frames), 0);
    EXPECT_EQ(packet_dump_index(dir.Path("none.264").c_str(), frames), 0);
    EXPECT_TRUE(Index(dir, NoiseBytes(0, 0)).empty());
    std::vector<std::uint8_t> no81(4000, 0x42);
    EXPECT_TRUE(Index(dir, no81).empty());

    PacketDumpWriter w;
    w.Add(w.VideoPackets(NoiseBytes(100, 1), true, 40));
    w.Add(w.VideoPackets(NoiseBytes(100, 2), false, 80));
    auto bytes = w.Bytes();
    bytes.resize(bytes.size() - 1);  // the second frame's payload is cut short
    EXPECT_EQ(Index(dir, bytes).size(), 1u);
}

// Frames of several packets keep their fragments in file order.
TEST(PacketDump, SinglePacketFramesKeepTheirBytes) {
    TempDir dir;
    PacketDumpWriter w;
    const auto packets = SinglePacketFrames(w, 5);
    for (const auto& p : packets) w.Add(p);
    const std::string path = dir.Path("dump.rtp");
    WriteFile(path, w.Bytes());
    std::vector<PacketFrame> frames;
    ASSERT_EQ(packet_dump_index(path.c_str(), frames), 1);
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Joined(path, frames[i]), packets[i][0].payload);
    std::uint8_t small[30];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(PacketFrameRead(f, frames[0], small, sizeof small), 30) << "joining stops at the room";
    std::fclose(f);
}
