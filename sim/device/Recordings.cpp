/*
 * Decides what a simulated recorder holds and makes its bytes. One hash per device, channel and
 * half-hour slot settles whether a recording exists and its type; FindRecordings walks the slots
 * of a time range and ParseRecordingName checks a name against the same hash, so both agree.
 * MakeRecordingBytes draws and encodes the asked part through a temporary file, or makes one JPEG.
 * RecordingCache moves that slow step to its maker threads: Get queues a job and answers null, and
 * the caller asks again until Make has stored the result. One mutex guards the cache's state.
 */
#include "Recordings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "DeviceSimInternal.h"
#include "LiveHub.h"
#include "LivePicture.h"
#include "media/H264Encoder.h"
#include "media/JpegWriter.h"
#include "media/VoiceCodec.h"
#include "media/ifv/custommp4.h"

namespace sim::device {
namespace {

std::uint32_t SlotHash(const std::string& id, int channel, std::uint64_t slot) {
    return Hash(id + "/" + std::to_string(channel) + "/" + std::to_string(slot));
}

// Slot kinds: 0 none (a gap), else the recording's type.
int SlotType(const std::string& id, int channel, std::uint64_t slot) {
    // 35 is 5 times 7, so one remainder serves both tests independently. The gap test comes first
    // and wins: 10 is a gap although 10 % 7 is 3, 17 is an alarm recording, 18 a continuous one.
    const std::uint32_t h = SlotHash(id, channel, slot) % 35;
    if (h % 5 == 0) return 0;
    return h % 7 == 3 ? kTypeAlarm : kTypeContinuous;
}

// ParseRecordingName compares against this text, so a change of format here needs the same change
// in its sscanf patterns. `end` is not used for a picture.
std::string RecordingName(int channel, std::uint32_t start, std::uint32_t end, bool picture) {
    char name[96];
    // A picture's name carries its channel too: the channels' pictures of
    // one moment lie in folders of their own but share their time.
    if (picture) std::snprintf(name, sizeof name, "/pic/ch%02d/ch%02d_%u.jpg", channel, channel, start);
    else std::snprintf(name, sizeof name, "ch%02d_%u_%u.ifv", channel, start, end);
    return name;
}

constexpr std::int32_t kBytesPerSecond = 16000;
constexpr std::int32_t kPictureBytes = 24000;

}  // namespace

std::vector<RecordingFile> FindRecordings(const std::string& deviceId, int channels, int mask, int type,
                                          std::uint32_t start, std::uint32_t end, std::size_t limit) {
    std::vector<RecordingFile> out;
    if (end < start) return out;
    const bool pictures = type == kTypePicture;
    const std::uint32_t step = pictures ? kPictureStep : kRecordingSlot;
    // The mask has 32 bits, one per channel, which bounds the loop whatever `channels` says.
    for (int ch = 1; ch <= channels && ch <= 32; ++ch) {
        if (mask != 255 && mask != -1 && !(mask & (1 << (ch - 1)))) continue;
        // Rounding down finds the recording already running at `start`: 2000 begins at slot 1800,
        // which lasts until 3600. `t` has 64 bits so that adding a step near the top of the 32-bit
        // range cannot wrap and keep the loop going. The limit counts over all channels, so the
        // lower ones fill it first.
        for (std::uint64_t t = start - start % step; t <= end && out.size() < limit; t += step) {
            const std::uint64_t slot = t / step;
            // Three picture steps make one recording slot, so a picture exists just where a
            // recording does. The picture at 4200 has slot 7, and 7 / 3 gives recording slot 2,
            // from 3600 to 5400.
            const int kind = SlotType(deviceId, ch, pictures ? slot / 3 : slot);
            if (kind == 0) continue;
            RecordingFile f;
            f.channel = ch;
            f.start = static_cast<std::uint32_t>(t);
            f.end = static_cast<std::uint32_t>(pictures ? t : t + step);
            // Drops the picture that rounding down put before the range: for start 1000 the loop
            // begins at 600, and that picture is over already. A picture exactly at `start` stays.
            if (f.end < start) continue;
            f.type = pictures ? kTypePicture : kind;
            if (!pictures && type != 16 && type != 255 && type != f.type) continue;
            f.name = RecordingName(ch, f.start, f.end, pictures);
            f.size = pictures ? kPictureBytes : static_cast<std::int32_t>(step) * kBytesPerSecond;
            out.push_back(std::move(f));
        }
    }
    return out;
}

bool ParseRecordingName(const std::string& deviceId, int channels, const std::string& name, RecordingFile& out) {
    int ch = 0, ch2 = 0, used = 0;
    unsigned s = 0, e = 0;
    const bool picture = name.rfind("/pic/", 0) == 0;
    if (picture) {
        // %n does not count in sscanf's result, and it is not reached when the ending differs.
        // `used` then stays 0 and fails the length test below, which also refuses trailing text.
        if (std::sscanf(name.c_str(), "/pic/ch%2d/ch%2d_%u.jpg%n", &ch, &ch2, &s, &used) != 3 || ch2 != ch)
            return false;
        e = s;
    } else if (std::sscanf(name.c_str(), "ch%2d_%u_%u.ifv%n", &ch, &s, &e, &used) != 3) {
        return false;
    }
    if (used != static_cast<int>(name.size()) || ch < 1 || ch > channels) return false;
    const std::uint32_t step = picture ? kPictureStep : kRecordingSlot;
    if (s % step != 0 || e != (picture ? s : s + step)) return false;
    const int kind = SlotType(deviceId, ch, picture ? s / step / 3 : s / step);
    // sscanf also reads other spellings, such as ch1 for ch01. Building the name again from the
    // numbers and comparing leaves one valid name per file.
    if (kind == 0 || name != RecordingName(ch, s, e, picture)) return false;
    out.channel = ch;
    out.start = s;
    out.end = e;
    out.type = picture ? kTypePicture : kind;
    out.name = name;
    out.size = picture ? kPictureBytes : static_cast<std::int32_t>(step) * kBytesPerSecond;
    return true;
}

// For a picture `from`, `to` and `fps` are ignored. For a recording `from` must not lie before
// file.start, because the offsets into the recording are unsigned differences.
std::string MakeRecordingBytes(const std::string& deviceId, const std::string& deviceName,
                               const RecordingFile& file, std::uint32_t from, std::uint32_t to, int fps,
                               int width, int height) {
    LivePicture picture(deviceId, deviceName, file.channel - 1, width, height);
    std::vector<std::uint8_t> i420;
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    if (file.type == kTypePicture) {
        if (!picture.Draw(0, file.start, i420)) return {};
        // The I420 buffer holds the luma plane, then the two chroma planes of a quarter of its
        // size each.
        media::Yuv420 yuv{i420.data(), i420.data() + luma, i420.data() + luma + luma / 4, width, height, 0, 0};
        std::string jpeg;
        return media::EncodeJpeg420(80, yuv, jpeg) ? jpeg : std::string();
    }
    if (to <= from || fps < 1) return {};
    char path[] = "/tmp/norvane-sim-recXXXXXX";
    // mkstemp creates the file to reserve a unique name; the writer opens it again by path.
    // Failures after this point go through `ok` instead of returning, so that the unlink at the
    // end is reached.
    const int fd = ::mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    std::string bytes;
    custommp4_t* w = custommp4_open(path, CUSTOMMP4_CREATE, 0);
    media::H264Encoder encoder(width, height, fps, fps * 2);
    // The channel's sound as the live stream carries it, from the
    // recording's own start: any part of it holds the same sound.
    alignas(8) std::uint8_t voice[media::kVoiceStateBytes];
    media::VoiceReset(voice, kDeviceVoiceCodec);
    VoiceSignal signal(Hash(deviceId) + static_cast<std::uint32_t>(file.channel - 1) * 97,
                       std::uint64_t{from - file.start} * 8000);
    std::vector<std::int16_t> pcm(kVoiceFrameSamples);
    std::vector<std::uint8_t> voiceFrame(media::VoiceFrameBytes(kDeviceVoiceCodec, kVoiceFrameSamples));
    std::uint64_t soundMs = 0;
    // The voice frames up to `ms` (their stamps from the part's start).
    auto soundUpTo = [&](std::uint64_t ms) {
        // soundMs lives outside the lambda, so each call goes on where the last one stopped. An
        // encoder error, an unexpected length or a failed write ends the loop and gives false.
        bool written = true;
        for (; written && soundMs <= ms; soundMs += kVoiceFrameMs) {
            signal.Next(pcm.data(), kVoiceFrameSamples);
            int length = 0;
            written = media::VoiceEncode(voice, pcm.data(), kVoiceFrameSamples, voiceFrame.data(), &length) == 0 &&
                      length == static_cast<int>(voiceFrame.size()) &&
                      custommp4_write_audio_frame(w, voiceFrame.data(), static_cast<std::uint32_t>(length),
                                                  static_cast<std::uint32_t>(soundMs)) != 0;
        }
        return written;
    };
    // The test of `w` stands first, so a writer that did not open is never passed to the calls
    // after it.
    bool ok = w && encoder.Ok() && custommp4_set_start_time(w, from) &&
              custommp4_set_video(w, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                                  static_cast<float>(fps)) &&
              custommp4_set_audio(w, custommp4_fourcc("G726"), 16, 8000, static_cast<std::uint32_t>(voiceFrame.size()),
                                  kVoiceFrameMs);
    const std::uint64_t frames = static_cast<std::uint64_t>(to - from) * fps;
    for (std::uint64_t i = 0; ok && i < frames; ++i) {
        // Computed from the index each time, so rounding does not add up: at 30 fps the stamps run
        // 0, 33, 66, 100.
        const std::uint64_t ms = i * 1000 / fps;
        // Sound goes in before the picture of the same moment, which keeps the two interleaved by
        // time.
        ok = soundUpTo(ms);
        const auto utc = static_cast<std::uint32_t>(from + ms / 1000);
        media::EncodedUnit unit;
        // The motion is timed from the recording's start, not the part's, so a part shows the same
        // pictures as the whole does at that time.
        ok = picture.Draw((from - file.start) * 1000ull + ms, utc, i420) &&
             encoder.Encode(i420.data(), i420.data() + luma, i420.data() + luma + luma / 4, unit);
        // An encoder call that succeeds without output is no error; that picture just writes
        // nothing.
        if (ok && !unit.data.empty())
            ok = custommp4_write_video_frame(w, unit.data.data(), static_cast<std::uint32_t>(unit.data.size()),
                                             static_cast<std::uint32_t>(ms), unit.key ? 3 : 1) != 0;
    }
    // Adds the sound after the last picture, which at 25 fps lies 40 ms before the end. The last
    // voice frame added here still fits inside the part.
    if (ok) ok = soundUpTo(std::uint64_t{to - from} * 1000 - kVoiceFrameMs);
    if (w) custommp4_close(w);
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(path);
    return ok ? bytes : std::string();
}

RecordingCache::~RecordingCache() {
    {
        // The flag is set under the lock so that a maker cannot miss it between its test and its
        // wait. The joins come after the lock is released, because a maker needs it to store its
        // result. Jobs still waiting are dropped.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

std::shared_ptr<const std::string> RecordingCache::Get(const Key& key, const std::string& deviceName,
                                                       const RecordingFile& file, int fps, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ready_.find(key);
    if (it != ready_.end()) return it->second;
    // operator[] adds a false entry for a new key, so the first request passes and repeated ones,
    // while the job waits or runs, answer null without queuing it twice.
    if (making_[key] || stopping_) return nullptr;
    making_[key] = true;
    waiting_.push_back(Job{key, deviceName, file, fps, width, height});
    // Threads start on demand, one per new job until there are kMakers.
    if (threads_.size() < kMakers) threads_.emplace_back([this] { Make(); });
    cv_.notify_one();
    return nullptr;
}

// A maker thread: makes the waiting streams one by one until the cache goes.
void RecordingCache::Make() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        const Job job = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        // Making a stream is slow, so it runs unlocked and Get can answer meanwhile.
        lock.unlock();
        auto bytes = std::make_shared<const std::string>(MakeRecordingBytes(
            job.key.device, job.deviceName, job.file, job.key.from, job.key.to, job.fps, job.width, job.height));
        lock.lock();
        // Cleared under the same lock hold that fills ready_, so no Get finds the key in neither
        // map and queues it again. A failed stream is stored as well, and so is not retried until
        // it is evicted.
        making_.erase(job.key);
        // A few streams are kept, so that a resumed download gets the same bytes.
        if (order_.size() >= 8) {
            // Evicts by the order of making, not of use. A caller that already holds the stream
            // keeps it through its shared_ptr.
            ready_.erase(order_.front());
            order_.erase(order_.begin());
        }
        ready_[job.key] = std::move(bytes);
        order_.push_back(job.key);
    }
}

}  // namespace sim::device
