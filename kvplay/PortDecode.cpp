// The decode entries of live input: one video access unit or one voice frame
// of a port, run on the host's thread (mode 0, audio in mode 1) or on the
// scheduler thread (mode 1).
#include <cstring>
#include <vector>

#include "kvplay/PlayPort.h"

namespace kvplay {

// Decodes one compressed unit and passes the result on: first to the host's decode callback, then
// to the renderer or the sound output. Video must first pass a sequence check, which refuses
// dependent frames after a gap until a key frame comes. Audio sets up the output again whenever
// its format changes. The port carries the state from call to call, and the decoders return 1 on
// success and 0 when nothing could be decoded. User data records are read from the still
// compressed payload, apart from the decoding.
int DirectVideoDecode(PlayPort& port, const KvStreamFrameHeader& h, const std::uint8_t* payload) {
    if (!payload || h.payloadLength == 0) return 0;
    const bool key = h.keyFrame != 0;
    if (port.waitingForKeyFrame) {
        if (!key) {
            port.Fail(KV_ERR_VIDEO_DECODE);
            return 0;
        }
        port.waitingForKeyFrame = false;
    }
    // Zero means there is no predecessor to compare with. After frame 7, frame 9 is refused unless
    // it is a key frame; a key frame needs no earlier picture and passes despite the gap.
    if (port.lastVideoSequence != 0 && h.sequence != port.lastVideoSequence + 1 && !key) {
        // A gap: wait for the next key frame rather than show broken pictures.
        port.lastVideoSequence = 0;
        port.waitingForKeyFrame = true;
        port.Fail(KV_ERR_VIDEO_DECODE);
        return 0;
    }
    // Stored before decoding, so a frame that fails to decode does not make the next one look like
    // a gap.
    port.lastVideoSequence = h.sequence;
    if (port.firstTimeStamp == kNoTimeStamp) port.firstTimeStamp = h.timeStamp;
    port.playedTime = h.timeStamp - port.firstTimeStamp;

    std::size_t length = 0;
    int width = 0, height = 0;
    {
        CLockerGuard guard(port.pictureLock);
        if (!port.decoder.DecodeAccessUnit(payload, h.payloadLength, static_cast<std::uint8_t>(h.keyFrame),
                                           port.picture.get(), kPictureBytes, length)) {
            port.Fail(KV_ERR_VIDEO_DECODE);
            return 0;
        }
        width = port.decoder.Width();
        height = port.decoder.Height();
        port.pictureWidth = width;
        port.pictureHeight = height;
        std::uint8_t* y = port.picture.get();
        // The planes lie back to back without padding: at 352 by 288, V starts at byte 101376 and
        // U at 126720.
        std::uint8_t* v = y + width * height;
        std::uint8_t* u = v + (width / 2) * (height / 2);
        AdjustPicture(y, v, u, width, height, port.brightness, port.contrast, port.saturation, port.hue);
    }
    // Called after the picture lock is released, with the adjusted picture. The pointer is loaded
    // once, so clearing the callback meanwhile cannot turn this call into a null call.
    if (KvDecodeCallback cb = port.decodeCallback.load()) {
        KvFrameInfo info{width, height, static_cast<std::int32_t>(h.timeStamp), 11, h.frameRate};
        cb(reinterpret_cast<KvPort>(&port), reinterpret_cast<const char*>(port.picture.get()),
           static_cast<std::int32_t>(length), &info, port.decodeUser.load());
    }
    const std::uint8_t* y = port.picture.get();
    const std::uint8_t* v = y + width * height;
    const std::uint8_t* u = v + (width / 2) * (height / 2);
    port.renderer.HandOver(y, v, u, width, height);
    port.Fail(KV_ERR_OK);
    return 1;
}

int DirectAudioDecode(PlayPort& port, const KvStreamFrameHeader& h, const std::uint8_t* payload) {
    if (!payload) return 0;
    const std::uint8_t kind = static_cast<std::uint8_t>(h.audioKind);
    int type, bits, rate;
    // For these two kinds the key frame field carries the sound format instead: sample bits in the
    // low byte, rate in the upper 16 bits. 0x3E800010 means 16 bits at 16000 Hz.
    if (kind == 22 || kind == 23) {
        type = kind == 22 ? 6 : 7;
        bits = static_cast<std::uint8_t>(h.keyFrame);
        rate = static_cast<std::uint16_t>(h.keyFrame >> 16);
    } else {
        type = VoiceFrameType(payload, h.payloadLength);
        bits = type == 2 ? 8 : 16;
        rate = 8000;
    }
    {
        CLockerGuard guard(port.soundLock);
        // The stored format starts at zero, so the first frame sets up the output too. The port's
        // volume is applied again each time.
        if (bits != port.soundBits || rate != port.soundRate) {
            port.sound.Create();
            port.sound.SetFormat(bits, rate);
            port.sound.Start();
            port.sound.SetVolume(PlayerVolume(port.volume));
            port.soundBits = static_cast<std::int16_t>(bits);
            port.soundRate = rate;
        }
    }
    std::uint8_t pcm[1024];
    std::size_t pcmLength = 0;
    bool decoded;
    {
        // In mode 1 the host's audio input and queued audio on the scheduler
        // thread share the port's voice state.
        CLockerGuard guard(port.soundLock);
        decoded = port.voice.Decode(type, payload, h.payloadLength, pcm, sizeof pcm, pcmLength);
    }
    if (!decoded) {
        port.Fail(KV_ERR_AUDIO_DECODE);
        return 0;
    }
    // Success without samples ends here, before the callback's frame rate divides by the length.
    if (pcmLength == 0) return 1;
    if (KvDecodeCallback cb = port.decodeCallback.load()) {
        KvFrameInfo info{0, 0, static_cast<std::int32_t>(h.timeStamp), bits == 8 ? 1 : 2,
                         static_cast<std::int32_t>(bits * 1000 / pcmLength)};
        cb(reinterpret_cast<KvPort>(&port), reinterpret_cast<const char*>(pcm),
           static_cast<std::int32_t>(pcmLength), &info, port.decodeUser.load());
    }
    // Other ports still decode and reach their callback; only the playback is left out.
    if (AudiblePort().load() == &port) {
        CLockerGuard guard(port.soundLock);
        port.sound.PushPcm(pcm, pcmLength);
    }
    port.Fail(KV_ERR_OK);
    return 1;
}

// The records live in a local vector, so the pointer given to the callback is valid only during
// that call.
void RunSeiStep(PlayPort& port, const KvStreamFrameHeader& h, const std::uint8_t* payload) {
    KvSeiCallback cb = port.seiCallback.load();
    if (!cb || !payload) return;
    std::vector<KvSeiRecord> records;
    std::size_t position = 0, consumed = 0;
    int size = ExtractSeiRecords(payload, h.payloadLength, position, consumed, records);
    if (size <= 0 || consumed < 4) return;
    for (const KvSeiRecord& rec : records)
        cb(reinterpret_cast<KvPort>(&port), &rec, h.timeStamp, port.seiUser.load());
}

}  // namespace kvplay
