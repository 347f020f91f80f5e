/*
 * kvplay_host: an example host of libKvPlay. Plays an H.264 elementary stream
 * (Annex B) or a file of frames (each behind its 40-byte KvStreamFrameHeader)
 * in an X11 window through the exported interface.
 *
 *   kvplay_host [-m 0|1] [-f fps] [-n] [-s snapshot.bmp] [-q] file
 *     -m  play mode: 0 decodes on this thread, 1 lets the library pace (default 0)
 *     -f  frames per second for stamps and feeding (default 25)
 *     -n  no window: decode for the callback only
 *     -s  write a BMP snapshot of the last picture
 *     -q  feed as fast as possible (mode 0; for measurements)
 *
 * Prints "decoded <pictures> <width>x<height>" and exits 0 when at least one
 * picture was decoded.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>

#include "kvplay/KvPlay.h"

static long g_pictures;
static int g_width, g_height;

static void on_decoded(KvPort port, const char* data, int32_t size, const KvFrameInfo* info, KvUserValue user) {
    (void)port, (void)data, (void)size, (void)user;
    if (info->frameType == 11) {
        __atomic_add_fetch(&g_pictures, 1, __ATOMIC_RELAXED);
        g_width = info->width;
        g_height = info->height;
    }
}

static void sleep_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

static unsigned char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    size_t cap = 1 << 20, n = 0;
    unsigned char* data = malloc(cap);
    size_t got;
    while (data && (got = fread(data + n, 1, cap - n, f)) > 0) {
        n += got;
        if (n == cap) {
            unsigned char* bigger = realloc(data, cap *= 2);
            if (!bigger) {
                free(data);
                data = NULL;
            }
            data = bigger;
        }
    }
    fclose(f);
    *size = n;
    return data;
}

/* Length of the start code at p (3 or 4), or 0. */
static size_t start_code(const unsigned char* p, size_t left) {
    if (left >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) return 3;
    if (left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) return 4;
    return 0;
}

/* Finds the end of the access unit that starts at `at`: the next SPS, PPS,
 * SEI or delimiter after a slice, or the next slice that starts a picture. */
static size_t next_access_unit(const unsigned char* d, size_t size, size_t at, int* key) {
    int seen_slice = 0;
    *key = 0;
    size_t i = at;
    while (i < size) {
        size_t sc = start_code(d + i, size - i);
        if (!sc) {
            ++i;
            continue;
        }
        if (i + sc >= size) break;
        int type = d[i + sc] & 0x1F;
        int first_mb_zero = i + sc + 1 < size && (d[i + sc + 1] & 0x80);
        if (seen_slice && ((type >= 6 && type <= 9) || ((type == 1 || type == 5) && first_mb_zero))) return i;
        if (type == 1 || type == 5) seen_slice = 1;
        if (type == 5 || type == 7) *key = 1;
        i += sc + 1;
    }
    return size;
}

static int feed(KvPort port, int mode, const unsigned char* frame, int32_t length, int video) {
    for (int tries = 0; tries < 2000; ++tries) {
        int32_t ok = video ? KvPlay_InputVideoData(port, frame, length) : KvPlay_InputAudioData(port, frame, length);
        if (ok || mode != 1 || KvPlay_GetLastError(port) != KV_ERR_BUFFER_FULL) return ok;
        sleep_ms(5); /* the scheduler frees space as it plays */
    }
    return 0;
}

int main(int argc, char** argv) {
    int mode = 0, fps = 25, window_wanted = 1, fast = 0;
    const char* snapshot = NULL;
    const char* path = NULL;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-m") && i + 1 < argc) mode = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-f") && i + 1 < argc) fps = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-s") && i + 1 < argc) snapshot = argv[++i];
        else if (!strcmp(argv[i], "-n")) window_wanted = 0;
        else if (!strcmp(argv[i], "-q")) fast = 1;
        else path = argv[i];
    }
    if (!path || fps <= 0 || (mode != 0 && mode != 1)) {
        fprintf(stderr, "usage: kvplay_host [-m 0|1] [-f fps] [-n] [-s snapshot.bmp] [-q] file\n");
        return 2;
    }
    size_t size = 0;
    unsigned char* data = read_file(path, &size);
    if (!data) {
        fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }

    Display* display = NULL;
    Window window = 0;
    if (window_wanted) {
        display = XOpenDisplay(NULL);
        if (!display) {
            fprintf(stderr, "no X display\n");
            return 2;
        }
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        for (XEvent e;;) {
            XNextEvent(display, &e);
            if (e.type == MapNotify) break;
        }
    }

    KvPort port = NULL;
    if (!KvPlay_GetPort(&port) || !KvPlay_SetPlayMode(port, mode) ||
        !KvPlay_OpenStream(port, mode == 1 ? 16u << 20 : 0) ||
        !KvPlay_SetDecCallBack(port, on_decoded, 0) || !KvPlay_Play(port, window)) {
        fprintf(stderr, "cannot play: error %d\n", port ? KvPlay_GetLastError(port) : -1);
        return 1;
    }

    /* A file of frames starts with a header whose length matches. */
    KvStreamFrameHeader first;
    int framed = size >= sizeof first && (memcpy(&first, data, sizeof first), 1) &&
                 first.payloadLength > 0 && first.payloadLength <= size - sizeof first &&
                 start_code(data, size) == 0;
    unsigned char* frame = malloc(size + sizeof(KvStreamFrameHeader));
    uint32_t sequence = 1, stamp = 1000;
    size_t at = 0;
    while (at < size && frame) {
        int32_t length;
        int video = 1;
        if (framed) {
            KvStreamFrameHeader h;
            if (size - at < sizeof h) break;
            memcpy(&h, data + at, sizeof h);
            if (h.payloadLength > size - at - sizeof h) break;
            length = (int32_t)(sizeof h + h.payloadLength);
            memcpy(frame, data + at, (size_t)length);
            video = h.payloadType == 98;
            at += (size_t)length;
        } else {
            int key = 0;
            size_t end = next_access_unit(data, size, at, &key);
            KvStreamFrameHeader h;
            memset(&h, 0, sizeof h);
            h.payloadType = 98;
            h.payloadLength = (uint32_t)(end - at);
            h.frameRate = (uint8_t)fps;
            h.sequence = sequence++;
            h.timeStamp = stamp;
            h.keyFrame = key ? 3 : 0;
            stamp += (uint32_t)(1000 / fps);
            memcpy(frame, &h, sizeof h);
            memcpy(frame + sizeof h, data + at, end - at);
            length = (int32_t)(sizeof h + (end - at));
            at = end;
        }
        feed(port, mode, frame, length, video);
        if (!fast) sleep_ms(mode == 1 ? 1000 / fps / 2 : 1000 / fps);
    }
    free(frame);
    free(data);
    if (mode == 1) {
        /* Let the scheduler play what is queued: until no picture came for 300 ms. */
        long last = -1;
        for (int i = 0; i < 40 && last != __atomic_load_n(&g_pictures, __ATOMIC_RELAXED); ++i) {
            last = __atomic_load_n(&g_pictures, __ATOMIC_RELAXED);
            sleep_ms(300);
        }
    }
    sleep_ms(window_wanted ? 300 : 0);
    if (snapshot && !KvPlay_GetBMP(port, snapshot))
        fprintf(stderr, "snapshot failed: error %d\n", KvPlay_GetLastError(port));
    KvPlay_Stop(port);
    KvPlay_Close(port);
    KvPlay_FreePort(port);
    if (display) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    printf("decoded %ld %dx%d\n", g_pictures, g_width, g_height);
    return g_pictures > 0 ? 0 : 1;
}
