/*
 * Writes recordings of video and voice frames, opens them with the custommp4 reader and compares
 * frames, stamps, intervals, counts and seek results with the spec they came from. Video and voice
 * have separate read positions, which a seek moves together. A read returns the frame's size, or 0
 * both at the end and for a frame it passed over, so the tests tell these apart by the position or
 * by the next read. The damage tests write a good file first and then overwrite single
 * little-endian fields at fixed offsets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FixtureMedia.h"
#include "IfvTestSupport.h"
#include "TempDir.h"
#include "media/ByteOrder.h"

using namespace kvtest;

namespace {

const std::vector<EncodedFrame>& Qcif50() {
    // Encoding happens once per run; every caller gets the same 50 frames.
    static const std::vector<EncodedFrame> frames = EncodeH264(176, 144, 50, 25);
    return frames;
}

// 50 H.264 frames every 40 ms and 30 ms voice frames over the same span, in
// stamp order, the key frames marked 3 and the others 1.
IfvSpec RecordingSpec() {
    IfvSpec spec;
    const auto& video = Qcif50();
    std::size_t v = 0;
    int a = 0;
    while (v < video.size()) {
        const std::uint32_t vs = static_cast<std::uint32_t>(v) * 40;
        const std::uint32_t as = static_cast<std::uint32_t>(a) * 30;
        // Merges the two series by stamp. Voice goes first only when it is strictly earlier, so at
        // 0 and 120 ms the video frame leads. The loop ends with the video frame at 1960 ms, after
        // 66 voice frames up to 1950 ms, 116 frames in all.
        if (as < vs) {
            spec.frames.push_back({false, G711Frame(a), as, 0});
            ++a;
        } else {
            spec.frames.push_back({true, video[v].data, vs, static_cast<std::uint8_t>(video[v].key ? 3 : 1)});
            ++v;
        }
    }
    return spec;
}

std::vector<IfvFrame> Only(const IfvSpec& spec, bool video) {
    std::vector<IfvFrame> out;
    for (const auto& f : spec.frames)
        if (f.video == video) out.push_back(f);
    return out;
}

std::vector<std::uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when the function returns and can be opened at once.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Compares what the reader gives with what was written; intervals as the
// reader works them out (gap to the next frame, 40 or 30 after the last).
void ExpectSameFrames(custommp4_t* r, const IfvSpec& spec) {
    // All video is read to the end before any voice, which also shows that the one position does
    // not move the other. A failed ASSERT leaves only this helper; the calling test goes on and
    // still closes its reader.
    const auto video = Only(spec, true);
    const auto audio = Only(spec, false);
    const auto readVideo = ReadAllVideo(r);
    ASSERT_EQ(readVideo.size(), video.size());
    for (std::size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(readVideo[i].data, video[i].data) << i;
        EXPECT_EQ(readVideo[i].stamp, video[i].stamp) << i;
        EXPECT_EQ(readVideo[i].type, video[i].type) << i;
        // For example, stamps 40 and 80 give the first of them an interval of 40; the last frame
        // has no successor to measure against.
        const std::uint32_t interval = i + 1 < video.size() ? video[i + 1].stamp - video[i].stamp : 40;
        EXPECT_EQ(readVideo[i].interval, interval) << i;
    }
    const auto readAudio = ReadAllAudio(r);
    ASSERT_EQ(readAudio.size(), audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(readAudio[i].data, audio[i].data) << i;
        EXPECT_EQ(readAudio[i].stamp, audio[i].stamp) << i;
        const std::uint32_t interval = i + 1 < audio.size() ? audio[i + 1].stamp - audio[i].stamp : 30;
        EXPECT_EQ(readAudio[i].interval, interval) << i;
    }
}

}  // namespace

TEST(Custommp4, WrittenRecordingReadsBackOverSegments) {
    TempDir dir;
    IfvSpec spec = RecordingSpec();
    // These are indexes into spec.frames: frame 40 opens the second segment and frame 90 the
    // third.
    spec.segmentBreaks = {40, 90};
    const std::string path = dir.Path("rec.ifv");
    ASSERT_TRUE(WriteIfv(path, spec));

    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->segment_count, 3u);
    EXPECT_EQ(custommp4_video_frame_count(r), 50u);
    EXPECT_EQ(custommp4_audio_frame_count(r), Only(spec, false).size());
    EXPECT_EQ(custommp4_has_audio(r), 1);
    EXPECT_EQ(custommp4_video_width(r), 176);
    EXPECT_EQ(custommp4_video_height(r), 144);
    EXPECT_FLOAT_EQ(custommp4_video_frame_rate(r), 25.0f);
    EXPECT_EQ(custommp4_audio_codec(r), custommp4_fourcc("PCMU"));
    EXPECT_EQ(custommp4_audio_bits(r), 8);
    EXPECT_EQ(custommp4_audio_sample_rate(r), 8000u);
    EXPECT_EQ(custommp4_audio_frame_ms(r), 30);
    EXPECT_EQ(custommp4_audio_frame_size(r), 240u);
    // The duration is the stamp of the last video frame, 49 x 40 = 1960 ms, without the time that
    // frame is shown.
    EXPECT_EQ(custommp4_get_duration(r), 49u * 40);
    EXPECT_EQ(r->start_time, spec.startTime);
    // End time is in whole seconds, so 1960 ms add only 1.
    EXPECT_EQ(r->end_time, spec.startTime + 1);
    ExpectSameFrames(r, spec);
    EXPECT_EQ(custommp4_video_position(r), 50u);
    // All 50 frames have been read, so this is the end of the stream and no buffer is needed.
    EXPECT_EQ(custommp4_read_video_frame(r, nullptr, 0, nullptr, nullptr, nullptr), 0);
    custommp4_close(r);
}

TEST(Custommp4, StreamInsideALargerFileReadsTheSameFrames) {
    TempDir dir;
    const std::string path = dir.Path("inside.ifv");
    // An odd number of foreign bytes stands in front, so offsets must count from the start of the
    // stream and may not rely on alignment.
    Spit(path, NoiseBytes(1001, 7));
    IfvSpec spec = RecordingSpec();
    // The writer has to open the existing file here, so that the bytes in front stay.
    spec.mode = CUSTOMMP4_UPDATE;
    spec.byteOffset = 1001;
    spec.segmentBreaks = {60};
    ASSERT_TRUE(WriteIfv(path, spec));
    // At offset 0 the reader meets noise instead of a header and refuses the file.
    EXPECT_EQ(custommp4_open(path.c_str(), CUSTOMMP4_READ, 0), nullptr);
    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 1001);
    ASSERT_NE(r, nullptr);
    ExpectSameFrames(r, spec);
    custommp4_close(r);
}

TEST(Custommp4, StreamWithoutSegmentsOpensEmpty) {
    TempDir dir;
    const std::string path = dir.Path("empty.ifv");
    custommp4_t* w = custommp4_open(path.c_str(), CUSTOMMP4_CREATE, 0);
    ASSERT_NE(w, nullptr);
    // Closing a writer that never got a frame still leaves a header the reader accepts.
    custommp4_close(w);
    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(custommp4_get_duration(r), 0u);
    EXPECT_EQ(custommp4_video_frame_count(r), 0u);
    EXPECT_EQ(custommp4_has_audio(r), 0);
    EXPECT_EQ(custommp4_audio_frame_size(r), 0u);
    std::uint8_t b[16];
    EXPECT_EQ(custommp4_read_video_frame(r, b, sizeof b, nullptr, nullptr, nullptr), 0);
    // Without frames there is nothing to land on, so even a seek to 0 fails.
    EXPECT_EQ(custommp4_seek_to_time_stamp(r, 0), 0);
    custommp4_close(r);
}

// A damaged later segment ends the stream before it; a damaged first segment
// (or header) makes the stream unreadable.
TEST(Custommp4, DamagedSegmentTruncatesOrFails) {
    TempDir dir;
    IfvSpec spec = RecordingSpec();
    spec.segmentBreaks = {60};
    const std::string path = dir.Path("rec.ifv");
    ASSERT_TRUE(WriteIfv(path, spec));
    const auto good = Slurp(path);
    const std::size_t seg0 = 200;
    // A segment holds its own size 16 bytes in, and the next one follows directly, so the first
    // size leads to the second segment.
    const std::size_t seg1 = seg0 + media::Le32(good.data() + seg0 + 16);
    std::uint32_t firstVideo = 0;
    // Adds a bool as 0 or 1. The frames repeat in groups of seven with three video frames, so the
    // first 60 hold 8 x 3 + 2 = 26.
    for (std::size_t i = 0; i < 60; ++i) firstVideo += spec.frames[i].video;

    // at is an offset from the start of the file and value replaces the four bytes there. opens
    // tells whether a shortened stream or no stream at all is expected.
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        bool opens;
    } cases[] = {
        {"second identifier", seg1, 0xDEADBEEF, true},
        {"second size below 48", seg1 + 16, 47, true},
        {"second video count above its slots", seg1 + 28, 3001, true},
        {"first identifier", seg0, 0xDEADBEEF, false},
        {"first size below 48", seg0 + 16, 0, false},
        {"first audio count above its slots", seg0 + 32, 4001, false},
        {"file object size", 16, 69, false},
        {"video object identifier", 68, 0, false},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        media::PutLe32(bytes.data() + c.at, c.value);
        const std::string damaged = dir.Path("damaged.ifv");
        Spit(damaged, bytes);
        custommp4_t* r = custommp4_open(damaged.c_str(), CUSTOMMP4_READ, 0);
        // Checks both outcomes at once; the cases that must not open end here, as there is no
        // reader to close.
        ASSERT_EQ(r != nullptr, c.opens) << c.name;
        if (r == nullptr) continue;
        // A damaged second segment leaves a stream that behaves as if it had been written with one
        // segment only.
        EXPECT_EQ(r->segment_count, 1u) << c.name;
        EXPECT_EQ(custommp4_video_frame_count(r), firstVideo) << c.name;
        EXPECT_EQ(ReadAllVideo(r).size(), firstVideo) << c.name;
        custommp4_close(r);
    }
    // A stream cut inside its second segment's index keeps the first segment.
    const std::string cut = dir.Path("cut.ifv");
    // Sixty bytes are the 48 byte segment header and 12 bytes of the first 28 byte index entry, so
    // the header is whole but the index is not.
    Spit(cut, std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(seg1 + 60)));
    custommp4_t* r = custommp4_open(cut.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(custommp4_video_frame_count(r), firstVideo);
    custommp4_close(r);
}

TEST(Custommp4, HugeSegmentCountIsBoundedByTheFile) {
    TempDir dir;
    IfvSpec spec = RecordingSpec();
    const std::string path = dir.Path("rec.ifv");
    ASSERT_TRUE(WriteIfv(path, spec));
    auto bytes = Slurp(path);
    // Claims 4294967295 segments. The reader must stop at the one the file really holds and still
    // give all 50 frames.
    media::PutLe32(bytes.data() + 172 + 20, 0xFFFFFFFF);
    Spit(path, bytes);
    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->segment_count, 1u);
    EXPECT_EQ(custommp4_video_frame_count(r), 50u);
    custommp4_close(r);
}

// Frames that do not fit the caller's buffer or the file are passed over;
// the next read continues with the frame after them.
TEST(Custommp4, OversizedAndMisplacedFramesArePassedOver) {
    TempDir dir;
    IfvSpec spec;
    // Frames of 100, 200, 300 and 400 bytes at 0, 40, 80 and 120 ms; the size read back names the
    // frame.
    for (std::uint32_t i = 0; i < 4; ++i)
        spec.frames.push_back({true, NoiseBytes(100 + i * 100, i), i * 40, 3});
    spec.frames.push_back({false, G711Frame(0), 0, 0});
    const std::string path = dir.Path("rec.ifv");
    ASSERT_TRUE(WriteIfv(path, spec));

    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    std::vector<std::uint8_t> buffer(250);
    std::uint32_t stamp = 0;
    EXPECT_EQ(custommp4_read_video_frame(r, buffer.data(), 250, &stamp, nullptr, nullptr), 100);
    EXPECT_EQ(custommp4_read_video_frame(r, buffer.data(), 250, &stamp, nullptr, nullptr), 200);
    // The 300 byte frame does not fit into 250. Its stamp is still handed out and the position
    // moves on to 3, which is how a caller can tell this 0 from the end.
    EXPECT_EQ(custommp4_read_video_frame(r, buffer.data(), 250, &stamp, nullptr, nullptr), 0);
    EXPECT_EQ(stamp, 80u);
    EXPECT_EQ(custommp4_video_position(r), 3u);
    // An audio frame bigger than its buffer is passed over too.
    EXPECT_EQ(custommp4_read_audio_frame(r, buffer.data(), 200, &stamp, nullptr), 0);
    // The 240 byte voice frame would fit now, but it was the only one and the read before has used
    // it up.
    EXPECT_EQ(custommp4_read_audio_frame(r, buffer.data(), 250, &stamp, nullptr), 0);
    custommp4_close(r);

    // An index entry that points past the end of the file.
    auto bytes = Slurp(path);
    // The first segment starts at 200, its index 48 bytes later, and entries take 28 bytes, so 276
    // is the entry of the second video frame. The new offset, 16777200, lies far behind the end of
    // the file.
    media::PutLe32(bytes.data() + 200 + 48 + 28 * 1, 0x00FFFFF0);
    Spit(path, bytes);
    r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    // Large enough for every frame here, so a 0 below can only come from the bad offset.
    std::vector<std::uint8_t> big(2 * 1024 * 1024);
    const auto cap = static_cast<std::uint32_t>(big.size());
    EXPECT_EQ(custommp4_read_video_frame(r, big.data(), cap, nullptr, nullptr, nullptr), 100);
    EXPECT_EQ(custommp4_read_video_frame(r, big.data(), cap, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(custommp4_read_video_frame(r, big.data(), cap, nullptr, nullptr, nullptr), 300);
    custommp4_close(r);
}

TEST(Custommp4, StampGoingBackwardsGivesIntervalZero) {
    TempDir dir;
    IfvSpec spec;
    // The gap from 400 to 360 is negative and must give 0; plain unsigned subtraction would wrap
    // to 4294967256. From 360 to 440 it is 80, and the last frame gets the fixed 40.
    spec.frames = {{true, {1, 2, 3}, 400, 3}, {true, {4, 5}, 360, 1}, {true, {6}, 440, 1}};
    const std::string path = dir.Path("rec.ifv");
    ASSERT_TRUE(WriteIfv(path, spec));
    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    const auto frames = ReadAllVideo(r);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].interval, 0u);
    EXPECT_EQ(frames[1].interval, 80u);
    EXPECT_EQ(frames[2].interval, 40u);
    custommp4_close(r);
}

// Key frames at 0, 2000, 4000 and 6000 ms, video every 500 ms and voice every
// 300 ms; a second segment begins with the video frame at 4500 ms.
class Custommp4Seek : public ::testing::Test {
protected:
    void SetUp() override {
        IfvSpec spec;
        spec.startTime = 1000;
        for (std::uint32_t t = 0; t <= 6000; t += 100) {
            // When both fall on one stamp, as at 0 and 6000 ms, the voice frame is written before
            // the video frame.
            if (t % 300 == 0) spec.frames.push_back({false, G711Frame(static_cast<int>(t)), t, 0});
            if (t % 500 == 0) {
                // The key frame at 2000 ms gets type 5 instead of 3, so the seeks below show that
                // both types count as places to land.
                const std::uint8_t type = t % 2000 == 0 ? (t == 2000 ? 5 : 3) : 1;
                // Taken before the push, the size is the index of the video frame at 4500 ms. The
                // voice frame of the same stamp therefore stays in the first segment.
                if (t == 4500) spec.segmentBreaks.insert(spec.frames.size());
                spec.frames.push_back({true, NoiseBytes(64, t), t, type});
            }
        }
        path_ = dir_.Path("seek.ifv");
        ASSERT_TRUE(WriteIfv(path_, spec));
        r_ = custommp4_open(path_.c_str(), CUSTOMMP4_READ, 0);
        ASSERT_NE(r_, nullptr);
    }
    void TearDown() override { custommp4_close(r_); }

    std::uint32_t NextVideoStamp() {
        std::uint8_t b[64];
        // Stays UINT32_MAX when no frame is left, a value no frame of the recording has. The
        // buffer fits the 64 byte video frames exactly.
        std::uint32_t stamp = UINT32_MAX;
        custommp4_read_video_frame(r_, b, sizeof b, &stamp, nullptr, nullptr);
        return stamp;
    }
    std::uint32_t NextAudioStamp() {
        std::uint8_t b[1024];
        std::uint32_t stamp = UINT32_MAX;
        custommp4_read_audio_frame(r_, b, sizeof b, &stamp, nullptr);
        return stamp;
    }

    TempDir dir_;
    std::string path_;
    custommp4_t* r_ = nullptr;
};

TEST_F(Custommp4Seek, LandsOnTheKeyFrameAtMost1600MsBeforeTheTarget) {
    // A key frame serves if it is no more than 1600 ms before the target: 3600 - 1600 = 2000 still
    // lands on 2000, while 3700 - 1600 = 2100 moves on to 4000. 5700 even lands after the target,
    // on 6000. Voice continues behind the key frame, so the voice frame with the same stamp is not
    // given again, and after 6000 none is left.
    struct {
        std::uint32_t target;
        int result;
        std::uint32_t video;
        std::uint32_t audio;
    } cases[] = {
        {0, 1, 0, 300},        {3500, 1, 2000, 2100}, {3600, 1, 2000, 2100},
        {3700, 1, 4000, 4200}, {2000, 1, 2000, 2100}, {4300, 1, 4000, 4200},
        {5700, 1, 6000, UINT32_MAX}, {7600, 0, 0, 0}, {9000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(custommp4_seek_to_time_stamp(r_, 0), 1);
        // Reads frame 0, which puts the position on the frame at 500 ms. A seek that fails must
        // leave it there.
        NextVideoStamp();
        const int result = custommp4_seek_to_time_stamp(r_, c.target);
        EXPECT_EQ(result, c.result) << c.target;
        if (result != 1) {
            EXPECT_EQ(NextVideoStamp(), 500u) << "a failed seek leaves the position";
            continue;
        }
        EXPECT_EQ(NextVideoStamp(), c.video) << c.target;
        EXPECT_EQ(NextAudioStamp(), c.audio) << c.target;
    }
}

TEST_F(Custommp4Seek, SecondsOutsideTheRecording) {
    EXPECT_EQ(r_->end_time, 1006u);
    NextVideoStamp();
    NextVideoStamp();
    // Second 1007 lies past the end, so the seek fails and the third frame, at 1000 ms, is still
    // next.
    EXPECT_EQ(custommp4_seek_to_time(r_, 1007), 0);
    EXPECT_EQ(NextVideoStamp(), 1000u);
    // A second before the start is taken as the start of the recording.
    EXPECT_EQ(custommp4_seek_to_time(r_, 10), 1);
    EXPECT_EQ(NextVideoStamp(), 0u);
    EXPECT_EQ(custommp4_seek_to_time(r_, 1004), 1);
    EXPECT_EQ(NextVideoStamp(), 4000u);
    // Second 1004 is 4000 ms in, which is frame 8 at 500 ms each; reading it moves the position to
    // 9.
    EXPECT_EQ(custommp4_video_position(r_), 9u);
}

TEST(Custommp4, OpenModesAndMissingFiles) {
    TempDir dir;
    EXPECT_EQ(custommp4_open(dir.Path("none.ifv").c_str(), CUSTOMMP4_READ, 0), nullptr);
    EXPECT_EQ(custommp4_open(dir.Path("none.ifv").c_str(), 7, 0), nullptr);
    // UPDATE needs a file that exists, whereas UPDATE_OR_CREATE below makes one.
    EXPECT_EQ(custommp4_open(dir.Path("none.ifv").c_str(), CUSTOMMP4_UPDATE, 0), nullptr);
    custommp4_t* w = custommp4_open(dir.Path("new.ifv").c_str(), CUSTOMMP4_UPDATE_OR_CREATE, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(custommp4_write_audio_frame(w, "x", 1, 0), 0) << "no audio set up";
    custommp4_close(w);
    // The first character goes into the lowest byte: G, 7, 2, 6 are 0x47, 0x37, 0x32 and 0x36.
    EXPECT_EQ(custommp4_fourcc("G726"), 0x36323747u);
}
