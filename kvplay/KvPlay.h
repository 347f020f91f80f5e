/*
 * KvPlay: numbered play ports that decode and show recorder video (H.264) and
 * voice, fed live frame by frame or from record files, for outside hosts.
 *
 * Calling order: KvPlay_GetPort, KvPlay_SetPlayMode (a new port is in mode 0),
 * KvPlay_OpenStream (modes 0 and 1) or KvPlay_OpenFile (mode 2), optional
 * registrations, KvPlay_Play, then KvPlay_InputVideoData/KvPlay_InputAudioData
 * for every frame (live modes), KvPlay_Stop, KvPlay_Close, KvPlay_FreePort.
 * Exports answer 1 on success and 0 on failure, the error code kept on the
 * port (KvPlay_GetLastError, KV_ERR_*). An invalid port answers 0 and records
 * nothing.
 *
 * Types on Linux (x86-64 has one calling convention; KVPLAY_CALL is empty):
 *  - KvPort: the port handle (the port record's address).
 *  - KvWindow: an X11 window id of the host's display ($DISPLAY); 0 = no
 *    window: nothing is drawn, decoding and the callbacks still run.
 *  - File-end message (KvPlay_SetFileEndMsg): an X11 ClientMessage sent to
 *    the given window, message_type the atom "KVPLAY_FILE_END", format 32,
 *    data.l[0] = the message number, data.l[1] and data.l[2] = the low and
 *    high 32 bits of the port handle.
 *  - KvPlay_Stop clears a window it drew in (an Expose follows).
 *  - KvUserValue: a pointer-sized user value handed back to callbacks.
 *  - Draw callback: its device context is a cairo context (cairo_t*) on the
 *    picture, in picture pixels, before the picture is scaled to the window.
 *  - Wide texts and paths: wchar_t (UTF-32); narrow texts: code page 936.
 *    Windows paths are accepted ("c:\dir\a.bmp": a drive root stands for the
 *    user's home folder); absolute POSIX paths work as they are.
 *  - Display devices (KvPlay_GetDDrawDeviceTotalNums, KvPlay_SetDDrawDevice):
 *    entry 0 is the default display, then one entry per X11 screen.
 *
 * Threads: any host thread may call; a host must not free, stop or close a
 * port while another of its threads is inside a call for that port. In mode 0
 * decoding and the callbacks run on the calling thread; in mode 1 on the
 * library's scheduler thread.
 */
#ifndef KVPLAY_H
#define KVPLAY_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVPLAY_CALL

typedef struct KvPlayPort* KvPort;
typedef unsigned long KvWindow;
typedef uintptr_t KvUserValue;
struct _cairo; /* cairo_t */

enum {
    KV_ERR_OK = 0,
    KV_ERR_PARAMETER = 1,       /* null pointer, value out of range, length not matching its header */
    KV_ERR_MODE = 2,            /* the call is not valid in the port's play mode */
    KV_ERR_OPEN_FILE = 3,       /* the file cannot be opened as a record stream */
    KV_ERR_NO_VIDEO = 4,        /* the file holds no video frames */
    KV_ERR_NOT_OPENED = 5,
    KV_ERR_NOT_PLAYING = 6,
    KV_ERR_RENDERER = 7,        /* no renderer for the window */
    KV_ERR_UNUSED = 8,
    KV_ERR_SOUND = 9,           /* sound output cannot be opened */
    KV_ERR_VIDEO_DECODE = 10,   /* waiting for a key frame, or decoding failed */
    KV_ERR_AUDIO_DECODE = 11,
    KV_ERR_POSITION = 12,       /* file playback not running */
    KV_ERR_SNAP_FOLDER = 13,
    KV_ERR_SNAP_WRITE = 14,
    KV_ERR_BUFFER_FULL = 15,    /* source buffer full (mode 1) */
    KV_ERR_NO_MEMORY = 16
};

enum { KV_MODE_DIRECT = 0, KV_MODE_BUFFERED = 1, KV_MODE_FILE = 2 };

/* The 40-byte header in front of every frame given to the input calls. */
typedef struct KvStreamFrameHeader {
    uint8_t payloadType;     /* 98 = H.264 video; anything else is audio */
    uint8_t reserved1[3];
    uint32_t payload;        /* ignored on input */
    uint32_t reserved2;
    uint32_t payloadLength;  /* the input call's length must be this + 40 */
    uint8_t frameRate;       /* video frames per second, passed to the decode callback */
    uint8_t reserved3[3];
    uint32_t sequence;       /* video: consecutive numbers */
    uint32_t timeStamp;      /* milliseconds */
    uint32_t keyFrame;       /* video: non-zero = key frame (3 = starts with its SPS);
                                audio: byte 0 bits per sample, bytes 2-3 sample rate */
    uint16_t audioKind;      /* 22 = G.726 32 kbit/s, 23 = G.726 16 kbit/s, else from the voice header */
    uint16_t reserved4;
    uint32_t reserved5;
} KvStreamFrameHeader;

/* Passed with every decoded frame: frameType 11 = planar picture Y, V, U
 * (width x height, then two width/2 x height/2 planes); 1 = 8-bit PCM;
 * 2 = 16-bit PCM. frameRate: video fps; audio: bits x 1000 / bytes. */
typedef struct KvFrameInfo {
    int32_t width;
    int32_t height;
    int32_t timeStamp;
    int32_t frameType;
    int32_t frameRate;
} KvFrameInfo;

/* One item of a recorder's SEI message: id, length and the data, zero-filled. */
typedef struct KvSeiRecord {
    uint8_t id;
    uint8_t length;
    uint8_t data[256];
} KvSeiRecord;

typedef void(KVPLAY_CALL* KvDecodeCallback)(KvPort port, const char* data, int32_t size,
                                           const KvFrameInfo* info, KvUserValue user);
typedef void(KVPLAY_CALL* KvSeiCallback)(KvPort port, const KvSeiRecord* record,
                                        uint32_t timeStamp, KvUserValue user);
typedef void(KVPLAY_CALL* KvDrawCallback)(KvPort port, struct _cairo* dc, KvUserValue user);

/* Filled by KvPlay_GetMediaInfo: the description of a record file (".ifv",
 * ".avi", ".264"/".rtp"). 32 bytes; the call writes the first 29. */
#pragma pack(push, 4)
typedef struct KvMediaInfo {
    uint32_t width;
    uint32_t height;
    uint32_t startTime;     /* seconds since 1970; 0 for AVI files */
    uint32_t lengthMs;
    uint32_t videoFrames;
    double framesPerSecond;
    uint8_t hasSound;       /* 1 when the file holds sound */
    uint8_t reserved[3];    /* left as they were */
} KvMediaInfo;
#pragma pack(pop)

int32_t KVPLAY_CALL KvPlay_GetPort(KvPort* port);
int32_t KVPLAY_CALL KvPlay_FreePort(KvPort port);
int32_t KVPLAY_CALL KvPlay_GetLastError(KvPort port);
uint32_t KVPLAY_CALL KvPlay_GetSdkVersion(void);
int32_t KVPLAY_CALL KvPlay_SetPlayMode(KvPort port, int32_t mode);
int32_t KVPLAY_CALL KvPlay_OpenFile(KvPort port, const char* path);
int32_t KVPLAY_CALL KvPlay_OpenStream(KvPort port, uint32_t bufferSize);
int32_t KVPLAY_CALL KvPlay_Close(KvPort port);
int32_t KVPLAY_CALL KvPlay_Play(KvPort port, KvWindow window);
int32_t KVPLAY_CALL KvPlay_Stop(KvPort port);
int32_t KVPLAY_CALL KvPlay_PlaySound(KvPort port, int32_t bitsPerSample, int32_t sampleRate);
int32_t KVPLAY_CALL KvPlay_StopSound(void);
int32_t KVPLAY_CALL KvPlay_SetVolume(KvPort port, int32_t volume);
int32_t KVPLAY_CALL KvPlay_GetVolume(KvPort port);
int32_t KVPLAY_CALL KvPlay_Pause(KvPort port, int32_t pause);
int32_t KVPLAY_CALL KvPlay_Fast(KvPort port);
int32_t KVPLAY_CALL KvPlay_Slow(KvPort port);
int32_t KVPLAY_CALL KvPlay_OneByOne(KvPort port);
int32_t KVPLAY_CALL KvPlay_SetPlayPos(KvPort port, float position);
float KVPLAY_CALL KvPlay_GetPlayPos(KvPort port);
int32_t KVPLAY_CALL KvPlay_SetFileEndMsg(KvPort port, KvWindow window, uint32_t message);
int32_t KVPLAY_CALL KvPlay_InputVideoData(KvPort port, const uint8_t* frame, int32_t length);
int32_t KVPLAY_CALL KvPlay_InputAudioData(KvPort port, const uint8_t* frame, int32_t length);
int32_t KVPLAY_CALL KvPlay_GetBMP(KvPort port, const char* path);
int32_t KVPLAY_CALL KvPlay_GetBMP2(KvPort port, const wchar_t* path);
int32_t KVPLAY_CALL KvPlay_GetJPG(KvPort port, const char* path, int32_t quality);
int32_t KVPLAY_CALL KvPlay_GetJPG2(KvPort port, const wchar_t* path, int32_t quality);
int32_t KVPLAY_CALL KvPlay_GetSourceBufferRemain(KvPort port);
int32_t KVPLAY_CALL KvPlay_ResetSourceBuffer(KvPort port);
int32_t KVPLAY_CALL KvPlay_RigisterDrawFun(KvPort port, KvDrawCallback callback, KvUserValue user);
int32_t KVPLAY_CALL KvPlay_GetFileTime(KvPort port);
int32_t KVPLAY_CALL KvPlay_GetFileTotalFrames(KvPort port);
int32_t KVPLAY_CALL KvPlay_GetPlayedFrames(KvPort port);
int32_t KVPLAY_CALL KvPlay_GetPlayedTime(KvPort port);
int32_t KVPLAY_CALL KvPlay_GetPictureSize(KvPort port, int32_t* width, int32_t* height);
int32_t KVPLAY_CALL KvPlay_GetDDrawDeviceTotalNums(void);
int32_t KVPLAY_CALL KvPlay_SetDDrawDevice(KvPort port, int32_t index);
int32_t KVPLAY_CALL KvPlay_SetColor(KvPort port, int32_t brightness, int32_t contrast,
                                    int32_t saturation, int32_t hue);
int32_t KVPLAY_CALL KvPlay_GetColor(KvPort port, int32_t* brightness, int32_t* contrast,
                                    int32_t* saturation, int32_t* hue);
int32_t KVPLAY_CALL KvPlay_SetDecCallBack(KvPort port, KvDecodeCallback callback, KvUserValue user);
/* Encodes one 16-bit PCM frame (`length` bytes, 640 for 40 ms) into a voice
 * frame with its 4-byte header: type 1 IMA ADPCM (168 bytes out), 5 G.711
 * A-law (324), 6 G.726 32 kbit/s (164), 7 G.726 16 kbit/s (84); types 2 and 3
 * copy the bytes. Not for concurrent callers. */
int32_t KVPLAY_CALL EncAudioFrame(int32_t type, const uint8_t* pcm, uint8_t* output, int32_t length);
int32_t KVPLAY_CALL KvPlay_SetDelayTime(KvPort port, int32_t seconds);
int32_t KVPLAY_CALL KvPlay_GetBMPWithTag(KvPort port, const char* path, const char* text);
int32_t KVPLAY_CALL KvPlay_GetBMPWithTag2(KvPort port, const wchar_t* path, const wchar_t* text);
int32_t KVPLAY_CALL KvPlay_GetJPGWithTag(KvPort port, const char* path, int32_t quality, const char* text);
int32_t KVPLAY_CALL KvPlay_GetJPGWithTag2(KvPort port, const wchar_t* path, int32_t quality,
                                          const wchar_t* text);
int32_t KVPLAY_CALL KvPlay_GetFileStartTime(KvPort port);
int32_t KVPLAY_CALL KvPlay_OpenFileEx(KvPort port, const char* path, int32_t byteOffset,
                                      uint32_t startSecond);
/* Decodes one voice frame (type detected from the frame) into `output`, which
 * receives exactly the decoded PCM (at most 4 x `length` bytes, never more
 * than one frame's PCM); its length goes to *outputLength. Not for concurrent
 * callers. */
int32_t KVPLAY_CALL DecAudioFrame(const uint8_t* frame, int32_t length, uint8_t* output,
                                  int32_t* outputLength);
int32_t KVPLAY_CALL KvPlay_RigisterSEICallBack(KvPort port, KvSeiCallback callback, KvUserValue user);
int32_t KVPLAY_CALL KvPlay_GetMediaInfo(const char* path, int32_t byteOffset, KvMediaInfo* info);
int32_t KVPLAY_CALL KvPlay_GetPlayInfo(KvPort port, char* path, int32_t* offset);

/* The voice kit. A state is caller memory of 1024 bytes, 8-byte aligned.
 * Codecs: 1 G.711 A-law, 4 G.726 16 kbit/s, 38 G.726 32 kbit/s, 35 IMA ADPCM
 * (DVI4). Frames carry the 4-byte voice header 00 01 NN 00, NN = payload
 * length in 16-bit words. Results: 0 = done, -1 = failed. */
int32_t KVPLAY_CALL HI_VOICE_DecReset(void* state, int32_t codec);
/* Decodes the frame (4 + 2 x NN bytes are read); `pcm` needs room for
 * 2040 samples. */
int32_t KVPLAY_CALL HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int16_t* pcm,
                                         int32_t* samples);
int32_t KVPLAY_CALL HI_VOICE_EncReset(void* state, int32_t codec);
/* Encodes `samples` samples into one frame; the payload must fit 510 bytes
 * (320 samples fit every codec). */
int32_t KVPLAY_CALL HI_VOICE_EncodeFrame(void* state, const int16_t* pcm, uint8_t* frame,
                                         int32_t samples);
/* Writes the kit's version text (zero-terminated, cut to `size`). */
int32_t KVPLAY_CALL HI_VOICE_GetVersion(char* text, int32_t size);
/* Transcoding state: decoder for `fromCodec` in the first half of the block,
 * encoder for `toCodec` in the second. */
int32_t KVPLAY_CALL HI_VOICE_TransCodeReset(void* state, int32_t fromCodec, int32_t toCodec);
/* Decodes `frame` and encodes the samples again; `output` needs room for the
 * encoded frame (at most 4 + 2 x 2040 bytes), its length goes to *outputLength. */
int32_t KVPLAY_CALL HI_VOICE_TransCodeFrame(void* state, const uint8_t* frame, uint8_t* output,
                                            int32_t* outputLength);

#ifdef __cplusplus
}
#endif

#endif /* KVPLAY_H */
