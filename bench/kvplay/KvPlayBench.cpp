// Decode rate through KvPlay (mode 0, decode callback, no window) against
// libavcodec decoding the same stream directly in the same run, with the same
// threading (one decoding thread each, low delay); and 16 buffered D1 ports at
// 25 fps through the scheduler, CPU seconds per second of video.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "kvplay/KvPlay.h"
#include "media/H264Decoder.h"
#include "media/H264Encoder.h"

namespace {

struct Stream {
    std::vector<std::vector<std::uint8_t>> units;   // access units
    std::vector<std::vector<std::uint8_t>> frames;  // behind their KvPlay header
};

Stream MakeStream(int w, int h, int count) {
    Stream s;
    media::H264Encoder enc(w, h, 25, 25, w * h * 3);  // about 1.2 Mbit/s at CIF
    for (int i = 0; i < count; ++i) {
        media::EncodedUnit unit;
        if (!enc.EncodePattern(i, unit)) break;
        KvStreamFrameHeader hd{};
        hd.payloadType = 98;
        hd.payloadLength = static_cast<std::uint32_t>(unit.data.size());
        hd.frameRate = 25;
        hd.sequence = static_cast<std::uint32_t>(i + 1);
        hd.timeStamp = 1000 + 40u * i;
        hd.keyFrame = unit.key ? 3 : 0;
        std::vector<std::uint8_t> f(sizeof hd + unit.data.size());
        std::memcpy(f.data(), &hd, sizeof hd);
        std::memcpy(f.data() + sizeof hd, unit.data.data(), unit.data.size());
        s.frames.push_back(std::move(f));
        s.units.push_back(std::move(unit.data));
    }
    return s;
}

const Stream& StreamFor(int w, int h) {
    static std::vector<std::pair<int, Stream>> cache;
    for (auto& [key, s] : cache)
        if (key == w * 10000 + h) return s;
    cache.emplace_back(w * 10000 + h, MakeStream(w, h, 100));
    return cache.back().second;
}

std::atomic<long> g_pictures{0};
void OnDecoded(KvPort, const char*, int32_t, const KvFrameInfo*, KvUserValue) { ++g_pictures; }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Both paths decode each access unit in turn; the counters give each rate and
// the ratio.
void BM_DecodeRate(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const Stream& s = StreamFor(w, h);
    KvPort port = nullptr;
    KvPlay_GetPort(&port);
    KvPlay_OpenStream(port, 0);
    KvPlay_Play(port, 0);
    KvPlay_SetDecCallBack(port, OnDecoded, 0);
    media::H264Decoder dec(1);  // one decoder for the run, as the port keeps one
    media::Picture pic;
    double direct = 0, kv = 0;
    long frames = 0;
    for (auto _ : state) {
        // Frame by frame, so that both paths see the same load on a busy machine.
        for (std::size_t i = 0; i < s.units.size(); ++i) {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(dec.DecodeAccessUnit(s.units[i].data(), s.units[i].size(), pic));
            auto t1 = std::chrono::steady_clock::now();
            KvPlay_InputVideoData(port, s.frames[i].data(), static_cast<int32_t>(s.frames[i].size()));
            auto t2 = std::chrono::steady_clock::now();
            direct += Seconds(t1 - t0);
            kv += Seconds(t2 - t1);
        }
        frames += static_cast<long>(s.units.size());
    }
    KvPlay_FreePort(port);
    state.counters["direct_fps"] = frames / direct;
    state.counters["kvplay_fps"] = frames / kv;
    state.counters["ratio"] = direct / kv;
}
BENCHMARK(BM_DecodeRate)->Args({352, 288})->Args({704, 576})->Args({1280, 720})->Unit(benchmark::kMillisecond)->MinTime(3);

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// 16 ports of D1 in mode 1, fed in real time at 25 fps; the scheduler paces
// and decodes. CPU time of the process per second of video.
void BM_SixteenBufferedD1Ports(benchmark::State& state) {
    const Stream& s = StreamFor(704, 576);
    constexpr int kPorts = 16;
    const int seconds = 4;
    for (auto _ : state) {
        std::vector<KvPort> ports(kPorts);
        for (auto& p : ports) {
            KvPlay_GetPort(&p);
            KvPlay_SetPlayMode(p, 1);
            KvPlay_OpenStream(p, 8 << 20);
            KvPlay_SetDecCallBack(p, OnDecoded, 0);
            KvPlay_Play(p, 0);
        }
        g_pictures = 0;
        const int total = 25 * seconds;
        double cpu0 = CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
            std::vector<std::uint8_t> f = s.frames[i % s.frames.size()];
            auto* hd = reinterpret_cast<KvStreamFrameHeader*>(f.data());
            hd->sequence = static_cast<std::uint32_t>(i + 1);
            hd->timeStamp = 1000 + 40u * i;
            for (auto p : ports) KvPlay_InputVideoData(p, f.data(), static_cast<int32_t>(f.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double cpu = CpuSeconds() - cpu0;
        double wall = Seconds(std::chrono::steady_clock::now() - start);
        for (auto p : ports) KvPlay_FreePort(p);
        state.SetIterationTime(wall);
        state.counters["cpu_s_per_video_s"] = cpu / seconds;
        state.counters["pictures"] = static_cast<double>(g_pictures.load());
        state.counters["expected"] = kPorts * total;
    }
}
BENCHMARK(BM_SixteenBufferedD1Ports)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
