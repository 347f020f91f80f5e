// The exported interface: port lifecycle, live input, controls, display and
// sound settings. Each export validates its port through PortRef.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kvplay/FilePlayback.h"
#include "kvplay/PlayPort.h"
#include "media/files/MediaInfo.h"
#include "win/DebugOutput.h"

using namespace kvplay;

namespace {

constexpr std::uint32_t kSdkVersion = 0x11250015;

// The renderer is given the port as owner, so this cast recovers it. The callback is loaded once
// into a local, so a client clearing it between the test and the call cannot lead to a null call.
void DrawWrapper(void* owner, struct _cairo* cr) {
    auto* port = static_cast<PlayPort*>(owner);
    if (KvDrawCallback cb = port->drawCallback.load())
        cb(reinterpret_cast<KvPort>(port), cr, port->drawUser.load());
}

// Copies the header out with memcpy, because the caller's bytes need not be aligned for the
// struct. The length must match exactly, not just suffice: a payloadLength of 100 passes only with
// a length of 140. The sum is done in 64 bits so that a huge payloadLength cannot wrap round to a
// matching value.
bool ValidFrame(const std::uint8_t* frame, std::int32_t length, KvStreamFrameHeader& h) {
    if (!frame || length < static_cast<std::int32_t>(sizeof h)) return false;
    std::memcpy(&h, frame, sizeof h);
    return std::int64_t(h.payloadLength) + 40 == length;
}

// Copies one frame into the port's source buffer as two blocks, a header and a payload, and queues
// the header's address. The caller's memory is free for reuse once this returns. The lock is held
// from the queue test to the push, so KvPlay_Close cannot destroy the queue in between.
int QueueFrame(PlayPort& port, const KvStreamFrameHeader& in, const std::uint8_t* payload) {
    CLockerGuard guard(port.queueLock);
    if (!port.queue) {
        port.Fail(KV_ERR_NOT_OPENED);
        return 0;
    }
    auto* copy = reinterpret_cast<KvStreamFrameHeader*>(port.source.Allocate(sizeof(KvStreamFrameHeader)));
    if (!copy) {
        port.Fail(KV_ERR_BUFFER_FULL);
        return 0;
    }
    // Zeroing first keeps payload at 0 until a block is attached, and DrainQueue reads 0 as "no
    // payload".
    std::memset(copy, 0, sizeof *copy);
    copy->payloadType = in.payloadType;
    copy->payloadLength = in.payloadLength;
    copy->frameRate = in.frameRate;
    copy->sequence = in.sequence;
    copy->timeStamp = in.timeStamp;
    copy->keyFrame = in.keyFrame;
    copy->audioKind = in.audioKind;
    copy->reserved4 = in.reserved4;
    copy->reserved5 = in.reserved5;
    std::uint8_t* data = port.source.Allocate(in.payloadLength);
    if (!data) {
        // The header block is already allocated but not yet queued, so nothing else would ever
        // return it.
        port.source.GiveBack(copy);
        port.Fail(KV_ERR_BUFFER_FULL);
        return 0;
    }
    std::memcpy(data, payload, in.payloadLength);
    // The payload is stored as an offset into the source, not as a pointer; DrainQueue turns it
    // back with AtOffset.
    copy->payload = port.source.OffsetOf(data);
    port.queue->push_back(reinterpret_cast<std::uint8_t*>(copy));
    port.Fail(KV_ERR_OK);
    return 1;
}

// Both file-opening exports run this after KvPlay_Close, so the getters cannot report figures of
// the previous file.
void ClearFileValues(PlayPort& p) {
    p.fileStartTime = p.fileLength = p.totalVideoFrames = p.positionInFile = p.playedFrames = 0;
    p.sleepFactor = 0;
    p.videoSeek = p.audioSeek = 0;
}

// Tests opened before playing, so a port that was never opened reports KV_ERR_NOT_OPENED rather
// than KV_ERR_NOT_PLAYING.
int CheckOpenedPlaying(PlayPort& p) {
    if (!p.opened) {
        p.Fail(KV_ERR_NOT_OPENED);
        return 0;
    }
    if (!p.playing) {
        p.Fail(KV_ERR_NOT_PLAYING);
        return 0;
    }
    return 1;
}

}  // namespace

namespace kvplay {

// Takes no lock itself: the caller must hold queueLock, as KvPlay_Close and
// KvPlay_ResetSourceBuffer do. The queue object stays in place, only emptied.
void DrainQueue(PlayPort& port) {
    if (!port.queue) return;
    for (std::uint8_t* frame : *port.queue) {
        auto* h = reinterpret_cast<KvStreamFrameHeader*>(frame);
        // The payload goes back before the header, because its offset is read from the header
        // block.
        if (h->payload != 0) port.source.GiveBack(port.source.AtOffset(h->payload));
        port.source.GiveBack(frame);
    }
    port.queue->clear();
}

void ApplySpeed(PlayPort& port, double value) {
    // NaN compares false with everything, so without the explicit test it would slip past both
    // limits. Speeds end up between 1/16 and 16; asking for 32 gives 16.
    if (std::isnan(value) || value < 1.0 / 16) value = 1.0 / 16;
    if (value > 16) value = 16;
    if (port.mode == KV_MODE_FILE) {
        FileSpeed(port, value);
        return;
    }
    if (port.mode == KV_MODE_BUFFERED) {
        CLockerGuard guard(port.queueLock);
        // A paused (2) or single-stepping (3) stream keeps its old speed, and the request is
        // dropped without an error.
        if (port.livePlayState == 1) port.liveSpeed = value;
    }
}

}  // namespace kvplay

extern "C" {

// The handle is the port's own address in another type, which is why the other exports can cast
// between the two. On failure the caller's handle is set to null.
int32_t KvPlay_GetPort(KvPort* out) {
    if (!out) return 0;
    PlayPort* port = nullptr;
    if (!NewPort(port)) {
        *out = nullptr;
        return 0;
    }
    *out = reinterpret_cast<KvPort>(port);
    return 1;
}

int32_t KvPlay_Close(KvPort handle);
int32_t KvPlay_Stop(KvPort handle);

int32_t KvPlay_FreePort(KvPort handle) {
    auto* port = reinterpret_cast<PlayPort*>(handle);
    {
        // This reference lives only in the inner block, so the call no longer holds the port when
        // it is unlinked and deleted below.
        PortRef ref(handle);
        if (!ref) return 0;
        KvPlay_Close(handle);
    }
    if (!UnlinkPort(port)) return 0;  // another thread freed it meanwhile
    {
        // The block releases soundLock before DeletePort, since the lock is a member of the port
        // being deleted.
        CLockerGuard guard(port->soundLock);
        port->sound.ReleaseGraph();
    }
    DeletePort(port);
    return 1;
}

int32_t KvPlay_GetLastError(KvPort handle) {
    PortRef ref(handle);
    // An invalid handle has no port to read an error from, so it yields the fixed value 1.
    return ref ? ref->lastError.load() : 1;
}

uint32_t KvPlay_GetSdkVersion(void) { return kSdkVersion; }

int32_t KvPlay_SetPlayMode(KvPort handle, int32_t mode) {
    PortRef ref(handle);
    if (!ref) return 0;
    // Must run before the mode changes: KvPlay_Close picks its cleanup by the current mode. With
    // the new mode already set, a buffered port would keep its queue and source buffer.
    KvPlay_Close(handle);
    ref->Fail(KV_ERR_OK);
    ref->mode = mode;
    return 1;
}

// Opens a port for frames supplied by the client. Buffered mode needs a queue and a source buffer;
// direct mode ignores size and is merely marked as opened. Any earlier stream is closed before
// size is checked, so a bad size still leaves the port closed.
int32_t KvPlay_OpenStream(KvPort handle, uint32_t size) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (p.mode == KV_MODE_FILE) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    KvPlay_Close(handle);
    if (p.mode == KV_MODE_BUFFERED) {
        if (size < kMinStreamBuffer || size > kMaxStreamBuffer) {
            p.Fail(KV_ERR_PARAMETER);
            return 0;
        }
        CLockerGuard guard(p.queueLock);
        auto queue = std::unique_ptr<std::deque<std::uint8_t*>>(new (std::nothrow) std::deque<std::uint8_t*>);
        // The queue is handed to the port only after the source buffer exists, so a non-null
        // p.queue implies a usable source. QueueFrame relies on this when it tests the queue
        // alone.
        if (!queue || !p.source.Create(size)) {
            p.Fail(KV_ERR_NO_MEMORY);
            return 0;
        }
        p.queue = std::move(queue);
    }
    p.opened = 1;
    p.Fail(KV_ERR_OK);
    return 1;
}

// The extension decides how the file is opened. The path is checked before KvPlay_Close, so a null
// path or one without an extension leaves the current file as it was.
int32_t KvPlay_OpenFile(KvPort handle, const char* path) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (p.mode != KV_MODE_FILE) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    // Looks at the last dot, so "a.b.avi" gives "avi". A path ending in a dot, such as "clip.", is
    // refused because nothing follows it.
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot || dot[1] == '\0') {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    std::string ext(dot + 1, strnlen(dot + 1, 19));
    // The cast to unsigned char is required: tolower is undefined for the negative values a plain
    // char may hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    KvPlay_Close(handle);
    // KvPlay_Close has stopped the workers by now, which matters because the audio worker opens
    // the file through filePath itself. The cap of 519 characters matches what KvPlay_GetPlayInfo
    // copies out.
    p.filePath.assign(path, strnlen(path, 519));
    p.byteOffset = 0;
    ClearFileValues(p);
    // The null last argument means no start second was given; KvPlay_OpenFileEx passes the address
    // of one instead.
    if (ext == "ifv" || ext == "avi" || ext == "rtp" || ext == "264") return OpenRecordFile(p, ext, nullptr);
    p.opened = 1;  // any other file: opened without reading; playing shows nothing
    p.Fail(KV_ERR_OK);
    return 1;
}

// Unlike KvPlay_OpenFile, this looks at no extension and treats the file as "ifv" whatever its
// name. The byte offset is kept in the port, from where the audio worker passes it to
// custommp4_open.
int32_t KvPlay_OpenFileEx(KvPort handle, const char* path, int32_t byteOffset, uint32_t startSecond) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!path) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    if (p.mode != KV_MODE_FILE) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    KvPlay_Close(handle);
    p.filePath.assign(path, strnlen(path, 519));
    p.byteOffset = byteOffset;
    ClearFileValues(p);
    return OpenRecordFile(p, "ifv", &startSecond);
}

// Undoes an open in any mode and also succeeds on a port that is not open, so the opening exports
// call it without checking first. Playback is stopped before the buffers it uses are taken away.
int32_t KvPlay_Close(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    KvPlay_Stop(handle);
    if (p.mode == KV_MODE_FILE) CloseRecordFile(p);
    if (p.mode == KV_MODE_BUFFERED) {
        CLockerGuard guard(p.queueLock);
        // Draining must precede Destroy, because the queued headers live inside the source buffer
        // and are read while draining.
        DrainQueue(p);
        p.queue.reset();
        p.source.Destroy();
    }
    p.opened = 0;
    p.Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_Play(KvPort handle, KvWindow window) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!p.opened) {
        p.Fail(KV_ERR_NOT_OPENED);
        return 0;
    }
    // Playing again in buffered or file mode does not restart anything: it asks for normal speed
    // and ignores the window argument.
    if (p.playing && (p.mode == KV_MODE_BUFFERED || p.mode == KV_MODE_FILE)) {
        ApplySpeed(p, 1.0);
        return 1;
    }
    // Mode 0 plays again from the start: a new window takes over the picture.
    p.renderer.SelectDevice(p.displayDevice);
    p.renderer.RegisterDrawCallback(DrawWrapper, &p);
    // A window of 0 skips the renderer setup and playback still starts. 352 x 288 is just the
    // starting size, also given to the decoder below.
    if (window != 0 && !p.renderer.Initialise(kFormatYv12, window, 352, 288)) {
        p.Fail(KV_ERR_RENDERER);
        return 0;
    }
    p.window = window;
    p.decoder.SetInitialSize(352, 288);
    if (p.mode == KV_MODE_BUFFERED) {
        // The live state is set under queueLock, the same lock under which pause, speed changes
        // and audio input use it.
        CLockerGuard guard(p.queueLock);
        p.liveSpeed = 1;
        p.livePlayState = 1;
    }
    p.firstTimeStamp = kNoTimeStamp;
    p.playedTime = 0;
    if (p.mode == KV_MODE_FILE) StartFileWorkers(p);
    p.playing = 1;
    p.Fail(KV_ERR_OK);
    return 1;
}

// Takes playback down and leaves the port open. The playing test makes repeated calls harmless,
// yet they still clear the decode callback.
int32_t KvPlay_Stop(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (p.playing) {
        // The file workers are stopped before the decoder and renderer they work with are
        // released.
        if (p.mode == KV_MODE_FILE) StopFileWorkers(p);
        // In mode 1 the scheduler may be inside a frame of this port.
        CLockerGuard guard(p.queueLock);
        p.decoder.Destroy();
        p.renderer.Release();
        p.playing = 0;
        // The window shows its own background again.
        DDrawRenderer::InvalidateWindow(p.window);
    }
    // Cleared even when nothing was playing. Opening, closing and changing the mode all pass
    // through here, so a client has to set its decode callback after opening. The draw and SEI
    // callbacks are kept.
    p.decodeCallback = nullptr;
    p.decodeUser = 0;
    p.Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_GetPlayInfo(KvPort handle, char* path, int32_t* offset) {
    PortRef ref(handle);
    if (!ref || ref->mode != KV_MODE_FILE) return 0;
    // Without a stored path the caller's buffer is left untouched, though the call returns 1.
    // Otherwise up to 519 characters and a terminator are written, so the buffer needs 520 bytes.
    if (path && !ref->filePath.empty()) {
        std::size_t n = std::min<std::size_t>(ref->filePath.size(), 519);
        std::memcpy(path, ref->filePath.data(), n);
        path[n] = '\0';
    }
    if (offset) *offset = ref->byteOffset;
    return 1;
}

// Direct mode decodes within the call and returns the decoder's result. Buffered mode only copies
// the frame into the queue, so a 1 there means accepted, not shown.
int32_t KvPlay_InputVideoData(KvPort handle, const uint8_t* frame, int32_t length) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    KvStreamFrameHeader h;
    if (!ValidFrame(frame, length, h)) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    const std::uint8_t* payload = frame + sizeof h;
    if (p.mode == KV_MODE_DIRECT) {
        // The SEI step is run only when a callback is set, and before the frame is decoded.
        if (p.seiCallback.load()) RunSeiStep(p, h, payload);
        return DirectVideoDecode(p, h, payload);
    }
    if (p.mode == KV_MODE_BUFFERED) return QueueFrame(p, h, payload);
    p.Fail(KV_ERR_MODE);
    return 0;
}

int32_t KvPlay_InputAudioData(KvPort handle, const uint8_t* frame, int32_t length) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    KvStreamFrameHeader h;
    if (!ValidFrame(frame, length, h)) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    // Audio is never queued, even in buffered mode: both modes go on to DirectAudioDecode. The
    // lock covers just the speed test and is released before decoding.
    if (p.mode == KV_MODE_BUFFERED) {
        CLockerGuard guard(p.queueLock);
        // A skipped frame counts as success, so a client feeding sound at speed 2 sees no errors.
        if (std::fabs(p.liveSpeed - 1.0) > 0.0001) return 1;  // no sound away from normal speed
    } else if (p.mode != KV_MODE_DIRECT) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    return DirectAudioDecode(p, h, frame + sizeof h);
}

int32_t KvPlay_GetSourceBufferRemain(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    if (ref->mode != KV_MODE_BUFFERED) {
        ref->Fail(KV_ERR_MODE);
        return 0;
    }
    // Free units are counted as 8 each with one held back: 101 free units report 800. QueueFrame
    // takes a header block as well as a payload block, so not all of this can hold payload.
    return (static_cast<std::int32_t>(ref->source.FreeUnits()) - 1) * 8;
}

int32_t KvPlay_ResetSourceBuffer(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (p.mode != KV_MODE_BUFFERED) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    CLockerGuard guard(p.queueLock);
    // Empties the stream without closing it: the queue and source stay ready for new frames.
    // Draining comes first because it reads headers stored in the source.
    if (p.queue) {
        DrainQueue(p);
        p.source.Reset();
    }
    p.Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_SetDelayTime(KvPort handle, int32_t seconds) {
    PortRef ref(handle);
    if (!ref) return 0;
    ref->preBufferDelay = seconds;
    char text[64];
    // The text is at most 23 fixed characters, 11 for the number and a terminator, 35 in all, so
    // 64 is ample.
    std::snprintf(text, sizeof text, "Kv-CLIENT:SetDelayTime:%d", seconds);
    win::OutputDebugStringA(text);
    ref->Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_SetDecCallBack(KvPort handle, KvDecodeCallback callback, KvUserValue user) {
    PortRef ref(handle);
    if (!ref) return 0;
    // The user value is stored before the callback, so a worker that sees the new callback also
    // finds its user value.
    ref->decodeUser = user;
    ref->decodeCallback = callback;
    return 1;
}

int32_t KvPlay_RigisterSEICallBack(KvPort handle, KvSeiCallback callback, KvUserValue user) {
    PortRef ref(handle);
    if (!ref) return 0;
    ref->seiUser = user;
    ref->seiCallback = callback;
    return 1;
}

int32_t KvPlay_RigisterDrawFun(KvPort handle, KvDrawCallback callback, KvUserValue user) {
    PortRef ref(handle);
    if (!ref) return 0;
    ref->drawUser = user;
    ref->drawCallback = callback;
    // The renderer receives the wrapper, never the client's function. A null callback is therefore
    // fine: the wrapper finds it and does nothing.
    ref->renderer.RegisterDrawCallback(DrawWrapper, ref.get());
    return 1;
}

int32_t KvPlay_SetColor(KvPort handle, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue) {
    PortRef ref(handle);
    if (!ref) return 0;
    // All four values are checked before any is stored, so one bad value leaves the whole setting
    // unchanged. Both 0 and 128 are allowed.
    for (int v : {brightness, contrast, saturation, hue})
        if (v < 0 || v > 128) {
            ref->Fail(KV_ERR_PARAMETER);
            return 0;
        }
    CLockerGuard guard(ref->pictureLock);
    ref->brightness = static_cast<std::uint8_t>(brightness);
    ref->contrast = static_cast<std::uint8_t>(contrast);
    ref->saturation = static_cast<std::uint8_t>(saturation);
    ref->hue = static_cast<std::uint8_t>(hue);
    return 1;
}

int32_t KvPlay_GetColor(KvPort handle, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue) {
    PortRef ref(handle);
    if (!ref) return 0;
    // The lock gives the caller four values from the same KvPlay_SetColor call. Null pointers are
    // skipped, so a client can ask for just one.
    CLockerGuard guard(ref->pictureLock);
    if (brightness) *brightness = ref->brightness;
    if (contrast) *contrast = ref->contrast;
    if (saturation) *saturation = ref->saturation;
    if (hue) *hue = ref->hue;
    return 1;
}

int32_t KvPlay_GetPictureSize(KvPort handle, int32_t* width, int32_t* height) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!width || !height) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    if (!p.opened) {
        p.Fail(KV_ERR_NOT_OPENED);
        return 0;
    }
    // A file's size is available once it is opened, whereas the other modes take it from the
    // decoder and so must be playing.
    if (p.mode == KV_MODE_FILE) {
        int w = 0, h = 0;
        if (!FilePictureSize(p, w, h)) return 0;
        *width = w;
        *height = h;
        return 1;
    }
    if (!p.playing) {
        p.Fail(KV_ERR_NOT_PLAYING);
        return 0;
    }
    *width = p.decoder.Width() & 0xFFFF;
    *height = p.decoder.Height() & 0xFFFF;
    return 1;
}

// Reports one less than the number of entries, while KvPlay_SetDDrawDevice accepts every entry:
// with 3 entries this returns 2 and indexes 0 to 2 are valid.
int32_t KvPlay_GetDDrawDeviceTotalNums(void) { return DDrawRenderer::DeviceEntries() - 1; }

int32_t KvPlay_SetDDrawDevice(KvPort handle, int32_t index) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (index < 0 || index >= DDrawRenderer::DeviceEntries()) {
        p.Fail(KV_ERR_PARAMETER);  // not a device of the list
        return 0;
    }
    // Remembered in the port because KvPlay_Play selects the device again. A running renderer is
    // switched at once; if that fails the call returns 0 but the choice stays.
    p.displayDevice = index;
    CLockerGuard guard(p.queueLock);
    p.renderer.SelectDevice(index);
    if (p.renderer.Running()) return p.renderer.Reinitialise() ? 1 : 0;
    return 1;
}

// Pause, speed, single step and position: buffered live mode here; file
// playback adds its workers.
int32_t KvPlay_Pause(KvPort handle, int32_t pause) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    if (p.mode == KV_MODE_BUFFERED) {
        CLockerGuard guard(p.queueLock);
        // Only states 1 and 2 swap here. State 3, set by KvPlay_OneByOne, is left alone by both
        // branches.
        if (pause && p.livePlayState == 1) p.livePlayState = 2;
        else if (!pause && p.livePlayState == 2) p.livePlayState = 1;
    }
    if (p.mode == KV_MODE_FILE) FilePause(p, pause != 0);
    p.Fail(KV_ERR_OK);
    return 1;
}

// Scales the current speed; ApplySpeed then limits it. From normal speed, four calls to
// KvPlay_Fast give 2, 4, 8 and 16, and a fifth stays at 16. In direct mode nothing changes, but
// the call still succeeds.
static int32_t ChangeSpeed(KvPort handle, double factor) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    double current = 1;
    if (p.mode == KV_MODE_FILE) current = p.fileSpeed;
    if (p.mode == KV_MODE_BUFFERED) {
        // The guard's block ends before ApplySpeed, which takes queueLock itself.
        CLockerGuard guard(p.queueLock);
        current = p.liveSpeed;
    }
    ApplySpeed(p, current * factor);
    p.Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_Fast(KvPort handle) { return ChangeSpeed(handle, 2.0); }
int32_t KvPlay_Slow(KvPort handle) { return ChangeSpeed(handle, 0.5); }

int32_t KvPlay_OneByOne(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    if (p.mode == KV_MODE_BUFFERED) {
        CLockerGuard guard(p.queueLock);
        // Stepping is entered from any live state, including pause.
        p.livePlayState = 3;
    }
    if (p.mode == KV_MODE_FILE) FileStep(p);
    p.Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_SetPlayPos(KvPort handle, float position) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    if (p.mode != KV_MODE_FILE) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected
    // too.
    if (!(position >= 0 && position <= 1)) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    if (FilePlayState(p) == 0) {
        p.Fail(KV_ERR_POSITION);
        return 0;
    }
    FileSetPosition(p, position);
    p.Fail(KV_ERR_OK);
    return 1;
}

float KvPlay_GetPlayPos(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    if (!CheckOpenedPlaying(p)) return 0;
    if (p.mode != KV_MODE_FILE) {
        p.Fail(KV_ERR_MODE);
        return 0;
    }
    const float position = FilePosition(p);
    // A negative result means there is no position; the client gets 0 with KV_ERR_POSITION set.
    if (position < 0) {
        p.Fail(KV_ERR_POSITION);
        return 0;
    }
    return position;
}

int32_t KvPlay_SetFileEndMsg(KvPort handle, KvWindow window, uint32_t message) {
    PortRef ref(handle);
    if (!ref) return 0;
    if (ref->mode != KV_MODE_FILE) {
        ref->Fail(KV_ERR_MODE);
        return 0;
    }
    ref->endWindow = window;
    ref->endMessage = message;
    ref->Fail(KV_ERR_OK);
    return 1;
}

// The member pointer lets four getters share one set of checks. The file must be opened but need
// not be playing.
static int32_t FileValue(KvPort handle, std::int32_t PlayPort::*field) {
    PortRef ref(handle);
    if (!ref) return 0;
    if (!ref->opened) {
        ref->Fail(KV_ERR_NOT_OPENED);
        return 0;
    }
    if (ref->mode != KV_MODE_FILE) {
        ref->Fail(KV_ERR_MODE);
        return 0;
    }
    // The lock belongs to the FilePlayback object, so without one the field is read directly.
    if (!ref->file) return (*ref).*field;
    CLockerGuard guard(ref->file->videoLock);  // the video worker moves these
    return (*ref).*field;
}

int32_t KvPlay_GetFileTime(KvPort handle) { return FileValue(handle, &PlayPort::fileLength); }
int32_t KvPlay_GetFileTotalFrames(KvPort handle) { return FileValue(handle, &PlayPort::totalVideoFrames); }
int32_t KvPlay_GetPlayedFrames(KvPort handle) { return FileValue(handle, &PlayPort::playedFrames); }
int32_t KvPlay_GetFileStartTime(KvPort handle) { return FileValue(handle, &PlayPort::fileStartTime); }

int32_t KvPlay_GetPlayedTime(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    if (!CheckOpenedPlaying(*ref)) return 0;
    return static_cast<int32_t>(ref->playedTime);
}

int32_t KvPlay_GetMediaInfo(const char* path, int32_t byteOffset, KvMediaInfo* info) {
    // The cast below treats one struct as the other. This catches a difference in size only, so
    // the order and types of the fields must be kept equal by hand.
    static_assert(sizeof(KvMediaInfo) == sizeof(MediaInfo), "one record, two names");
    return FillMediaInfo(path, byteOffset, reinterpret_cast<MediaInfo*>(info));
}

int32_t KvPlay_PlaySound(KvPort handle, int32_t bits, int32_t rate);
int32_t KvPlay_StopSound(void);

int32_t KvPlay_PlaySound(KvPort handle, int32_t bits, int32_t rate) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    // One port is heard at a time, so the current one is silenced first. If that is this same
    // port, its format is reset to 0 and the block below sets it up afresh.
    if (AudiblePort().load()) KvPlay_StopSound();
    {
        CLockerGuard guard(p.soundLock);
        // If the file audio worker has already set a format, the sound graph is kept and the bits
        // and rate passed in are not used.
        if (p.soundBits == 0 && p.soundRate == 0) {
            p.soundBits = static_cast<std::int16_t>(bits);
            p.soundRate = rate;
            p.sound.Create();
            if (p.sound.SetFormat(bits, rate) != 0) {
                p.Fail(KV_ERR_SOUND);
                return 0;
            }
            p.sound.Start();
            p.sound.SetVolume(PlayerVolume(p.volume));
        }
    }
    p.Fail(KV_ERR_OK);
    // Set last, once the sound is ready, because the audio worker starts pushing samples as soon
    // as it finds its port here.
    AudiblePort() = &p;
    return 1;
}

// Needs no handle, since it acts on whichever port is audible. With none audible there is nothing
// to do and it returns 1.
int32_t KvPlay_StopSound(void) {
    PortRef ref(reinterpret_cast<KvPort>(AudiblePort().load()));
    if (!ref) return 1;
    PlayPort& p = *ref;
    {
        CLockerGuard guard(p.soundLock);
        p.sound.Stop();
        p.sound.ReleaseGraph();
        // Zero in both fields marks the port as having no format, which makes the next
        // KvPlay_PlaySound build the graph again.
        p.soundBits = 0;
        p.soundRate = 0;
    }
    p.Fail(KV_ERR_OK);
    AudiblePort() = nullptr;
    return 1;
}

int32_t KvPlay_SetVolume(KvPort handle, int32_t volume) {
    PortRef ref(handle);
    if (!ref) return 0;
    CLockerGuard guard(ref->soundLock);
    // The client's own value is stored and converted by PlayerVolume only on use, so
    // KvPlay_GetVolume returns the client's scale and a rebuilt graph can be given the same
    // volume.
    ref->volume = static_cast<std::uint16_t>(volume);
    ref->sound.SetVolume(PlayerVolume(ref->volume));
    ref->Fail(KV_ERR_OK);
    return 1;
}

int32_t KvPlay_GetVolume(KvPort handle) {
    PortRef ref(handle);
    if (!ref) return 0;
    ref->Fail(KV_ERR_OK);
    return ref->volume;
}

}  // extern "C"
