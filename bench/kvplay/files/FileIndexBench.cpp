// Opening (index building) and seeking in one-hour record files: an .ifv
// stream of 25 fps video and 30 ms voice frames, and an AVI file of 25 fps
// video indexed by idx1 or rebuilt from its chunks. Frame payloads are random
// bytes: only the index and the file layout matter here.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "AviTestWriter.h"
#include "media/files/avilib.h"
#include "media/ifv/custommp4.h"

namespace {

// 3,600,000 ms at 40 ms a frame make 90,000 video frames.
constexpr std::uint32_t kHourMs = 3600 * 1000;
constexpr std::uint32_t kVideoFrames = kHourMs / 40;

// Owns a temporary folder with the three record files: the constructor writes them and the
// destructor removes the folder with everything in it.
class HourFiles {
public:
    HourFiles() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kvbench.XXXXXX";
        // mkdtemp writes the folder's real name over the X's in place, so the pattern must be a
        // writable string.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        WriteIfv();
        WriteAvi(kvtest::AviLayout::Idx1FromMovi, "idx1.avi");
        WriteAvi(kvtest::AviLayout::Reconstruct, "rebuild.avi");
    }
    ~HourFiles() { std::filesystem::remove_all(dir_); }

    std::string Path(const char* name) const { return dir_ + "/" + name; }

private:
    // A key frame has 2000 bytes, another 150 to 349, so index 4 always exists. That byte is set
    // after the random fill, which would otherwise overwrite it.
    std::vector<std::uint8_t> Payload(std::mt19937& rng, bool key) {
        std::vector<std::uint8_t> p(key ? 2000 : 150 + rng() % 200);
        for (auto& b : p) b = static_cast<std::uint8_t>(rng());
        p[4] = key ? 0x67 : 0x41;
        return p;
    }

    void WriteIfv() {
        std::mt19937 rng(1);
        custommp4_t* w = custommp4_open(Path("hour.ifv").c_str(), CUSTOMMP4_CREATE, 0);
        custommp4_set_start_time(w, 1700000000);
        custommp4_set_video(w, 704, 576, 25.0f);
        // 240 bytes at 8000 one-byte samples a second last 30 ms, the step of audioMs below.
        custommp4_set_audio(w, custommp4_fourcc("PCMU"), 8, 8000, 240, 30);
        const std::vector<std::uint8_t> voice(240, 0x55);
        std::uint32_t audioMs = 0;
        for (std::uint32_t i = 0; i < kVideoFrames; ++i) {
            const std::uint32_t ms = i * 40;
            // Writes the voice frames due up to and including this video frame's time, which keeps
            // the two streams interleaved by time: the video frame at 80 ms follows voice 60, the
            // one at 120 ms follows voice 90 and 120.
            for (; audioMs <= ms; audioMs += 30) custommp4_write_audio_frame(w, voice.data(), 240, audioMs);
            // A key frame every 50 frames is one every 2 s, 1,800 in the hour. The same test picks
            // the frame type passed below, so payload and type agree.
            const auto p = Payload(rng, i % 50 == 0);
            custommp4_write_video_frame(w, p.data(), static_cast<std::uint32_t>(p.size()), ms,
                                        i % 50 == 0 ? 3 : 1);
        }
        custommp4_close(w);
    }

    void WriteAvi(kvtest::AviLayout layout, const char* name) {
        // The same seed for both layouts gives both AVI files identical frames, so their opening
        // times differ by layout alone.
        std::mt19937 rng(2);
        kvtest::AviSpec spec;
        spec.layout = layout;
        spec.width = 704;
        spec.height = 576;
        // All payloads, about 26 MB, stay in memory until BuildAvi has made the file from them.
        spec.frames.reserve(kVideoFrames);
        for (std::uint32_t i = 0; i < kVideoFrames; ++i) spec.frames.push_back({Payload(rng, i % 50 == 0), i % 50 == 0});
        kvtest::WriteFile(Path(name), kvtest::BuildAvi(spec));
    }

    std::string dir_;
};

// The files are written at the first call and shared by all the benchmarks here until the program
// exits. Callers ask before their timed loop, so the writing is not measured.
const HourFiles& Files() {
    static const HourFiles files;
    return files;
}

void BM_IfvOpen(benchmark::State& state) {
    const std::string path = Files().Path("hour.ifv");
    for (auto _ : state) {
        custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
        if (r == nullptr || custommp4_video_frame_count(r) != kVideoFrames) state.SkipWithError("open failed");
        custommp4_close(r);
    }
}
BENCHMARK(BM_IfvOpen)->Unit(benchmark::kMillisecond);

void BM_IfvSeekAndRead(benchmark::State& state) {
    // Opened once before the loop, so building the index is not part of the seek time.
    custommp4_t* r = custommp4_open(Files().Path("hour.ifv").c_str(), CUSTOMMP4_READ, 0);
    std::mt19937 rng(3);
    std::vector<std::uint8_t> buffer(2 * 1024 * 1024);
    for (auto _ : state) {
        // The highest target is 3,598,999 ms, so there is always a frame after it to read.
        const std::uint32_t target = rng() % (kHourMs - 1000);  // the last frame is at 3599.96 s
        if (custommp4_seek_to_time_stamp(r, target) != 1) state.SkipWithError("seek failed");
        std::uint32_t stamp = 0;
        std::uint8_t type = 0;
        benchmark::DoNotOptimize(custommp4_read_video_frame(r, buffer.data(), 2 * 1024 * 1024, &stamp,
                                                            nullptr, &type));
    }
    state.SetLabel("one seek to a random second and one frame read");
    custommp4_close(r);
}
BENCHMARK(BM_IfvSeekAndRead)->Unit(benchmark::kMicrosecond);

void BM_AviOpen(benchmark::State& state, const char* name) {
    const std::string path = Files().Path(name);
    for (auto _ : state) {
        AviReader* r = avi_open_for_reading(path.c_str(), 1);
        if (r == nullptr || avi_get_frame_count(r) != static_cast<int>(kVideoFrames))
            state.SkipWithError("open failed");
        avi_release(r);
    }
}
BENCHMARK_CAPTURE(BM_AviOpen, idx1, "idx1.avi")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AviOpen, reconstruction, "rebuild.avi")->Unit(benchmark::kMillisecond);

void BM_AviSeekAndRead(benchmark::State& state) {
    AviReader* r = avi_open_for_reading(Files().Path("idx1.avi").c_str(), 1);
    std::mt19937 rng(4);
    std::vector<char> buffer(2 * 1024 * 1024);
    int key = 0;
    for (auto _ : state) {
        // The target here is a frame number from 0 to 89,999, not a time as in the .ifv benchmark.
        avi_seek_frame(r, static_cast<long>(rng() % kVideoFrames));
        benchmark::DoNotOptimize(avi_read_next_frame(r, buffer.data(), 2 * 1024 * 1024, &key));
    }
    state.SetLabel("one seek to a random frame and one frame read");
    avi_release(r);
}
BENCHMARK(BM_AviSeekAndRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
