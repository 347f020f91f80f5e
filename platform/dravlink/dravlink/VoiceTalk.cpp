/*
 * Runs the two directions of a talk independently. Microphone blocks go through Send straight to
 * the session, while OnMedia only queues incoming frames for Play, which decodes them on the
 * worker thread. Start fixes codec_ before either direction runs, so both read it without the
 * lock; mutex_ guards the queue, the stop flag and the counts. Stop leaves stop_ set, so an object
 * serves one talk.
 */
#include "dravlink/VoiceTalk.h"

#include <vector>

#include "dravlink/Protocol.h"
#include "dravlink/Session.h"
#include "media/SoundIn.h"
#include "media/SoundOut.h"
#include "media/VoiceCodec.h"

namespace dravlink {
namespace {

constexpr int kRate = 8000;
constexpr int kFrameSamples = 320;  // 40 ms
constexpr std::size_t kMaxQueued = 50;  // 2 s of the device's voice

}  // namespace

VoiceTalk::~VoiceTalk() { Stop(); }

int VoiceTalk::Start(const std::shared_ptr<Session>& session, const std::string& device) {
    if (!session) return -1;
    device_ = device;
    session_ = session;
    // shared_from_this needs the object to be owned by a shared_ptr already. Frames that arrive
    // before the worker starts wait in the queue.
    const int r = session->StartTalk(device, shared_from_this(), codec_);
    if (r != 0) return r;
    if (media::VoiceReset(encoder_, codec_) != 0) {
        // The platform has already granted the talk, so it is given back before failing.
        session->StopTalk(device, this);
        return -1;
    }
    player_ = std::thread([this] { Play(); });
    microphone_ = media::CreateSoundSource();
    if (!microphone_->Open(kRate, kFrameSamples, [this](const std::int16_t* s, std::size_t n) { Send(s, n); }))
        microphone_.reset();
    return 0;
}

void VoiceTalk::Stop() {
    if (microphone_) microphone_->Close();
    microphone_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    // Joined without holding mutex_, which Play must retake to see stop_. A repeated Stop finds no
    // thread and no session and does nothing more.
    if (player_.joinable()) player_.join();
    if (auto s = session_.lock()) s->StopTalk(device_, this);
    session_.reset();
}

VoiceTalk::Counts VoiceTalk::Stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void VoiceTalk::OnMedia(const MediaFrame& f) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || f.bytes->size() > media::kMaxVoiceFrameBytes) return;
        // When playback falls behind, the oldest frame is dropped, which bounds the delay.
        if (queue_.size() >= kMaxQueued) queue_.pop_front();
        queue_.push_back(f);
    }
    cv_.notify_one();
}

void VoiceTalk::OnEnded(int) {
    if (ended_) ended_();
}

void VoiceTalk::Send(const std::int16_t* samples, std::size_t count) {
    auto session = session_.lock();
    if (!session) return;
    std::vector<std::uint8_t> frame(media::VoiceFrameBytes(codec_, static_cast<int>(count)));
    int length = 0;
    if (frame.empty() ||
        media::VoiceEncode(encoder_, samples, static_cast<int>(count), frame.data(), &length) != 0)
        return;
    proto::Frame f;
    f.kind = proto::Kind::Media;
    f.code = proto::kMediaTalk;
    f.fields = {proto::Field::Of(device_), proto::Field::Of(0), proto::Field::Of(static_cast<std::int32_t>(stamp_)),
                proto::Field::Of(codec_), proto::Field::Of(std::string(frame.begin(), frame.begin() + length))};
    // 320 samples advance the stamp by 320 * 1000 / 8000 = 40 ms. It advances even when sending
    // fails, so a lost frame leaves a gap in time.
    stamp_ += static_cast<std::uint32_t>(count * 1000 / kRate);
    if (!session->SendMedia(f)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.sent;
}

void VoiceTalk::Play() {
    std::unique_ptr<media::SoundSink> out = media::CreateSoundSink();
    // Without a speaker the talk goes on; the device still hears the operator.
    if (!out->Open(16, kRate)) out.reset();
    alignas(8) std::uint8_t decoder[media::kVoiceStateBytes];
    media::VoiceReset(decoder, codec_);
    std::vector<std::int16_t> pcm(2048);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        MediaFrame f = std::move(queue_.front());
        queue_.pop_front();
        // Decoding and playing run unlocked, so OnMedia can keep queueing meanwhile.
        lock.unlock();
        int samples = 0;
        // A frame in another codec is skipped before it reaches the decoder's state.
        const bool ok = f.extra == codec_ &&
                        media::VoiceDecode(decoder, reinterpret_cast<const std::uint8_t*>(f.bytes->data()),
                                           f.bytes->size(), pcm.data(), pcm.size(), &samples) == 0;
        if (ok && out) out->Push(reinterpret_cast<const std::uint8_t*>(pcm.data()), static_cast<std::size_t>(samples) * 2);
        lock.lock();
        // Counts decoded frames, even without a speaker.
        if (ok) ++counts_.received;
    }
    lock.unlock();
    if (out) out->Close();
}

}  // namespace dravlink
