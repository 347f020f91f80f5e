// The audio worker of file playback: reads the voice frames of an .ifv stream
// or a packet dump, plays them on the port while it is the one heard, and
// keeps them in step with the video worker's position.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "kvplay/FilePlayback.h"
#include "kvplay/FileWorkers.h"
#include "kvplay/PlayPort.h"
#include "media/ifv/custommp4.h"
#include "win/Clock.h"

namespace kvplay {
namespace {

struct AudioFrame {
    std::size_t length = 0;
    std::uint32_t stamp = 0;      // ms from the file's start
    // Milliseconds until the next voice frame; the worker takes its pace from this.
    std::uint32_t interval = 0;
};

// Hides the two container formats from the worker loop. Open must succeed before the other calls,
// and it fills in the fields below, which the worker then reads for decoding, timing and the end
// of the sound.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual bool Open(PlayPort& port) = 0;
    // False at the end of the voice frames.
    virtual bool Next(std::uint8_t* buffer, std::size_t capacity, AudioFrame& f) = 0;
    // A seek request (1 = the very start); false ends the worker.
    virtual bool Seek(std::int32_t request) = 0;
    // Follows the video silently to `positionMs`; false ends the worker.
    virtual bool Follow(std::int32_t positionMs) = 0;

    int bits = 16;
    int rate = 8000;
    int decodeType = 0;
    // Milliseconds to wait when a frame's interval gives no usable value, that is, when the
    // remaining wait exceeds 1000.
    std::uint32_t fallback = 40;
    // End of the recording in ms; a frame stamped later than this ends the worker.
    std::uint32_t length = 0;
    int frameInfoType = 0;        // 0: by the bits (1 or 2)
    std::uint32_t rateNumerator = 0;  // 0: bits x 1000
};

class IfvAudioSource final : public AudioSource {
public:
    ~IfvAudioSource() override { custommp4_close(r_); }
    bool Open(PlayPort& port) override {
        // Opens a reader of its own, so the seeks below move nothing but this source's place in
        // the file.
        r_ = custommp4_open(port.filePath.c_str(), CUSTOMMP4_READ, static_cast<std::uint32_t>(port.byteOffset));
        if (r_ == nullptr) return false;
        start_ = r_->start_time;
        length = custommp4_get_duration(r_);
        const std::uint32_t codec = custommp4_audio_codec(r_);
        if (codec == custommp4_fourcc("G726") || codec == custommp4_fourcc("726B")) {
            decodeType = codec == custommp4_fourcc("G726") ? 6 : 7;
            fallback = custommp4_audio_frame_ms(r_);
        } else {
            const std::uint32_t frames = custommp4_audio_frame_count(r_);
            decodeType = 0;
            // The average frame duration, capped at one second: 60000 ms with 1500 frames gives
            // 40. The test for zero frames avoids a division by zero.
            fallback = frames != 0 ? std::min<std::uint32_t>(1000, length / frames) : 1000;
        }
        bits = custommp4_audio_bits(r_);
        rate = static_cast<int>(custommp4_audio_sample_rate(r_));
        return true;
    }
    bool Next(std::uint8_t* buffer, std::size_t capacity, AudioFrame& f) override {
        const int n = custommp4_read_audio_frame(r_, buffer, static_cast<std::uint32_t>(capacity), &f.stamp,
                                                 &f.interval);
        f.length = n > 0 ? static_cast<std::size_t>(n) : 0;
        // A read error and the end of the frames look the same to the worker: both end it.
        return n > 0;
    }
    bool Seek(std::int32_t request) override {
        // Requests are in ms but the reader seeks in whole seconds, so 12500 goes to start_ + 12.
        custommp4_seek_to_time(r_, request == 1 ? start_ : start_ + static_cast<std::uint32_t>(request) / 1000);
        return true;
    }
    bool Follow(std::int32_t positionMs) override {
        custommp4_seek_to_time(r_, start_ + static_cast<std::uint32_t>(positionMs) / 1000);
        return true;
    }

private:
    custommp4_t* r_ = nullptr;
    std::uint32_t start_ = 0;
};

// Walks the packet index with i_, which rests either on a voice frame or at frames.size(), the end
// mark. NextAudio keeps it so by stepping over video entries.
class PacketAudioSource final : public AudioSource {
public:
    bool Open(PlayPort& port) override {
        if (!in_.Open(port)) return false;
        {
            CLockerGuard guard(port.file->videoLock);  // the video worker resets it
            length = static_cast<std::uint32_t>(port.fileLength);
        }
        decodeType = 6;
        frameInfoType = 2;
        rateNumerator = 16000;
        i_ = NextAudio(0);
        return true;
    }
    bool Next(std::uint8_t* buffer, std::size_t capacity, AudioFrame& f) override {
        const auto& frames = *in_.frames;
        // A frame that is too big or cannot be read is skipped rather than ending the sound.
        for (; i_ < frames.size(); i_ = NextAudio(i_ + 1)) {
            const PacketFrame& frame = frames[i_];
            if (PacketFrameSize(frame) > capacity) continue;  // passed over
            const long n = PacketFrameRead(in_.file, frame, buffer, capacity);
            if (n < 0) continue;
            const std::size_t next = NextAudio(i_ + 1);
            f.length = static_cast<std::size_t>(n);
            f.stamp = static_cast<std::uint32_t>(frame.stamp - in_.first);
            // The interval is the distance to the next voice frame: stamps 5000 and 5040 give 40.
            // The last frame has no successor and uses the fallback.
            f.interval = next < frames.size() ? static_cast<std::uint32_t>(frames[next].stamp - frame.stamp)
                                              : fallback;
            i_ = next;
            return true;
        }
        return false;
    }
    bool Seek(std::int32_t request) override {
        if (request == 1) {
            i_ = NextAudio(0);
            return true;
        }
        // Frame stamps are absolute ms while in_.start is in seconds. With start 1000 and request
        // 12500 the target is 1012000. The 64-bit arithmetic keeps large start times from
        // overflowing when multiplied by 1000.
        const std::uint64_t target = (std::uint64_t{in_.start} + static_cast<std::uint32_t>(request) / 1000) * 1000;
        for (i_ = NextAudio(0); i_ < in_.frames->size(); i_ = NextAudio(i_ + 1))
            if ((*in_.frames)[i_].stamp >= target) return true;
        return false;
    }
    // The audio frame at or before the video's place whose successor lies after it.
    bool Follow(std::int32_t positionMs) override {
        const auto& frames = *in_.frames;
        const std::uint64_t target = (std::uint64_t{in_.start} + static_cast<std::uint32_t>(positionMs) / 1000) * 1000;
        for (std::size_t k = NextAudio(0); k < frames.size();) {
            const std::size_t next = NextAudio(k + 1);
            // With frames at 11980 and 12020 and a target of 12000, the first is chosen. If every
            // voice frame lies after the target none matches, and the false result ends the
            // worker.
            if (frames[k].stamp <= target && (next >= frames.size() || frames[next].stamp > target)) {
                i_ = k;
                return true;
            }
            k = next;
        }
        return false;
    }

private:
    std::size_t NextAudio(std::size_t from) const {
        while (from < in_.frames->size() && (*in_.frames)[from].video) ++from;
        return from;
    }

    PacketFileReader in_;
    std::size_t i_ = 0;
};

// Leaves a matching format alone, so running sound is not interrupted. Otherwise the player is
// stopped, given the new format and restarted, and the volume is applied again. Storing the format
// also tells KvPlay_PlaySound that the graph is already set up.
void SetSoundFormat(PlayPort& port, int bits, int rate) {
    CLockerGuard guard(port.soundLock);
    if (bits == port.soundBits && rate == port.soundRate) return;
    port.sound.Create();
    port.sound.Stop();
    port.sound.SetFormat(bits, rate);
    port.sound.Start();
    port.sound.SetVolume(PlayerVolume(port.volume));
    port.soundBits = static_cast<std::int16_t>(bits);
    port.soundRate = rate;
}

// Holds videoLock just long enough to copy the value, so the audio worker never waits or decodes
// with it held.
std::int32_t VideoPosition(PlayPort& port) {
    CLockerGuard guard(port.file->videoLock);
    return port.positionInFile;
}

bool IsHeard(PlayPort& port) { return AudiblePort().load() == &port; }

}  // namespace

// Each pass serves a pending seek, then either trails the video silently or plays one frame and
// sleeps until the next is due. A source that fails to open ends the worker before any sound is
// set up.
void AudioWorkerBody(PlayPort& port) {
    FilePlayback& file = *port.file;
    std::unique_ptr<AudioSource> source;
    if (port.fileKind == kFilePacketDump) source = std::make_unique<PacketAudioSource>();
    else source = std::make_unique<IfvAudioSource>();
    if (!source->Open(port)) return;
    SetSoundFormat(port, source->bits, source->rate);
    constexpr std::size_t kBuffer = 1024;
    // One limit serves both the encoded frame and the decoded samples.
    const std::size_t capacity = port.fileKind == kFilePacketDump ? 2046 : kBuffer;
    std::unique_ptr<std::uint8_t[]> frame(new (std::nothrow) std::uint8_t[capacity]);
    std::unique_ptr<std::uint8_t[]> pcm(new (std::nothrow) std::uint8_t[capacity]);
    if (!frame || !pcm) return;

    std::uint32_t lastCheck = win::GetTickCount();
    while (file.audioRunning.load()) {
        std::int32_t request;
        {
            CLockerGuard guard(file.audioLock);
            // Read and cleared under one lock, so each request is served once. Since 0 means no
            // request, going to the start needs a value of its own, 1.
            request = port.audioSeek;
            port.audioSeek = 0;
        }
        if (request != 0 && !source->Seek(request)) break;
        if (!IsHeard(port)) {
            // While another port is heard, or none, the source is moved along with the video every
            // 10 ms, so sound can begin near the picture. No frame is decoded, so the decode
            // callback is not called either.
            if (!source->Follow(VideoPosition(port))) break;
            SleepWhileRunning(10, file.audioRunning);
            continue;
        }
        AudioFrame f;
        if (!source->Next(frame.get(), capacity, f) || f.stamp > source->length) break;
        // Taken before decoding, so the time spent decoding and in the client's callback is
        // deducted from the wait.
        const std::uint32_t t0 = win::GetTickCount();
        std::size_t pcmLength = 0;
        const bool decoded = port.voice.Decode(source->decodeType, frame.get(), f.length, pcm.get(), capacity, pcmLength);
        if (decoded && pcmLength != 0) {
            if (KvDecodeCallback cb = port.decodeCallback.load()) {
                const int type = source->frameInfoType != 0 ? source->frameInfoType : (source->bits == 8 ? 1 : 2);
                const std::uint32_t numerator =
                    source->rateNumerator != 0 ? source->rateNumerator : static_cast<std::uint32_t>(source->bits) * 1000;
                // The last value is frames per second: 16 bits give 16000, and 640 bytes of
                // samples make that 25. The enclosing pcmLength test rules out a division by zero.
                KvFrameInfo info{0, 0, static_cast<std::int32_t>(f.stamp), type,
                                 static_cast<std::int32_t>(numerator / pcmLength)};
                // The samples sit in a buffer that the next frame overwrites, so a client that
                // wants to keep them must copy them during the call.
                cb(reinterpret_cast<KvPort>(&port), reinterpret_cast<const char*>(pcm.get()),
                   static_cast<std::int32_t>(pcmLength), &info, port.decodeUser.load());
            }
        }
        const double factor = SleepFactor(port);
        std::uint32_t wait;
        if (std::fabs(factor - 1.0) < 0.0001) {
            // Asked again because the client may have switched the sound off while the frame was
            // being decoded.
            if (decoded && pcmLength != 0 && IsHeard(port)) {
                CLockerGuard guard(port.soundLock);
                port.sound.PushPcm(pcm.get(), pcmLength);
            }
            const std::uint32_t now = win::GetTickCount();
            const std::int32_t position = VideoPosition(port);
            // Drift is tolerated up to 2000 ms, and corrected no sooner than 3000 ms after the
            // last correction. With video at 12000 and audio at 9000 the audio jumps forward; with
            // audio at 15000 it waits. The unsigned tick difference stays right when the counter
            // wraps.
            if (now - lastCheck > 3000 && std::abs(position - static_cast<std::int32_t>(f.stamp)) > 2000) {
                if (position - static_cast<std::int32_t>(f.stamp) < 1) {
                    // Audio ahead: wait for the video to catch up.
                    while (file.audioRunning.load() && VideoPosition(port) < static_cast<std::int32_t>(f.stamp))
                        SleepWhileRunning(20, file.audioRunning);
                } else if (!source->Follow(position)) {
                    break;
                }
                lastCheck = now;
            }
            const std::uint32_t elapsed = win::GetTickCount() - t0;
            // An interval of 40 with 15 ms already spent leaves 25. The comparison comes first
            // because the unsigned subtraction would wrap when the work took longer than the
            // interval.
            wait = f.interval > elapsed ? f.interval - elapsed : 0;
            if (wait > 1000) wait = source->fallback;
        } else {
            // Away from normal speed nothing is heard; the audio keeps its pace.
            SleepWhileRunning(static_cast<std::uint32_t>(f.interval * factor), file.audioRunning);
            const std::uint32_t elapsed = win::GetTickCount() - t0;
            wait = f.interval > elapsed && f.interval - elapsed <= 1000 ? f.interval - elapsed : source->fallback;
        }
        SleepWhileRunning(static_cast<std::uint32_t>(wait * factor), file.audioRunning);
        // Pause is honoured between frames, so the frame in hand is finished first.
        HoldWhilePaused(port, 10, false);
    }
}

}  // namespace kvplay
