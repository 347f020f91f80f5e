/*
 * Plays mono PCM through SDL2's audio queue and keeps one count of everyone using SDL's audio
 * subsystem. Opening a sink joins that count, opens a device and unpauses it; pushed blocks go to
 * SDL's queue, and closing returns the device first and the share in the subsystem second. When no
 * real output is found or opens, SDL's dummy driver can stand in, so callers carry on unheard. The
 * sink factory has its own mutex, apart from the one for the user count and the silent flag.
 */
#include "media/SoundOut.h"

#include <glob.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL2/SDL.h>

#include "media/SdlAudio.h"

namespace media {
namespace {

std::mutex g_sinkFactoryMutex;
std::function<std::unique_ptr<SoundSink>()> g_sinkFactory;

// Held across SDL's init and quit as well as the count, so two threads cannot start and stop the
// subsystem at once.
std::mutex g_sdlMutex;
int g_sdlUsers = 0;
bool g_silent = false;  // the silent driver took over; said once

// Whether anything can play sound: a sound server's socket or a sound card's
// playback device. Without one, asking the sound library for its drivers
// only fills stderr with their errors (one set per opened sound).
bool SoundDeviceLikely() {
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        for (const char* socket : {"/pulse/native", "/pipewire-0"}) {
            if (::access((std::string(runtime) + socket).c_str(), F_OK) == 0) return true;
        }
    }
    glob_t cards{};
    // ALSA names playback devices like pcmC0D0p and capture devices like pcmC0D0c; the final p
    // keeps a machine with only a microphone from counting.
    const bool found = ::glob("/dev/snd/pcmC*D*p", 0, nullptr, &cards) == 0 && cards.gl_pathc > 0;
    ::globfree(&cards);
    return found;
}

// Starts the silent driver in place of the real ones, telling the operator
// once why nothing is heard. Called with g_sdlMutex held.
bool StartSilentAudio(const char* why) {
    if (!g_silent) std::fprintf(stderr, "No sound output (%s): sounds are not heard\n", why);
    g_silent = true;
    // SDL picks its driver during init, so the hint has to be set before that call. g_silent is
    // never cleared, so later joins skip the real drivers.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

class SdlSoundSink final : public SoundSink {
public:
    ~SdlSoundSink() override { Close(); }

    bool Open(int bits, int rate) override {
        // Without this, a second Open would lose the first device and count this sink twice.
        Close();
        if (!JoinSdlAudio()) return false;
        joined_ = true;
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = 1;
        want.samples = 1024;
        // With 0 allowed changes SDL converts to whatever the hardware needs, so pushed blocks
        // stay in the format asked for here.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device_ == 0 && FallBackToSilentAudio()) device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device_ == 0) {
            Close();
            return false;
        }
        // SDL opens a device paused; queued blocks would stay unheard without this.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Push(const std::uint8_t* pcm, std::size_t length) override {
        // SDL copies the block into its queue, so the caller may reuse pcm at once.
        if (device_ != 0 && pcm && length > 0) SDL_QueueAudio(device_, pcm, static_cast<Uint32>(length));
    }

    void Close() override {
        if (device_ != 0) {
            // Drops whatever is queued but not yet played, and must come before the subsystem is
            // left.
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (joined_) {
            LeaveSdlAudio();
            joined_ = false;
        }
    }

private:
    SDL_AudioDeviceID device_ = 0;
    bool joined_ = false;
};

}  // namespace

// The count rises only after a successful start, so a failed join must not be paired with
// LeaveSdlAudio.
bool JoinSdlAudio() {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    if (g_sdlUsers == 0) {
        // A driver the user chose is taken as it is.
        const bool chosen = std::getenv("SDL_AUDIODRIVER") != nullptr;
        bool started = false;
        if (!g_silent && (chosen || SoundDeviceLikely())) started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!started && !chosen) started = StartSilentAudio("no sound device found");
        if (!started) return false;
    }
    ++g_sdlUsers;
    return true;
}

// The count stays at 1 across the restart: the caller keeps its share and still owes one
// LeaveSdlAudio.
bool FallBackToSilentAudio() {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    // Only the sole user may restart the drivers under itself.
    if (g_silent || g_sdlUsers != 1 || std::getenv("SDL_AUDIODRIVER")) return false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return StartSilentAudio(SDL_GetError());
}

void LeaveSdlAudio() {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    if (g_sdlUsers > 0 && --g_sdlUsers == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<SoundSink> CreateSoundSink() {
    {
        // The factory runs with this mutex held, so it must not call CreateSoundSink or
        // SetSoundSinkFactory itself.
        std::lock_guard<std::mutex> lock(g_sinkFactoryMutex);
        if (g_sinkFactory) return g_sinkFactory();
    }
    return std::make_unique<SdlSoundSink>();
}

void SetSoundSinkFactory(std::function<std::unique_ptr<SoundSink>()> factory) {
    std::lock_guard<std::mutex> lock(g_sinkFactoryMutex);
    g_sinkFactory = std::move(factory);
}

bool CaptureSoundSink::Open(int bits, int rate) {
    std::lock_guard<std::mutex> lock(capture_->mutex);
    ++capture_->opens;
    capture_->bits = bits;
    capture_->rate = rate;
    return true;
}

void CaptureSoundSink::Push(const std::uint8_t* pcm, std::size_t length) {
    std::lock_guard<std::mutex> lock(capture_->mutex);
    capture_->blocks.emplace_back(pcm, pcm + length);
}

// Only attenuates, so no result needs clamping. At -600 the gain is 10^-0.3, about 0.501: a 16-bit
// 1000 becomes 501, and an 8-bit 228, which is 100 above the midpoint 128, becomes 178.
void ApplyGain(std::uint8_t* pcm, std::size_t length, int bits, int hundredthsDb) {
    if (!pcm || hundredthsDb >= 0) return;
    double gain = hundredthsDb <= -10000 ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
    if (bits == 8) {
        for (std::size_t i = 0; i < length; ++i)
            pcm[i] = static_cast<std::uint8_t>(128 + std::lround((pcm[i] - 128) * gain));
    } else {
        // memcpy allows a buffer that is not aligned for 16-bit access; an odd last byte is left
        // as it is.
        for (std::size_t i = 0; i + 1 < length; i += 2) {
            std::int16_t s;
            std::memcpy(&s, pcm + i, 2);
            s = static_cast<std::int16_t>(std::lround(s * gain));
            std::memcpy(pcm + i, &s, 2);
        }
    }
}

}  // namespace media
