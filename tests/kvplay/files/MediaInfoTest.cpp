/*
 * Checks what GetFileMediaInfo and FillMediaInfo report for record, AVI and packet dump files, and
 * how the H.264 size parsers treat good and bad parameter sets. The file tests write generated
 * media to a temporary directory and query it by path, so the expected numbers follow from what
 * was put in. The parser tests work in memory, on encoder output or on bits that HighProfileSps
 * assembles through SpsBits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AviTestWriter.h"
#include "FixtureMedia.h"
#include "IfvTestSupport.h"
#include "PacketDumpTestWriter.h"
#include "TempDir.h"
#include "media/files/MediaInfo.h"
#include "media/files/SpsSize.h"

using namespace kvtest;

namespace {

// Encoded once, on the first call, then shared. With a gop of 10 only frame 0 is a key frame.
const std::vector<EncodedFrame>& Cif10() {
    static const std::vector<EncodedFrame> frames = EncodeH264(352, 240, 10, 10);
    return frames;
}

}  // namespace

TEST(MediaInfo, RecordStreamWhateverTheCaseOfItsExtension) {
    TempDir dir;
    IfvSpec spec;
    spec.startTime = 1600000000;
    spec.width = 352;
    spec.height = 240;
    for (std::uint32_t i = 0; i < 10; ++i) {
        spec.frames.push_back({true, Cif10()[i].data, i * 40, static_cast<std::uint8_t>(i == 0 ? 3 : 1)});
        spec.frames.push_back({false, G711Frame(static_cast<int>(i)), i * 40 + 5, 0});
    }
    for (const char* name : {"a.ifv", "b.IFV"}) {
        ASSERT_TRUE(WriteIfv(dir.Path(name), spec));
        MediaInfo info;
        ASSERT_EQ(GetFileMediaInfo(dir.Path(name).c_str(), 0, &info), 1) << name;
        EXPECT_EQ(info.width, 352u);
        EXPECT_EQ(info.height, 240u);
        EXPECT_EQ(info.start_time, 1600000000u);
        // The last stamp in the file, audio frame 9 at 9 * 40 + 5; the last video frame is at 360.
        EXPECT_EQ(info.length_ms, 365u);
        EXPECT_EQ(info.video_frames, 10u);
        EXPECT_DOUBLE_EQ(double{info.fps}, 25.0);
        EXPECT_EQ(info.has_sound, 1);
    }
}

TEST(MediaInfo, AviLengthFollowsFrameRate) {
    TempDir dir;
    AviSpec spec;
    // Noise is enough, as size and length have to come from the container: 250 frames at 25 a
    // second make 10000 ms.
    for (int i = 0; i < 250; ++i) spec.frames.push_back({NoiseBytes(20, i), i % 25 == 0});
    WriteFile(dir.Path("r.avi"), BuildAvi(spec));
    MediaInfo info;
    ASSERT_EQ(GetFileMediaInfo(dir.Path("r.avi").c_str(), 0, &info), 1);
    EXPECT_EQ(info.length_ms, 10000u);
    EXPECT_EQ(info.start_time, 0u);
    EXPECT_EQ(info.video_frames, 250u);
    EXPECT_EQ(info.width, 176u);
    EXPECT_EQ(info.has_sound, 0);

    // Without a rate, length and fps are both reported as 0. info still holds the first file's
    // 10000, so the call has to write the zero itself.
    spec.scale = 0;  // no frame rate
    spec.audio.push_back(G711Frame(0));
    WriteFile(dir.Path("r.avi"), BuildAvi(spec));
    ASSERT_EQ(GetFileMediaInfo(dir.Path("r.avi").c_str(), 0, &info), 1);
    EXPECT_EQ(info.length_ms, 0u);
    EXPECT_EQ(double{info.fps}, 0.0);
    EXPECT_EQ(info.has_sound, 1);
}

TEST(MediaInfo, PacketDumpSizeRateAndSound) {
    TempDir dir;
    struct Case {
        const char* name;
        bool parsableKey;
        std::uint64_t span;
        bool sound;
        std::uint32_t width, height;
        double fps;
    } cases[] = {
        {"x264 key frame, 4999 ms", true, 4999, true, 352, 240, 25},
        {"unparsable key frame, 800 ms", false, 800, false, 352, 288, 0},
    };
    for (const auto& c : cases) {
        PacketDumpWriter w;
        for (int i = 0; i < 100; ++i) {
            // Multiplying before dividing by 99 puts the last frame exactly span ms after the
            // first.
            const std::uint64_t stamp = 1700000000000ull + c.span * static_cast<std::uint64_t>(i) / 99;
            auto data = c.parsableKey && i == 0 ? Cif10()[0].data : NoiseBytes(40, static_cast<std::uint32_t>(i));
            w.Add(w.VideoPackets(data, i == 0, stamp, 1000));
            // The sound shares a video stamp, so it leaves the length unchanged.
            if (c.sound && i == 3) w.Add(w.AudioPackets(G711Frame(0), stamp));
        }
        const std::string path = dir.Path("d.264");
        WriteFile(path, w.Bytes());
        MediaInfo info;
        ASSERT_EQ(GetFileMediaInfo(path.c_str(), 0, &info), 1) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
        EXPECT_EQ(info.start_time, 1700000000u) << c.name;
        EXPECT_EQ(info.length_ms, c.span) << c.name;
        EXPECT_EQ(info.video_frames, 100u) << c.name;
        // Not the plain average of frames over span, which would be about 20 and 125 for the two
        // cases.
        EXPECT_EQ(double{info.fps}, c.fps) << c.name;
        EXPECT_EQ(info.has_sound, c.sound ? 1 : 0) << c.name;
    }
}

TEST(MediaInfo, UnknownOrMissingKindsGiveNothing) {
    TempDir dir;
    MediaInfo info;
    for (const char* path : {"/tmp/x.mp4", "/tmp/noextension", "/tmp/x.abcdefghijklmnopqrst", "/tmp/x."})
        EXPECT_EQ(GetFileMediaInfo(path, 0, &info), 0) << path;
    EXPECT_EQ(GetFileMediaInfo(dir.Path("none.ifv").c_str(), 0, &info), 0);
    EXPECT_EQ(GetFileMediaInfo(dir.Path("none.avi").c_str(), 0, &info), 0);
    EXPECT_EQ(GetFileMediaInfo(dir.Path("none.rtp").c_str(), 0, &info), 0);
    EXPECT_EQ(GetFileMediaInfo(nullptr, 0, &info), 0);
    EXPECT_EQ(GetFileMediaInfo("a.ifv", 0, nullptr), 0);
}

TEST(MediaInfo, HostCopyLeavesTheLastThreeBytes) {
    TempDir dir;
    AviSpec spec;
    spec.frames.push_back({NoiseBytes(20, 1), true});
    WriteFile(dir.Path("r.avi"), BuildAvi(spec));
    MediaInfo out;
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(FillMediaInfo(dir.Path("r.avi").c_str(), 0, &out), 1);
    EXPECT_EQ(out.width, 176u);
    EXPECT_EQ(out.has_sound, 0);
    EXPECT_EQ(out.reserved[0], 0xAB);
    EXPECT_EQ(out.reserved[2], 0xAB);
    EXPECT_EQ(FillMediaInfo(dir.Path("none.avi").c_str(), 0, &out), 0);
}

TEST(MediaInfo, ParameterSetSizes) {
    for (auto [w, h] : {std::pair<int, int>{176, 144}, {640, 480}, {1920, 1080}}) {
        const auto frames = EncodeH264(w, h, 1, 1);
        int width = 0;
        int height = 0;
        ASSERT_TRUE(kvfiles::KeyFramePictureSize(frames[0].data.data(), frames[0].data.size(), &width, &height));
        EXPECT_EQ(width, w);
        // 1080 rows fill 67.5 macroblocks of 16, so 68 are coded: 68 * 16 = 1088. The other
        // heights are multiples of 16.
        EXPECT_EQ(height, h == 1080 ? 1088 : h) << "no cropping correction";
    }
    // 0x41 & 0x1F is 1, a non-IDR slice, so there is no parameter set to read.
    const std::uint8_t slice[] = {0, 0, 0, 1, 0x41, 0x9a, 0x20};
    int width = 0;
    int height = 0;
    EXPECT_FALSE(kvfiles::KeyFramePictureSize(slice, sizeof slice, &width, &height));
}

namespace {

// Writes the bits of a hand-made sequence parameter set.
struct SpsBits {
    std::vector<std::uint8_t> bytes;
    // Bits taken in the last byte. Starting at 8 makes the first Bit append a byte, since bytes is
    // still empty.
    int used = 8;
    void Bit(unsigned b) {
        if (used == 8) bytes.push_back(0), used = 0;
        bytes.back() |= static_cast<std::uint8_t>((b & 1u) << (7 - used++));
    }
    void Bits(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(v >> i);
    }
    // Unsigned Exp-Golomb: v + 1 in binary, preceded by one zero for each bit after its leading
    // one. For 10, x is 11 (1011), n is 3, and 0001011 is written.
    void Ue(std::uint32_t v) {
        const std::uint64_t x = std::uint64_t{v} + 1;
        int n = 0;
        while ((x >> (n + 1)) != 0) ++n;
        Bits(0, n);
        for (int i = n; i >= 0; --i) Bit(static_cast<unsigned>(x >> i));
    }
    // Signed values alternate: 1 becomes 1, -1 becomes 2, 5 becomes 9, -8 becomes 16.
    void Se(std::int64_t v) { Ue(static_cast<std::uint32_t>(v > 0 ? 2 * v - 1 : -2 * v)); }
};

// A high-profile 176x144 set whose first scaling list has one step `delta`.
std::vector<std::uint8_t> HighProfileSps(std::int64_t delta) {
    SpsBits b;
    b.Bits(100, 8);
    b.Bits(40, 16);
    b.Ue(0);     // set id
    b.Ue(1);     // 4:2:0
    b.Ue(0);     // luma bit depth - 8
    b.Ue(0);     // chroma bit depth - 8
    b.Bit(0);
    b.Bit(1);    // scaling matrix present
    b.Bit(1);    // first list present
    b.Se(delta);
    // A list starts from 8 and wraps at 256, and delta -8 gives 0, which already ends it. For 5,
    // next is 13 and a step of -13 closes the list; for -128, next is 136 and 120 closes it, so
    // the closing step stays within -128 to 127.
    const std::int64_t next = ((8 + delta) % 256 + 256) % 256;
    if (next != 0) b.Se(next <= 128 ? -next : 256 - next);  // ends the list at 0
    for (int i = 1; i < 8; ++i) b.Bit(0);
    b.Ue(0);     // log2 max frame num - 4
    b.Ue(2);     // picture order type 2
    b.Ue(1);     // reference frames
    b.Bit(0);
    // (10 + 1) * 16 = 176, and the next value gives (8 + 1) * 16 = 144.
    b.Ue(10);    // width in macroblocks - 1
    b.Ue(8);     // height in macroblocks - 1
    b.Bit(1);
    // Zeros for the remaining flags, cropping among them.
    b.Bits(0, 16);
    return b.bytes;
}

}  // namespace

TEST(MediaInfo, ScalingListStepsBeyondOneByteRejectTheSet) {
    int width = 0, height = 0;
    for (std::int64_t delta : {-8, 5, -128, 127}) {
        const auto sps = HighProfileSps(delta);
        ASSERT_TRUE(kvfiles::ParseSps(sps.data(), sps.size(), &width, &height)) << delta;
        EXPECT_EQ(width, 176);
        EXPECT_EQ(height, 144);
    }
    // One past each end, then values near the 32-bit limits. The closing step is still in range,
    // so delta alone causes the rejection.
    for (std::int64_t delta : {128, -129, 2147483582, -2147483647}) {
        const auto sps = HighProfileSps(delta);
        EXPECT_FALSE(kvfiles::ParseSps(sps.data(), sps.size(), &width, &height)) << delta;
    }
}
