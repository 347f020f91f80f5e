// The control's side of the wire: bytes from the platform go through the frame
// parser, every event frame through the event decoding, and every voice
// frame (a channel's sound, a talk, a recording that plays) through the
// voice decoder of the codec it names, as the panes and the talk decode them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dravlink/EventDecode.h"
#include "dravlink/Protocol.h"
#include "media/VoiceCodec.h"

namespace {

void DecodeVoice(const dravlink::proto::Frame& frame) {
    using namespace dravlink::proto;
    if (frame.kind != Kind::Media || frame.fields.size() < 5 ||
        (frame.code != kMediaAudio && frame.code != kMediaTalk && frame.code != kMediaPlaySound))
        return;
    alignas(8) std::uint8_t state[media::kVoiceStateBytes];
    if (media::VoiceReset(state, frame.Int(3)) != 0) return;
    const std::string& bytes = frame.Text(4);
    std::vector<std::int16_t> pcm(2048);
    int samples = 0;
    media::VoiceDecode(state, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pcm.data(),
                       pcm.size(), &samples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dravlink::proto::FrameParser parser;
    // Split the input in two feeds so partial frames are exercised too.
    const std::size_t half = size / 2;
    parser.Feed(data, half);
    for (int round = 0; round < 2; ++round) {
        while (auto frame = parser.Next()) {
            dravlink::Args args;
            dravlink::DecodeEvent(*frame, args);
            DecodeVoice(*frame);
        }
        if (round == 0) parser.Feed(data + half, size - half);
    }
    return 0;
}
