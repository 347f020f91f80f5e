/*
 * Delivers 16-bit mono sound in blocks of a fixed length, from the default capture device or from
 * a generated sine tone. CreateSoundSource uses the installed factory if there is one, otherwise
 * the SDL source. Both sources here call onBlock on another thread between Open and Close. Close
 * waits for a running callback, so onBlock must not call it.
 */
#include "media/SoundIn.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "media/SdlAudio.h"

namespace media {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::mutex g_sourceFactoryMutex;
std::function<std::unique_ptr<SoundSource>()> g_sourceFactory;

// The default capture device; SDL's callback thread cuts what it hears into
// blocks of the asked length.
class SdlSoundSource final : public SoundSource {
public:
    ~SdlSoundSource() override { Close(); }

    bool Open(int rate, int samplesPerBlock, BlockFn onBlock) override {
        Close();
        // JoinSdlAudio comes last, so bad arguments never take a share; joined_ then lets Close
        // give it back exactly once.
        if (samplesPerBlock <= 0 || !onBlock || !JoinSdlAudio()) return false;
        joined_ = true;
        block_ = static_cast<std::size_t>(samplesPerBlock);
        onBlock_ = std::move(onBlock);
        pending_.clear();
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &SdlSoundSource::OnAudio;
        want.userdata = this;
        // The 1 asks for capture and the null name for the default device. With no changes
        // allowed, SDL converts to the wanted format itself.
        device_ = SDL_OpenAudioDevice(nullptr, 1, &want, nullptr, 0);
        if (device_ == 0) {
            Close();
            return false;
        }
        // SDL opens devices paused, so callbacks begin only here, after the fields they use are
        // set.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Close() override {
        // Closing the device waits for a running callback.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (joined_) LeaveSdlAudio();
        joined_ = false;
    }

private:
    static void OnAudio(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlSoundSource*>(userdata);
        const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
        // length counts bytes, two per sample. With 160-sample blocks, 512 new samples give three
        // blocks and leave 32 for the next call.
        self->pending_.insert(self->pending_.end(), samples, samples + length / 2);
        std::size_t used = 0;
        while (self->pending_.size() - used >= self->block_) {
            self->onBlock_(self->pending_.data() + used, self->block_);
            used += self->block_;
        }
        self->pending_.erase(self->pending_.begin(), self->pending_.begin() + static_cast<std::ptrdiff_t>(used));
    }

    SDL_AudioDeviceID device_ = 0;
    bool joined_ = false;
    std::size_t block_ = 0;
    BlockFn onBlock_;
    std::vector<std::int16_t> pending_;  // callback thread only
};

}  // namespace

std::unique_ptr<SoundSource> CreateSoundSource() {
    {
        std::lock_guard<std::mutex> lock(g_sourceFactoryMutex);
        // The factory runs under the lock, so it must not call CreateSoundSource or
        // SetSoundSourceFactory itself.
        if (g_sourceFactory) return g_sourceFactory();
    }
    return std::make_unique<SdlSoundSource>();
}

void SetSoundSourceFactory(std::function<std::unique_ptr<SoundSource>()> factory) {
    std::lock_guard<std::mutex> lock(g_sourceFactoryMutex);
    g_sourceFactory = std::move(factory);
}

struct ToneSoundSource::Runner {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    std::thread thread;
};

ToneSoundSource::ToneSoundSource(int frequency, int amplitude) : frequency_(frequency), amplitude_(amplitude) {}

ToneSoundSource::~ToneSoundSource() { Close(); }

bool ToneSoundSource::Open(int rate, int samplesPerBlock, BlockFn onBlock) {
    Close();
    if (rate <= 0 || samplesPerBlock <= 0 || !onBlock) return false;
    runner_ = std::make_unique<Runner>();
    Runner* r = runner_.get();
    const double step = 2 * kPi * frequency_ / rate;
    // 160 samples at a rate of 8000 give 20000 microseconds.
    const auto period = std::chrono::microseconds(1000000LL * samplesPerBlock / rate);
    r->thread = std::thread([r, step, period, samplesPerBlock, amplitude = amplitude_, onBlock = std::move(onBlock)] {
        std::vector<std::int16_t> block(static_cast<std::size_t>(samplesPerBlock));
        double phase = 0;
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(r->mutex);
        while (!r->stop) {
            // Counted from the previous deadline rather than from now, so time spent in onBlock
            // does not add up as drift.
            due += period;
            if (r->cv.wait_until(lock, due, [r] { return r->stop; })) break;
            // Released while the block is made and delivered, so Close can set stop meanwhile.
            lock.unlock();
            for (auto& s : block) {
                s = static_cast<std::int16_t>(amplitude * std::sin(phase));
                // Phase carries over between blocks, so the wave does not jump at their edges.
                phase = std::fmod(phase + step, 2 * kPi);
            }
            onBlock(block.data(), block.size());
            lock.lock();
        }
    });
    return true;
}

void ToneSoundSource::Close() {
    if (!runner_) return;
    {
        // Set under the lock; otherwise the thread could test stop, miss the notification and
        // sleep out the period.
        std::lock_guard<std::mutex> lock(runner_->mutex);
        runner_->stop = true;
    }
    runner_->cv.notify_all();
    // The thread uses the Runner, so it must end before the reset.
    if (runner_->thread.joinable()) runner_->thread.join();
    runner_.reset();
}

}  // namespace media
