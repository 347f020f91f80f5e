// The exported interface, called as a host calls it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "KvTestStream.h"
#include "kvplay/KvPlay.h"
#include "kvplay/PlayPort.h"
#include "media/SoundOut.h"

namespace {

// What the callbacks collect. infos and data grow together, as do sei and seiStamps, so equal
// indexes belong together. Tests read the vectors as soon as an input call returns, which relies
// on the callback having run inside that call.
struct Recorded {
    std::mutex mutex;
    std::vector<KvFrameInfo> infos;
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<KvSeiRecord> sei;
    std::vector<std::uint32_t> seiStamps;
};

// The user value carries the address of a Recorded, which must outlive the last callback. Info and
// bytes are copied, so nothing kept here points into the port's buffers.
void OnDecoded(KvPort, const char* data, int32_t size, const KvFrameInfo* info, KvUserValue user) {
    auto* r = reinterpret_cast<Recorded*>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->infos.push_back(*info);
    r->data.emplace_back(data, data + size);
}

void OnSei(KvPort, const KvSeiRecord* rec, uint32_t stamp, KvUserValue user) {
    auto* r = reinterpret_cast<Recorded*>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->sei.push_back(*rec);
    r->seiStamps.push_back(stamp);
}

int32_t Input(KvPort port, const std::vector<std::uint8_t>& frame) {
    return KvPlay_InputVideoData(port, frame.data(), static_cast<int32_t>(frame.size()));
}

// Points HOME at an empty folder for one test, since snapshots land below the home folder. Process
// id and test name keep parallel runs apart. It must be built while a test is running, because
// current_test_info() is null otherwise.
struct TempHome {
    std::filesystem::path path;
    std::string oldHome;
    TempHome() {
        path = std::filesystem::temp_directory_path() /
               ("kvhome_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", path.c_str(), 1);
    }
    ~TempHome() {
        ::setenv("HOME", oldHome.c_str(), 1);
        std::filesystem::remove_all(path);
    }
};

TEST(KvPlayExports, InvalidHandlesAnswerZeroAndLeaveNoCode) {
    int dummy = 0;
    // A real, non-null address that GetPort did not hand out, so a null check alone can't turn it
    // away.
    auto bogus = reinterpret_cast<KvPort>(&dummy);
    EXPECT_EQ(KvPlay_GetPort(nullptr), 0);
    // An unknown handle has no port to keep a code on, so GetLastError itself answers 1, whatever
    // failed before.
    EXPECT_EQ(KvPlay_GetLastError(bogus), 1);
    EXPECT_EQ(KvPlay_GetLastError(nullptr), 1);
    EXPECT_EQ(KvPlay_SetPlayMode(bogus, 1), 0);
    EXPECT_EQ(KvPlay_OpenStream(bogus, 70000), 0);
    EXPECT_EQ(KvPlay_Play(bogus, 0), 0);
    EXPECT_EQ(KvPlay_Stop(bogus), 0);
    EXPECT_EQ(KvPlay_Close(bogus), 0);
    EXPECT_EQ(KvPlay_FreePort(bogus), 0);
    EXPECT_EQ(KvPlay_GetVolume(bogus), 0);
    EXPECT_EQ(KvPlay_GetBMP(bogus, "/tmp/x.bmp"), 0);
    EXPECT_EQ(KvPlay_StopSound(), 1);
    EXPECT_EQ(KvPlay_GetSdkVersion(), 0x11250015u);
    KvPort port = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&port), 1);
    EXPECT_EQ(KvPlay_FreePort(port), 1);
    // A freed handle counts as unknown again: it answers 1 here, and a second free answers 0.
    EXPECT_EQ(KvPlay_GetLastError(port), 1);  // freed
    EXPECT_EQ(KvPlay_FreePort(port), 0);
}

// One row per call: what it answers and the code it leaves, in the order a
// host might make them.
TEST(KvPlayExports, ResultsAndErrorCodesThroughTheLifecycle) {
    KvPort p = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&p), 1);
    struct Row { const char* call; int32_t result; int32_t error; };
    std::vector<Row> rows;
    // The call is evaluated as an argument, before the body reads the last error, so each row
    // holds the code left by its own call. Another call on p in between would spoil the row.
    auto run = [&](const char* call, int32_t result) { rows.push_back({call, result, KvPlay_GetLastError(p)}); };
    // A bare 40-byte header; the next frame adds three payload bytes that are not valid video, 43
    // bytes in all.
    std::vector<std::uint8_t> empty = kvtest::Frame(98, {}, 1, 1000, 3);
    std::vector<std::uint8_t> one = kvtest::Frame(98, {1, 2, 3}, 1, 1000, 3);
    int32_t w = 0, h = 0, b = 0, c = 0, s = 0, hu = 0;
    char path[520] = {};
    // Starts at -1 so that the 0 expected at the end proves GetPlayInfo wrote it.
    int32_t offset = -1;

    // No mode has been set yet: a new port starts in mode 0.
    run("mode0.Play unopened", KvPlay_Play(p, 0));
    run("mode0.InputVideo unopened", Input(p, one));
    run("mode0.GetPictureSize null", KvPlay_GetPictureSize(p, nullptr, &h));
    run("mode0.GetPictureSize unopened", KvPlay_GetPictureSize(p, &w, &h));
    run("mode0.OpenFile", KvPlay_OpenFile(p, "a.mp4"));
    run("mode0.GetSourceBufferRemain", KvPlay_GetSourceBufferRemain(p));
    run("mode0.ResetSourceBuffer", KvPlay_ResetSourceBuffer(p));
    run("mode0.SetFileEndMsg", KvPlay_SetFileEndMsg(p, 1, 2));
    run("mode0.GetPlayInfo", KvPlay_GetPlayInfo(p, path, &offset));
    run("mode0.OpenStream", KvPlay_OpenStream(p, 0));
    run("mode0.InputVideo not playing", Input(p, one));
    run("mode0.Pause not playing", KvPlay_Pause(p, 1));
    run("mode0.GetJPG not playing", KvPlay_GetJPG(p, "/tmp/kv_never.jpg", 80));
    run("mode0.Play", KvPlay_Play(p, 0));
    run("mode0.GetPictureSize", KvPlay_GetPictureSize(p, &w, &h));
    // Passes 42 of the 43 bytes, fewer than header and payload need, which counts as a bad
    // argument (1) and not as a decoding failure (10).
    run("mode0.InputVideo length+39", KvPlay_InputVideoData(p, one.data(), int32_t(one.size() - 1)));
    run("mode0.InputVideo null", KvPlay_InputVideoData(p, nullptr, 43));
    // The frame is well formed but its payload doesn't decode. Mode 0 decodes inside the call and
    // so reports 10; mode 1 accepts the same frame further down.
    run("mode0.InputVideo junk", Input(p, one));
    run("mode0.SetPlayPos", KvPlay_SetPlayPos(p, 0.5f));
    run("mode0.GetPlayedTime", KvPlay_GetPlayedTime(p));
    run("mode0.SetColor 129", KvPlay_SetColor(p, 10, 20, 129, 40));
    // Success here leaves the last code alone: the expected 1 is still that of the refused 129.
    // Other calls, such as SetDelayTime below, reset it to 0.
    run("mode0.SetColor", KvPlay_SetColor(p, 10, 20, 30, 40));
    run("mode0.GetColor", KvPlay_GetColor(p, &b, &c, &s, &hu));
    run("mode0.SetColor -1", KvPlay_SetColor(p, -1, 64, 64, 64));
    run("mode0.SetDDrawDevice 999", KvPlay_SetDDrawDevice(p, 999));
    run("mode0.SetDDrawDevice 0", KvPlay_SetDDrawDevice(p, 0));
    run("mode0.SetDelayTime", KvPlay_SetDelayTime(p, 2));
    run("mode0.Fast", KvPlay_Fast(p));
    run("mode0.Stop", KvPlay_Stop(p));
    // Changing the mode also drops the open stream, which is why the next row is an unopened one.
    run("mode1.SetPlayMode", KvPlay_SetPlayMode(p, 1));
    run("mode1.GetSourceBufferRemain unopened", KvPlay_GetSourceBufferRemain(p));
    // One byte below the smallest buffer that mode 1 accepts, 65 * 1024 = 66560.
    run("mode1.OpenStream 66559", KvPlay_OpenStream(p, 66559));
    run("mode1.OpenStream 66560", KvPlay_OpenStream(p, 66560));
    run("mode1.GetSourceBufferRemain", KvPlay_GetSourceBufferRemain(p));
    run("mode1.Play", KvPlay_Play(p, 0));
    run("mode1.InputVideo empty payload", Input(p, empty));
    run("mode1.InputVideo", Input(p, one));
    run("mode1.ResetSourceBuffer", KvPlay_ResetSourceBuffer(p));
    run("mode1.OpenFile", KvPlay_OpenFile(p, "a.mp4"));
    run("mode1.SetPlayPos", KvPlay_SetPlayPos(p, 0.5f));
    run("mode2.SetPlayMode", KvPlay_SetPlayMode(p, 2));
    run("mode2.OpenStream", KvPlay_OpenStream(p, 70000));
    run("mode2.OpenFile no extension", KvPlay_OpenFile(p, "noextension"));
    run("mode2.OpenFile trailing dot", KvPlay_OpenFile(p, "file."));
    run("mode2.OpenFile null", KvPlay_OpenFile(p, nullptr));
    run("mode2.OpenFile IFV", KvPlay_OpenFile(p, "/nonexistent/a.IFV"));
    run("mode2.OpenFileEx null", KvPlay_OpenFileEx(p, nullptr, 0, 0));
    // The file doesn't exist, yet opening succeeds: at this point the name is judged by its
    // extension, not by what is on disk.
    run("mode2.OpenFile mp4", KvPlay_OpenFile(p, "/nonexistent/a.mp4"));
    run("mode2.GetPlayInfo", KvPlay_GetPlayInfo(p, path, &offset));
    run("mode2.ResetSourceBuffer", KvPlay_ResetSourceBuffer(p));
    run("mode2.GetFileTime", KvPlay_GetFileTime(p));
    run("mode2.SetFileEndMsg", KvPlay_SetFileEndMsg(p, 5, 1025));
    run("mode2.Play", KvPlay_Play(p, 0));
    run("mode2.InputVideo", Input(p, one));
    run("mode2.InputAudio", KvPlay_InputAudioData(p, one.data(), int32_t(one.size())));
    // NaN fails every ordered comparison, so a range test written as "below 0 or above 1" would
    // let it through. It has to give 1, before the 12 that a valid position gets in the next row.
    run("mode2.SetPlayPos nan", KvPlay_SetPlayPos(p, std::nanf("")));
    run("mode2.SetPlayPos stopped", KvPlay_SetPlayPos(p, 0.5f));
    run("mode2.GetPlayPos stopped", int32_t(KvPlay_GetPlayPos(p)));
    run("mode2.Close", KvPlay_Close(p));
    run("mode2.GetFileTime closed", KvPlay_GetFileTime(p));

    // Must keep the order of the run calls above; a new call needs its row at the same place. In
    // these rows 1 stands for a bad argument, 2 for a call the mode or source doesn't support, 5
    // for not opened and 6 for not playing.
    const std::vector<Row> expected = {
        {"mode0.Play unopened", 0, 5},
        {"mode0.InputVideo unopened", 0, 5},
        {"mode0.GetPictureSize null", 0, 1},
        {"mode0.GetPictureSize unopened", 0, 5},
        {"mode0.OpenFile", 0, 2},
        {"mode0.GetSourceBufferRemain", 0, 2},
        {"mode0.ResetSourceBuffer", 0, 2},
        {"mode0.SetFileEndMsg", 0, 2},
        {"mode0.GetPlayInfo", 0, 2},
        {"mode0.OpenStream", 1, 0},
        {"mode0.InputVideo not playing", 0, 6},
        {"mode0.Pause not playing", 0, 6},
        {"mode0.GetJPG not playing", 0, 6},
        {"mode0.Play", 1, 0},
        {"mode0.GetPictureSize", 1, 0},
        {"mode0.InputVideo length+39", 0, 1},
        {"mode0.InputVideo null", 0, 1},
        {"mode0.InputVideo junk", 0, 10},
        {"mode0.SetPlayPos", 0, 2},
        {"mode0.GetPlayedTime", 0, 2},
        {"mode0.SetColor 129", 0, 1},
        {"mode0.SetColor", 1, 1},
        {"mode0.GetColor", 1, 1},
        {"mode0.SetColor -1", 0, 1},
        {"mode0.SetDDrawDevice 999", 0, 1},
        {"mode0.SetDDrawDevice 0", 1, 1},
        {"mode0.SetDelayTime", 1, 0},
        {"mode0.Fast", 1, 0},
        {"mode0.Stop", 1, 0},
        {"mode1.SetPlayMode", 1, 0},
        {"mode1.GetSourceBufferRemain unopened", -8, 0},
        {"mode1.OpenStream 66559", 0, 1},
        {"mode1.OpenStream 66560", 1, 0},
        {"mode1.GetSourceBufferRemain", 66544, 0},
        {"mode1.Play", 1, 0},
        {"mode1.InputVideo empty payload", 0, 15},
        {"mode1.InputVideo", 1, 0},
        {"mode1.ResetSourceBuffer", 1, 0},
        {"mode1.OpenFile", 0, 2},
        {"mode1.SetPlayPos", 0, 2},
        {"mode2.SetPlayMode", 1, 0},
        {"mode2.OpenStream", 0, 2},
        {"mode2.OpenFile no extension", 0, 1},
        {"mode2.OpenFile trailing dot", 0, 1},
        {"mode2.OpenFile null", 0, 1},
        {"mode2.OpenFile IFV", 0, 3},
        {"mode2.OpenFileEx null", 0, 1},
        {"mode2.OpenFile mp4", 1, 0},
        {"mode2.GetPlayInfo", 1, 0},
        {"mode2.ResetSourceBuffer", 0, 2},
        {"mode2.GetFileTime", 0, 2},
        {"mode2.SetFileEndMsg", 1, 0},
        {"mode2.Play", 1, 0},
        {"mode2.InputVideo", 0, 2},
        {"mode2.InputAudio", 0, 2},
        {"mode2.SetPlayPos nan", 0, 1},
        {"mode2.SetPlayPos stopped", 0, 12},
        {"mode2.GetPlayPos stopped", 0, 12},
        {"mode2.Close", 1, 0},
        {"mode2.GetFileTime closed", 0, 5},
    };
    // Fatal on purpose, since the loop below indexes both lists. Comparing the names then shows a
    // misplaced row as such and not as a wrong result.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].call, expected[i].call);
        EXPECT_EQ(rows[i].result, expected[i].result) << rows[i].call;
        EXPECT_EQ(rows[i].error, expected[i].error) << rows[i].call;
    }
    EXPECT_EQ(w, 352);  // the decoder's size before the first frame
    EXPECT_EQ(h, 288);
    // Brightness and saturation come from the accepted SetColor; the refused calls around it
    // changed nothing that GetColor saw.
    EXPECT_EQ(b, 10);
    EXPECT_EQ(s, 30);
    EXPECT_STREQ(path, "/nonexistent/a.mp4");
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(KvPlay_FreePort(p), 1);
}

TEST(KvPlayExports, FreeingTheLastPortEndsTheSchedulerAndANewPortStartsIt) {
    KvPort a = nullptr, b = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&a), 1);
    ASSERT_EQ(KvPlay_GetPort(&b), 1);
    EXPECT_EQ(KvPlay_FreePort(a), 1);
    // The counter has to move on by three rounds while b alone is left. If freeing a had ended the
    // scheduler, the loop would hang.
    auto r = kvplay::SchedulerRounds();
    while (kvplay::SchedulerRounds() < r + 3) std::this_thread::yield();  // still running
    EXPECT_EQ(KvPlay_FreePort(b), 1);
    // Read right after the last free, so FreePort must not return before the scheduler has
    // stopped; a late round would break the comparison after the sleep.
    r = kvplay::SchedulerRounds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(kvplay::SchedulerRounds(), r);  // ended
    // The first port after a full stop has to start the scheduler again, and the wait below ends
    // only if it does.
    ASSERT_EQ(KvPlay_GetPort(&a), 1);
    while (kvplay::SchedulerRounds() < r + 3) std::this_thread::yield();
    EXPECT_EQ(KvPlay_FreePort(a), 1);
}

// A port in its initial mode, opened and playing, whose decoded frames go into rec. Mode 0 takes a
// buffer size of 0, unlike mode 1.
class Mode0 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(KvPlay_GetPort(&port), 1);
        ASSERT_EQ(KvPlay_OpenStream(port, 0), 1);
        ASSERT_EQ(KvPlay_Play(port, 0), 1);
        ASSERT_EQ(KvPlay_SetDecCallBack(port, OnDecoded, reinterpret_cast<KvUserValue>(&rec)), 1);
    }
    // Frees the port while rec still exists, so a late callback can't reach a destroyed object.
    void TearDown() override { EXPECT_EQ(KvPlay_FreePort(port), 1); }
    KvPort port = nullptr;
    Recorded rec;
};

TEST_F(Mode0, DecodesAcrossASizeChangeAndReportsThePicture) {
    // The last two arguments are the first sequence number and time stamp. Four frames at 40 ms
    // from 1, 1000 lead on to 5, 1160, so the size change comes without a gap.
    auto cif = kvtest::MakeVideo(352, 288, 4, 25, 1, 1000);
    auto d1 = kvtest::MakeVideo(704, 576, 4, 25, 5, 1160);
    for (auto& f : cif.frames) EXPECT_EQ(Input(port, f), 1) << KvPlay_GetLastError(port);
    for (auto& f : d1.frames) EXPECT_EQ(Input(port, f), 1) << KvPlay_GetLastError(port);
    ASSERT_EQ(rec.infos.size(), 8u);
    EXPECT_EQ(rec.infos[0].width, 352);
    EXPECT_EQ(rec.infos[0].frameType, 11);
    EXPECT_EQ(rec.infos[0].frameRate, 25);
    EXPECT_EQ(rec.infos[0].timeStamp, 1000);
    EXPECT_EQ(rec.data[0].size(), 352u * 288 * 3 / 2);
    EXPECT_EQ(rec.infos[7].width, 704);
    EXPECT_EQ(rec.infos[7].height, 576);
    EXPECT_EQ(rec.data[7].size(), 704u * 576 * 3 / 2);
    int32_t w = 0, h = 0;
    EXPECT_EQ(KvPlay_GetPictureSize(port, &w, &h), 1);
    EXPECT_EQ(w, 704);
    EXPECT_EQ(h, 576);
    // Eight pictures stamped 1000 to 1280 span seven intervals, or 280 ms.
    EXPECT_EQ(KvPlay_GetPlayedTime(port), 7 * 40);
    // Stop clears the callback: playing again decodes without calling it.
    EXPECT_EQ(KvPlay_Stop(port), 1);
    // Stop leaves the stream open, so Play works again without OpenStream.
    EXPECT_EQ(KvPlay_Play(port, 0), 1);
    auto again = kvtest::MakeVideo(352, 288, 1, 25, 9, 2000);
    EXPECT_EQ(Input(port, again.frames[0]), 1);
    EXPECT_EQ(rec.infos.size(), 8u);
}

TEST_F(Mode0, ColourSettingsApplyFromTheNextPicture) {
    auto s = kvtest::MakeVideo(352, 288, 2);
    ASSERT_EQ(Input(port, s.frames[0]), 1);
    ASSERT_EQ(KvPlay_SetColor(port, 64, 64, 0, 64), 1);  // no saturation
    ASSERT_EQ(Input(port, s.frames[1]), 1);
    ASSERT_EQ(rec.data.size(), 2u);
    const std::size_t ys = 352 * 288, cs = ys / 4;
    // Counts chroma bytes that differ from 128, the neutral value. Both chroma planes lie behind
    // the luma, hence the range of 2 * cs bytes.
    int coloured0 = 0, coloured1 = 0;
    for (std::size_t i = ys; i < ys + 2 * cs; ++i) {
        coloured0 += rec.data[0][i] != 128;
        coloured1 += rec.data[1][i] != 128;
    }
    // More than half of the chroma bytes must be coloured before the change, or the zero expected
    // after it would prove little.
    EXPECT_GT(coloured0, int(cs));
    EXPECT_EQ(coloured1, 0);
}

TEST_F(Mode0, SequenceGapWaitsForAKeyFrame) {
    auto s = kvtest::MakeVideo(352, 288, 12, 6);  // key frames at 0 and 6
    EXPECT_EQ(Input(port, s.frames[0]), 1);
    EXPECT_EQ(Input(port, s.frames[1]), 1);
    // Frame 2 is lost.
    for (int i = 3; i < 6; ++i) {
        // These frames refer back to the lost one, so they are refused with 10 until frame 6, a
        // key frame, starts afresh.
        EXPECT_EQ(Input(port, s.frames[i]), 0) << i;
        EXPECT_EQ(KvPlay_GetLastError(port), 10);
    }
    ASSERT_TRUE(s.key[6]);
    EXPECT_EQ(Input(port, s.frames[6]), 1);
    EXPECT_EQ(Input(port, s.frames[7]), 1);
    // Frames 0, 1, 6 and 7 reached the callback; the refused ones did not.
    EXPECT_EQ(rec.infos.size(), 4u);
    // A key frame after a gap is accepted at once.
    EXPECT_EQ(Input(port, s.frames[6]), 1);
}

TEST_F(Mode0, SeiRecordsReachTheirCallbackBeforeTheFrame) {
    ASSERT_EQ(KvPlay_RigisterSEICallBack(port, OnSei, reinterpret_cast<KvUserValue>(&rec)), 1);
    auto s = kvtest::MakeVideo(352, 288, 1);
    // Takes off the 40-byte header so that the SEI can go in front of the picture; Frame() then
    // writes a new header around both.
    std::vector<std::uint8_t> au(s.frames[0].begin() + 40, s.frames[0].end());
    // Size 12 covers the 'x' list with its count of 2 and the items {1, 2, ok} and {9, 2, hi}.
    std::vector<std::uint8_t> withSei = {0, 0, 0, 1, 6, 240, 12, 'x', 2, 0, 0, 1, 2, 'o', 'k', 9, 2, 'h', 'i', 0x80};
    withSei.insert(withSei.end(), au.begin(), au.end());
    EXPECT_EQ(Input(port, kvtest::Frame(98, withSei, 1, 4242, 1)), 1) << KvPlay_GetLastError(port);
    ASSERT_EQ(rec.sei.size(), 2u);
    EXPECT_EQ(rec.sei[0].id, 1);
    EXPECT_EQ(rec.sei[1].id, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.sei[1].data), 2), "hi");
    // SEI records carry the time stamp of the frame they came in.
    EXPECT_EQ(rec.seiStamps[0], 4242u);
    EXPECT_EQ(rec.infos.size(), 1u);
}

// A 500 Hz sine at 8000 samples a second, 16 samples to a period, as little-endian 16-bit PCM.
// offset continues the phase across frames, so a codec sees no jump at their borders.
std::vector<std::uint8_t> Tone(int samples, int offset = 0) {
    std::vector<std::uint8_t> pcm(samples * 2);
    for (int i = 0; i < samples; ++i) {
        auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 500 * (i + offset) / 8000.0));
        pcm[2 * i] = v & 0xFF;
        pcm[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return pcm;
}

// Signal-to-noise ratio in dB of b against a, sample by sample, so a delay counts as noise too. It
// stops at the shorter buffer, and the tiny addend avoids a division by zero for equal input.
double Snr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double s = 0, e = 0;
    for (std::size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
        double x = std::int16_t(a[i] | a[i + 1] << 8), y = std::int16_t(b[i] | b[i + 1] << 8);
        s += x * x;
        e += (x - y) * (x - y);
    }
    return 10 * std::log10(s / (e + 1e-9));
}

TEST(KvPlayVoice, EncAudioFrameAndDecAudioFrameRoundTrip) {
    // Frame sizes are 4 header bytes plus payload for 320 samples: type 5 uses 8 bits a sample
    // (320 + 4), type 6 four bits (160 + 4), type 7 two (80 + 4). The coarser the code, the lower
    // the ratio asked for.
    struct Case { int type; int frameBytes; double minSnr; } cases[] = {
        {1, 168, 12}, {5, 324, 25}, {6, 164, 12}, {7, 84, 3}};
    for (auto& c : cases) {
        std::vector<std::uint8_t> in, out;
        for (int f = 0; f < 8; ++f) {
            auto pcm = Tone(320, f * 320);
            // Sixteen guard bytes behind the frame show an encoder that writes too far.
            std::vector<std::uint8_t> frame(c.frameBytes + 16, 0xEE);
            ASSERT_EQ(EncAudioFrame(c.type, pcm.data(), frame.data(), 640), 1) << c.type;
            EXPECT_EQ(frame[c.frameBytes], 0xEE) << c.type;  // nothing past the frame
            std::vector<std::uint8_t> dec(1024, 0xCD);
            int32_t n = 0;
            ASSERT_EQ(DecAudioFrame(frame.data(), c.frameBytes, dec.data(), &n), 1) << c.type;
            ASSERT_EQ(n, 640) << c.type;
            EXPECT_EQ(dec[640], 0xCD) << c.type;  // one frame's PCM, no more
            in.insert(in.end(), pcm.begin(), pcm.end());
            out.insert(out.end(), dec.begin(), dec.begin() + n);
        }
        // Leaves out the first frame, 640 bytes, in which an adaptive codec is still settling.
        EXPECT_GT(Snr(std::vector<std::uint8_t>(in.begin() + 640, in.end()),
                      std::vector<std::uint8_t>(out.begin() + 640, out.end())), c.minSnr) << c.type;
    }
    std::vector<std::uint8_t> raw(10, 1), copy(10, 0);
    // Type 3 is plain PCM: as many bytes as the last argument says are copied unchanged.
    EXPECT_EQ(EncAudioFrame(3, raw.data(), copy.data(), 10), 1);
    EXPECT_EQ(copy, raw);
    EXPECT_EQ(EncAudioFrame(9, raw.data(), copy.data(), 10), 1);
    int32_t n = 0;
    std::vector<std::uint8_t> junk = {0, 1, 0xA0, 0, 5, 5};  // header claims 320 bytes
    EXPECT_EQ(DecAudioFrame(junk.data(), int32_t(junk.size()), copy.data(), &n), 0);
}

TEST(KvPlayVoice, KitFunctionsAndTranscoding) {
    // The caller owns the codec state: each kit function keeps it in one of these raw buffers,
    // which need room and alignment for it. A reset must come before the first frame.
    alignas(8) std::uint8_t enc[1024], dec[1024], trans[1024];
    // The kit functions answer 0 for success and -1 for failure, the reverse of the KvPlay calls,
    // which answer 1 and 0.
    ASSERT_EQ(HI_VOICE_EncReset(enc, 1), 0);
    ASSERT_EQ(HI_VOICE_DecReset(dec, 38), 0);
    ASSERT_EQ(HI_VOICE_TransCodeReset(trans, 1, 38), 0);
    EXPECT_EQ(HI_VOICE_DecReset(dec, 2), -1);
    // Reset again after the refused type, so that decoding below starts from a reset that
    // succeeded.
    ASSERT_EQ(HI_VOICE_DecReset(dec, 38), 0);
    std::vector<std::int16_t> pcm(320);
    for (int i = 0; i < 320; ++i) pcm[i] = static_cast<std::int16_t>(6000 * std::sin(i * 0.3));
    std::uint8_t g711[400], g726[400];
    ASSERT_EQ(HI_VOICE_EncodeFrame(enc, pcm.data(), g711, 320), 0);
    // The header counts 16-bit words: 0xA0 = 160 words = 320 bytes, one for each sample. After
    // transcoding it is 0x50 = 80 words, which makes 4 + 160 = 164 bytes.
    EXPECT_EQ(g711[2], 0xA0);
    int32_t len = 0;
    ASSERT_EQ(HI_VOICE_TransCodeFrame(trans, g711, g726, &len), 0);
    EXPECT_EQ(len, 164);
    EXPECT_EQ(g726[2], 0x50);
    std::int16_t out[2040];
    int32_t samples = 0;
    ASSERT_EQ(HI_VOICE_DecodeFrame(dec, g726, out, &samples), 0);
    EXPECT_EQ(samples, 320);
    char version[64];
    EXPECT_EQ(HI_VOICE_GetVersion(version, sizeof version), 0);
    EXPECT_NE(std::string(version).find("G.726"), std::string::npos);
}

// Two playing ports whose sound goes into a shared capture instead of a device, so a test can
// count and compare the blocks that would be heard.
class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_shared<media::SoundCapture>();
        // A local copy for the lambda: it shares ownership of the capture and does not depend on
        // the fixture object. The factory is set before the ports exist, so their outputs already
        // use it.
        auto c = capture;
        media::SetSoundSinkFactory([c] { return std::make_unique<media::CaptureSoundSink>(c); });
        for (KvPort* p : {&a, &b}) {
            ASSERT_EQ(KvPlay_GetPort(p), 1);
            ASSERT_EQ(KvPlay_OpenStream(*p, 0), 1);
            ASSERT_EQ(KvPlay_Play(*p, 0), 1);
        }
    }
    // Ports go first, while the capture factory is still in place; then the default comes back for
    // later tests.
    void TearDown() override {
        KvPlay_FreePort(a);
        KvPlay_FreePort(b);
        media::SetSoundSinkFactory(nullptr);
    }
    std::vector<std::uint8_t> G711Frame(std::uint32_t stamp) {
        auto pcm = Tone(320);
        std::vector<std::uint8_t> f(324);
        EXPECT_EQ(EncAudioFrame(5, pcm.data(), f.data(), 640), 1);
        return kvtest::Frame(0, f, 0, stamp);
    }
    static int32_t InputAudio(KvPort p, const std::vector<std::uint8_t>& f) {
        return KvPlay_InputAudioData(p, f.data(), int32_t(f.size()));
    }
    // Takes the capture's own mutex, which guards blocks against the sink that fills it.
    std::size_t Blocks() {
        std::lock_guard<std::mutex> lock(capture->mutex);
        return capture->blocks.size();
    }
    std::shared_ptr<media::SoundCapture> capture;
    KvPort a = nullptr, b = nullptr;
};

TEST_F(Sound, OnlyTheChosenPortIsHeard) {
    Recorded rec;
    KvPlay_SetDecCallBack(a, OnDecoded, reinterpret_cast<KvUserValue>(&rec));
    ASSERT_EQ(KvPlay_PlaySound(b, 16, 8000), 1);
    // A port that isn't heard still decodes and reports to its callback; just the output is left
    // out.
    EXPECT_EQ(InputAudio(a, G711Frame(500)), 1);
    ASSERT_EQ(rec.infos.size(), 1u);
    EXPECT_EQ(rec.infos[0].frameType, 2);
    EXPECT_EQ(rec.infos[0].timeStamp, 500);
    // 640 bytes of 16-bit sound at 8000 Hz last 40 ms, and 16 * 1000 / 640 gives the matching 25
    // frames a second.
    EXPECT_EQ(rec.infos[0].frameRate, 16 * 1000 / 640);
    EXPECT_EQ(rec.data[0].size(), 640u);
    EXPECT_EQ(Blocks(), 0u);  // a is not the audible port
    EXPECT_EQ(InputAudio(b, G711Frame(540)), 1);
    ASSERT_EQ(Blocks(), 1u);
    EXPECT_EQ(capture->blocks[0].size(), 640u);
    // Choosing a stops and releases b's output.
    ASSERT_EQ(KvPlay_PlaySound(a, 16, 8000), 1);
    // The handle is the PlayPort's address. The test looks inside because it wants to see the
    // output released, not merely silent.
    auto* pb = reinterpret_cast<kvplay::PlayPort*>(b);
    EXPECT_FALSE(pb->sound.Exists());
    EXPECT_EQ(pb->soundBits, 0);
    EXPECT_EQ(InputAudio(b, G711Frame(580)), 1);
    EXPECT_EQ(InputAudio(a, G711Frame(580)), 1);
    // One block from b before the switch and one from a after it; b's second frame added none.
    EXPECT_EQ(Blocks(), 2u);
    EXPECT_EQ(KvPlay_StopSound(), 1);
    EXPECT_EQ(InputAudio(a, G711Frame(620)), 1);
    EXPECT_EQ(Blocks(), 2u);
    // G.726 by the audio kind: format from the header.
    auto kind22 = kvtest::Frame(0, std::vector<std::uint8_t>(164, 0x11), 0, 700, 16 | (8000u << 16), 22);
    EXPECT_EQ(InputAudio(a, kind22), 0);  // no voice header: not decodable
    EXPECT_EQ(KvPlay_GetLastError(a), 11);
}

TEST_F(Sound, VolumeMapsOntoTheOutput) {
    auto* pa = reinterpret_cast<kvplay::PlayPort*>(a);
    // The low 16 bits are scaled to 0..100 and rounded down: 70000 leaves 4464, and 4464 * 100 /
    // 65535 = 6.8 becomes 6.
    struct Case { int32_t volume; int player; } cases[] = {{65535, 100}, {32768, 50}, {0, 0}, {70000, 6}};
    for (auto& c : cases) {
        EXPECT_EQ(KvPlay_SetVolume(a, c.volume), 1);
        EXPECT_EQ(KvPlay_GetVolume(a), c.volume & 0xFFFF);
        EXPECT_EQ(pa->sound.Volume(), c.player) << c.volume;
    }
    // The player answers 1 for a refusal here, and the 6 from the last row of the table stays.
    EXPECT_EQ(pa->sound.SetVolume(101), 1);
    EXPECT_EQ(pa->sound.Volume(), 6);
    // Set before the sound is on, so the first block shows that the output takes over the stored
    // volume. The second shows that a change applies while playing.
    KvPlay_SetVolume(a, 0);
    ASSERT_EQ(KvPlay_PlaySound(a, 16, 8000), 1);
    EXPECT_EQ(InputAudio(a, G711Frame(1)), 1);
    KvPlay_SetVolume(a, 65535);
    EXPECT_EQ(InputAudio(a, G711Frame(2)), 1);
    ASSERT_EQ(Blocks(), 2u);
    for (auto v : capture->blocks[0]) EXPECT_EQ(v, 0);  // silence
    // Full volume must leave the samples as they are, apart from the loss of the voice codec.
    EXPECT_GT(Snr(Tone(320), capture->blocks[1]), 25);
    // A block larger than one delivery buffer is cut.
    std::vector<std::uint8_t> big(20000, 1);
    {
        // The player needs this order: Create, SetFormat, Start, then PushPcm. Its scope ends
        // before the block is examined.
        kvplay::AudioGraphPlayer player;
        player.Create();
        EXPECT_EQ(player.PushPcm(big.data(), big.size()), -1);  // not connected
        EXPECT_EQ(player.SetFormat(16, 8000), 0);
        EXPECT_EQ(player.Start(), 0);
        EXPECT_EQ(player.SetFormat(8, 8000), 1);  // connected: format fixed
        EXPECT_EQ(player.PushPcm(big.data(), big.size()), 0);
    }
    // 20000 bytes went in; one block of 16384 comes out last, so the remaining 3616 were dropped
    // and not sent as another block.
    EXPECT_EQ(capture->blocks.back().size(), 16384u);
}

// Snapshots of the decoded picture, with the folder rules.
class Snapshots : public Mode0 {
protected:
    void Decode() {
        auto s = kvtest::MakeVideo(352, 288, 1);
        ASSERT_EQ(Input(port, s.frames[0]), 1);
    }
    // Members are built before SetUp runs, so HOME already points to the new folder when the port
    // is opened.
    TempHome home;
};

// Answers 0 for a missing file, so a failed snapshot shows up as a wrong size and not as an
// exception.
std::uintmax_t SizeOf(const std::filesystem::path& p) {
    std::error_code ec;
    auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}

TEST_F(Snapshots, BmpAndJpegWithTheFolderRules) {
    Decode();
    // The drive letter is dropped, the rest of the path goes below HOME, and missing folders are
    // created.
    EXPECT_EQ(KvPlay_GetBMP(port, "d:/shots/a.bmp"), 1) << KvPlay_GetLastError(port);
    // 54 header bytes and 352 * 288 * 3 = 304128 bytes of pixels. A row of 1056 bytes is a
    // multiple of 4 and needs no padding.
    EXPECT_EQ(SizeOf(home.path / "shots" / "a.bmp"), 304182u);
    // A bare file name goes into the SnapShotFile folder.
    EXPECT_EQ(KvPlay_GetJPG(port, "a.jpg", 80), 1);
    EXPECT_GT(SizeOf(home.path / "SnapShotFile" / "a.jpg"), 1000u);
    EXPECT_EQ(KvPlay_GetJPG(port, "b.jpg", 101), 0);
    EXPECT_EQ(KvPlay_GetLastError(port), 1);
    EXPECT_EQ(KvPlay_GetJPG(port, "b.jpg", 256), 1);  // low 8 bits: quality 0
    std::wstring wide = L"c:\\宽\\shot.bmp";
    EXPECT_EQ(KvPlay_GetBMP2(port, wide.c_str()), 1);
    EXPECT_EQ(SizeOf(home.path / "宽" / "shot.bmp"), 304182u);
    std::string longPath = "c:\\" + std::string(300, 'f') + "\\a.bmp";
    EXPECT_EQ(KvPlay_GetBMP(port, longPath.c_str()), 0);
    EXPECT_EQ(KvPlay_GetLastError(port), 1);
    // A plain file where a folder is needed makes creating the folder fail, code 13; a file that
    // can't be opened, further down, gives 14.
    std::ofstream(home.path / "blocker") << "x";
    EXPECT_EQ(KvPlay_GetBMP(port, "c:\\blocker\\a.bmp"), 0);
    EXPECT_EQ(KvPlay_GetLastError(port), 13);
    std::filesystem::create_directories(home.path / "dir.bmp");
    EXPECT_EQ(KvPlay_GetBMP(port, "c:\\dir.bmp"), 0);  // a folder where the file goes
    EXPECT_EQ(KvPlay_GetLastError(port), 14);
    EXPECT_EQ(KvPlay_GetBMP(port, nullptr), 0);
    EXPECT_EQ(KvPlay_GetLastError(port), 1);
    EXPECT_EQ(KvPlay_GetBMPWithTag(port, "c:\\t.bmp", nullptr), 0);
    EXPECT_EQ(KvPlay_GetLastError(port), 1);
}

TEST_F(Snapshots, TextBandMakesThePictureTaller) {
    Decode();
    ASSERT_EQ(KvPlay_GetBMPWithTag(port, "c:\\t.bmp", "Bus 7 08:00"), 1);
    auto size = SizeOf(home.path / "t.bmp");
    ASSERT_GT(size, 304182u);
    // The text band may add whole rows only: beyond the 54 header bytes, the size must divide by
    // 1056.
    EXPECT_EQ((size - 54) % (352 * 3), 0u);
    std::wstring text = L"车 7";
    ASSERT_EQ(KvPlay_GetJPGWithTag2(port, L"c:\\t.jpg", 90, text.c_str()), 1);
    EXPECT_GT(SizeOf(home.path / "t.jpg"), 1000u);
}

TEST_F(Snapshots, JpegDecodesBackToThePicture) {
    Decode();
    ASSERT_EQ(rec.data.size(), 1u);
    ASSERT_EQ(KvPlay_GetJPG(port, "c:\\q.jpg", 95), 1);
    FILE* f = std::fopen((home.path / "q.jpg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error handler must be set before the decompressor is created. The standard one ends the
    // process on a fatal error, so a broken file would stop the whole test run.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // Asks for the stored YCbCr values, which avoids rounding through RGB. This has to come
    // between reading the header and starting to decompress.
    d.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&d);
    ASSERT_EQ(d.output_width, 352u);
    ASSERT_EQ(d.output_height, 288u);
    std::vector<std::uint8_t> row(352 * 3);
    double se = 0, seV = 0;
    const auto& pic = rec.data[0];
    while (d.output_scanline < d.output_height) {
        // Taken before the read, which moves output_scanline on to the next row.
        int y = d.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        // Each chroma sample of the port's picture serves a 2x2 block, so its row is y / 2 and its
        // column x / 2 in a plane 176 wide. The JPEG row holds Y, Cb, Cr for every pixel.
        for (int x = 0; x < 352; ++x) {
            se += std::pow(double(row[x * 3]) - pic[y * 352 + x], 2);
            // Cr is the port's first chroma plane.
            seV += std::pow(double(row[x * 3 + 2]) - pic[352 * 288 + (y / 2) * 176 + x / 2], 2);
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    double n = 352.0 * 288;
    // Peak signal-to-noise ratio from the mean squared error: 35 dB allows about 20.6 for luma,
    // and 30 dB about 65 for the subsampled Cr.
    EXPECT_GT(10 * std::log10(255.0 * 255 / (se / n + 1e-9)), 35.0);
    EXPECT_GT(10 * std::log10(255.0 * 255 / (seV / n + 1e-9)), 30.0);
}

}  // namespace
