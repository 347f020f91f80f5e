// File playback decode throughput: an .ifv recording of CIF frames played
// through a port in file mode (decode callback, no window) against the same
// access units decoded directly with libavcodec, one decoding thread each.
// The frames' stamps do not move, so the worker's pacing never waits and the
// figure is the decode path's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "kvplay/FilePlayback.h"
#include "kvplay/KvPlay.h"
#include "media/ifv/custommp4.h"
#include "media/H264Decoder.h"
#include "media/H264Encoder.h"

namespace {

constexpr int kFrames = 250;

struct Recording {
    std::string dir;
    std::string path;
    std::vector<media::EncodedUnit> units;

    Recording() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kvplaybench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        path = dir + "/cif.ifv";
        media::H264Encoder encoder(352, 288, 25, 25);
        custommp4_t* w = custommp4_open(path.c_str(), CUSTOMMP4_CREATE, 0);
        custommp4_set_video(w, 352, 288, 25.0f);
        for (int i = 0; i < kFrames; ++i) {
            media::EncodedUnit unit;
            encoder.EncodePattern(i, unit);
            // Every frame at 0 ms, the last at 1 ms: it marks the end.
            const std::uint32_t stamp = i == kFrames - 1 ? 1 : 0;
            custommp4_write_video_frame(w, unit.data.data(), static_cast<std::uint32_t>(unit.data.size()), stamp,
                                        unit.key ? 3 : 1);
            units.push_back(std::move(unit));
        }
        custommp4_close(w);
    }
    ~Recording() { std::filesystem::remove_all(dir); }
};

const Recording& Cif() {
    static const Recording recording;
    return recording;
}

std::mutex g_mutex;
std::condition_variable g_ended;
bool g_end = false;
int g_decoded = 0;
std::chrono::steady_clock::time_point g_lastPicture;

void OnEnd(KvWindow, std::uint32_t, KvPort) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_end = true;
    g_ended.notify_all();
}

void KVPLAY_CALL OnDecoded(KvPort, const char*, int32_t, const KvFrameInfo*, KvUserValue) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (++g_decoded == kFrames) g_lastPicture = std::chrono::steady_clock::now();
}

void BM_FilePlaybackDecode(benchmark::State& state) {
    const Recording& rec = Cif();
    kvplay::SetFileEndSink(OnEnd);
    KvPort port = nullptr;
    KvPlay_GetPort(&port);
    KvPlay_SetPlayMode(port, KV_MODE_FILE);
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_end = false;
            g_decoded = 0;
        }
        KvPlay_OpenFile(port, rec.path.c_str());
        KvPlay_SetFileEndMsg(port, 1, 1);
        KvPlay_SetDecCallBack(port, OnDecoded, 0);
        // From the start of playing to the last picture: the pause the worker
        // makes after the file's last frame is not decoding.
        const auto start = std::chrono::steady_clock::now();
        KvPlay_Play(port, 0);
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_ended.wait(lock, [] { return g_end; });
            if (g_decoded != kFrames) state.SkipWithError("frames missing");
            state.SetIterationTime(std::chrono::duration<double>(g_lastPicture - start).count());
        }
        KvPlay_Stop(port);
    }
    KvPlay_FreePort(port);
    kvplay::SetFileEndSink(nullptr);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel("CIF frames through a file-mode port");
}
BENCHMARK(BM_FilePlaybackDecode)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DirectDecode(benchmark::State& state) {
    const Recording& rec = Cif();
    for (auto _ : state) {
        media::H264Decoder decoder(1);
        media::Picture picture;
        for (const auto& unit : rec.units) benchmark::DoNotOptimize(decoder.DecodeAccessUnit(unit.data.data(), unit.data.size(), picture));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel("the same access units, libavcodec directly");
}
BENCHMARK(BM_DirectDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
