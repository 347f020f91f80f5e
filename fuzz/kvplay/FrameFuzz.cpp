// Frame input from outside: the frame header and payload lengths, SEI
// payloads, SPS fields and voice headers, through the same calls a host makes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kvplay/Decoding.h"
#include "kvplay/KvPlay.h"
#include "media/SoundOut.h"

namespace {

void OnSei(KvPort, const KvSeiRecord* rec, uint32_t, KvUserValue) {
    volatile std::uint8_t sink = rec->data[rec->length > 0 ? rec->length - 1 : 0];
    (void)sink;
}

// Sound goes nowhere: the target looks at parsing, not at the sound device.
class NullSink final : public media::SoundSink {
public:
    bool Open(int, int) override { return true; }
    void Push(const std::uint8_t*, std::size_t) override {}
    void Close() override {}
};

struct Ports {
    KvPort direct = nullptr, buffered = nullptr;
    Ports() {
        media::SetSoundSinkFactory([] { return std::make_unique<NullSink>(); });
        KvPlay_GetPort(&direct);
        KvPlay_OpenStream(direct, 0);
        KvPlay_Play(direct, 0);
        KvPlay_RigisterSEICallBack(direct, OnSei, 0);
        KvPlay_GetPort(&buffered);
        KvPlay_SetPlayMode(buffered, 1);
        KvPlay_OpenStream(buffered, 66560);
        KvPlay_Play(buffered, 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Ports ports;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    ++data, --size;
    std::vector<std::uint8_t> copy(data, data + size);  // exact size: overreads show
    switch (mode % 4) {
    case 0: {
        std::vector<KvSeiRecord> records;
        std::size_t position = 0, consumed = 0;
        kvplay::ExtractSeiRecords(copy.data(), copy.size(), position, consumed, records);
        int w, h;
        kvplay::ParseSps(copy.data(), copy.size(), w, h);
        break;
    }
    case 1: {
        kvplay::VoiceCodecContext voice;
        std::uint8_t pcm[1024];
        std::size_t n = 0;
        voice.Decode(0, copy.data(), copy.size(), pcm, sizeof pcm, n);
        std::vector<std::uint8_t> out(copy.size() * 4 + 4096);
        int32_t len = 0;
        DecAudioFrame(copy.data(), static_cast<int32_t>(copy.size()), out.data(), &len);
        break;
    }
    case 2:
        // A whole frame as the host passes it: header and payload.
        KvPlay_InputVideoData(ports.direct, copy.data(), static_cast<int32_t>(copy.size()));
        KvPlay_InputAudioData(ports.direct, copy.data(), static_cast<int32_t>(copy.size()));
        break;
    default:
        if (KvPlay_InputVideoData(ports.buffered, copy.data(), static_cast<int32_t>(copy.size())) == 0 &&
            KvPlay_GetLastError(ports.buffered) == KV_ERR_BUFFER_FULL)
            KvPlay_ResetSourceBuffer(ports.buffered);
        break;
    }
    return 0;
}
