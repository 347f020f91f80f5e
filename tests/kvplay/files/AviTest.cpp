/*
 * Builds small AVI files in memory from an AviSpec, writes them to a temporary directory and
 * compares what the avilib reader returns with the spec. Reading moves a frame position forward
 * and seeking sets it, so the order of the reads within a test matters. A failed open or read
 * leaves a code that avi_last_error gives back on the same thread. Readers that did open are
 * released by the test that opened them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "AviTestWriter.h"
#include "FixtureMedia.h"
#include "TempDir.h"
#include "media/files/avilib.h"

using namespace kvtest;

namespace {

AviSpec RecordingSpec(AviLayout layout, const char* tag) {
    // Encoded on the first call and shared by all later ones; each spec receives its own copy of
    // the frames, so a test may change them.
    static const std::vector<EncodedFrame> video = EncodeH264(176, 144, 30, 10);
    AviSpec spec;
    spec.layout = layout;
    spec.videoTag = tag;
    for (const auto& f : video) spec.frames.push_back({f.data, f.key});
    for (int i = 0; i < 20; ++i) spec.audio.push_back(G711Frame(i));
    return spec;
}

// Keeps the reader's own key value instead of a bool, because 3, 1 and 0 mean different things to
// the tests.
struct AviFrameRead {
    std::vector<std::uint8_t> data;
    int key;
};

std::vector<AviFrameRead> ReadAll(AviReader* r) {
    std::vector<AviFrameRead> out;
    // Must hold the largest frame: a frame that does not fit also returns -1, which would end the
    // loop as if the file were over.
    std::vector<char> buffer(2 * 1024 * 1024);
    int key = -1;
    long n;
    while ((n = avi_read_next_frame(r, buffer.data(), static_cast<long>(buffer.size()), &key)) >= 0)
        out.push_back({std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), key});
    return out;
}

const char* LayoutName(AviLayout l) {
    switch (l) {
    case AviLayout::Idx1FromFile: return "idx1 from file start";
    case AviLayout::Idx1FromMovi: return "idx1 from movi";
    case AviLayout::Scan: return "scan";
    case AviLayout::Reconstruct: return "reconstruction";
    case AviLayout::OpenDml: return "OpenDML";
    }
    return "?";
}

}  // namespace

// Every index layout gives the same frames, with key flag 3 exactly for the
// frames that lead with a sequence parameter set.
TEST(Avilib, EveryIndexLayoutReadsTheSameFrames) {
    TempDir dir;
    for (AviLayout layout : {AviLayout::Idx1FromFile, AviLayout::Idx1FromMovi, AviLayout::Scan,
                             AviLayout::Reconstruct, AviLayout::OpenDml}) {
        for (const char* tag : {"00dc", "00db"}) {
            SCOPED_TRACE(std::string(LayoutName(layout)) + " " + tag);
            AviSpec spec = RecordingSpec(layout, tag);
            // Junk goes only into the file whose index must be rebuilt, where the reader has to
            // get past it and still find all 30 frames.
            spec.junkAfterFrame0 = layout == AviLayout::Reconstruct;
            // Each round overwrites the same file, which is why the reader is released at the end
            // of the round.
            const std::string path = dir.Path("rec.avi");
            WriteFile(path, BuildAvi(spec));
            AviReader* r = avi_open_for_reading(path.c_str(), 1);
            ASSERT_NE(r, nullptr) << avi_strerror(avi_last_error());
            EXPECT_EQ(avi_get_frame_count(r), 30);
            EXPECT_EQ(avi_get_width(r), 176);
            EXPECT_EQ(avi_get_height(r), 144);
            EXPECT_DOUBLE_EQ(avi_get_fps(r), 25.0);
            EXPECT_EQ(avi_get_audio_bits(r), 8);
            const auto frames = ReadAll(r);
            ASSERT_EQ(frames.size(), spec.frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].data, spec.frames[i].data) << i;
                EXPECT_EQ(frames[i].key, spec.frames[i].key ? 3 : 0) << i;
                if (spec.frames[i].key) {
                    // Byte 4 follows the four byte start code. 0x67 has the low five bits 7, the
                    // H.264 type of a sequence parameter set.
                    EXPECT_EQ(spec.frames[i].data[4], 0x67);
                }
            }
            if (layout != AviLayout::Reconstruct) {
                // Twenty voice chunks of 240 bytes make 4800 in total, and chunk 3 starts after 3
                // x 240 = 720 bytes.
                EXPECT_EQ(r->tracks[0].chunks, 20u);
                EXPECT_EQ(r->tracks[0].total_bytes, 20u * 240);
                EXPECT_EQ(r->tracks[0].index[3].bytes_before, 3u * 240);
            }
            avi_release(r);
        }
    }
}

TEST(Avilib, SeekAndReadsWithoutRoom) {
    TempDir dir;
    const std::string path = dir.Path("rec.avi");
    AviSpec spec;
    for (int i = 0; i < 5; ++i) {
        // Frame sizes are 100, 200, 300, 400 and 500 bytes, so a returned size tells which frame
        // was read. Only frame 0 is marked as key in the index.
        spec.frames.push_back({NoiseBytes(100 * (i + 1), i), i == 0});
        // 0x41 has the low five bits 1, a plain slice, so the key value comes from the index flag
        // alone and reads 1 instead of 3.
        spec.frames.back().data[4] = 0x41;  // a slice, not a parameter set
    }
    WriteFile(path, BuildAvi(spec));
    AviReader* r = avi_open_for_reading(path.c_str(), 1);
    ASSERT_NE(r, nullptr);
    std::vector<char> buffer(1000);
    int key = -1;
    // Asking for the size uses the frame up: the next read gives 200, not 100.
    EXPECT_EQ(avi_read_next_frame(r, nullptr, 0, &key), 100) << "no buffer: size and index flag";
    EXPECT_EQ(key, 1);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 250, &key), 200);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 250, &key), -1) << "300 bytes do not fit";
    EXPECT_EQ(avi_last_error(), AVI_ERR_READ);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 1000, &key), 400) << "the big frame was passed over";
    // A negative frame number is taken as frame 0.
    EXPECT_EQ(avi_seek_frame(r, -3), 0);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 250, &key), 100);
    EXPECT_EQ(avi_seek_frame(r, 4), 0);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 1000, &key), 500);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 1000, &key), -1);
    avi_release(r);

    // With 0 as second argument the file opens without its index, so neither seeking nor reading
    // frames works.
    r = avi_open_for_reading(path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(avi_seek_frame(r, 0), -1);
    EXPECT_EQ(avi_last_error(), AVI_ERR_NO_IDX);
    EXPECT_EQ(avi_read_next_frame(r, buffer.data(), 250, &key), -1);
    avi_release(r);
}

TEST(Avilib, BrokenFilesGiveTheirErrors) {
    TempDir dir;
    AviSpec spec;
    spec.frames.push_back({NoiseBytes(50, 1), true});
    const auto good = BuildAvi(spec);
    // Returns a copy of the good file with the first occurrence of one four character code
    // overwritten. The code must occur in the file, and the terminating zero is left out of both
    // search and copy.
    auto replace = [&](const char* from, const char* to) {
        auto bytes = good;
        auto it = std::search(bytes.begin(), bytes.end(), from, from + 4);
        std::memcpy(&*it, to, 4);
        return bytes;
    };
    // Each case breaks one thing in an otherwise good file, so the error can be tied to that step
    // of the open.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int error;
    } cases[] = {
        {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 5), AVI_ERR_READ},
        {"not RIFF", replace("RIFF", "RIFX"), AVI_ERR_NO_AVI},
        {"no hdrl", replace("hdrl", "hdrX"), AVI_ERR_NO_HDRL},
        {"no movi", replace("movi", "movX"), AVI_ERR_NO_MOVI},
        {"no video stream", replace("vids", "txts"), AVI_ERR_NO_VIDS},
        {"no video in idx1", replace("00dc", "02dc"), AVI_ERR_NO_VIDS},
        {"hdrl past the end", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), AVI_ERR_READ},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("bad.avi");
        WriteFile(path, c.bytes);
        EXPECT_EQ(avi_open_for_reading(path.c_str(), 1), nullptr) << c.name;
        EXPECT_EQ(avi_last_error(), c.error) << c.name;
    }
    EXPECT_EQ(avi_open_for_reading(dir.Path("none.avi").c_str(), 1), nullptr);
    EXPECT_EQ(avi_last_error(), AVI_ERR_OPEN);
    EXPECT_STREQ(avi_strerror(AVI_ERR_OPEN), "avilib - Error opening AVI file");
    // A code without a text of its own gets the general message.
    EXPECT_STREQ(avi_strerror(99), "avilib - Unkown Error");
}

TEST(Avilib, DamagedOpenDmlIndexFailsTheOpen) {
    TempDir dir;
    AviSpec spec = RecordingSpec(AviLayout::OpenDml, "00dc");
    auto bytes = BuildAvi(spec);
    // The video super index's first entry: past "indx", size and 24 bytes of fields.
    auto it = std::search(bytes.begin(), bytes.end(), "indx", "indx" + 4);
    const std::size_t entry = static_cast<std::size_t>(it - bytes.begin()) + 8 + 24;
    // The offset is little endian, so byte 3 is worth 2^24: 0x7F there puts it at 0x7F000000,
    // about 2.1 GB, or more.
    bytes[entry + 3] = 0x7F;  // offset far beyond the file
    const std::string path = dir.Path("odml.avi");
    WriteFile(path, bytes);
    // The open fails as a whole; the reader does not fall back to scanning the file for frames.
    EXPECT_EQ(avi_open_for_reading(path.c_str(), 1), nullptr);
    EXPECT_EQ(avi_last_error(), AVI_ERR_READ);
}

// The module error belongs to the thread that caused it.
TEST(Avilib, ErrorIsKeptPerThread) {
    TempDir dir;
    AviSpec spec;
    spec.frames.push_back({NoiseBytes(50, 1), true});
    const std::string path = dir.Path("ok.avi");
    WriteFile(path, BuildAvi(spec));
    AviReader* r = avi_open_for_reading(path.c_str(), 1);
    ASSERT_NE(r, nullptr);
    int otherError = -1;
    // The join makes otherError ready to read. This thread's own code must still be the one its
    // successful open left.
    std::thread([&] {
        EXPECT_EQ(avi_open_for_reading(dir.Path("none.avi").c_str(), 1), nullptr);
        otherError = avi_last_error();
    }).join();
    EXPECT_EQ(otherError, AVI_ERR_OPEN);
    EXPECT_EQ(avi_last_error(), AVI_ERR_NONE);
    avi_release(r);
}
