// Snapshot exports and their writers. The picture lock is held from reading
// the picture's size until the file (or the text band picture) is made, so a
// frame decoded meanwhile never tears the snapshot.
#include "kvplay/Snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "kvplay/PlayPort.h"
#include "media/BmpWriter.h"
#include "media/JpegWriter.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace kvplay {
namespace {

const wchar_t kDefaultFolder[] = L"c:\\SnapShotFile";

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Builds the path one level at a time: "c:\a\b" checks or creates "c:\", "c:\a\" and "c:\a\b\" in
// turn. Empty parts from doubled separators are skipped, and levels made before a failure stay on
// disk.
bool CreateSnapshotFolder(const std::wstring& folder) {
    std::wstring path;
    std::size_t i = 0;
    bool any = false;
    // A leading separator stays: "\shots" names a folder at the root, not one
    // beside the working folder.
    if (!folder.empty() && folder[0] == L'\\') path = L"\\";
    while (i < folder.size()) {
        std::size_t end = folder.find(L'\\', i);
        if (end == std::wstring::npos) end = folder.size();
        if (end > i) {
            path += folder.substr(i, end - i);
            std::string mapped = win::MapPath(std::wstring_view(path + L"\\"));
            // The second look covers a folder that someone else created between the first look and
            // mkdir, which then fails although the level exists.
            if (!IsFolder(mapped) && ::mkdir(mapped.c_str(), 0777) != 0 && !IsFolder(mapped)) return false;
            path += L"\\";
            any = true;
        }
        i = end + 1;
    }
    return any;
}

// The picture must hold w*h luma bytes followed by two planes of (w/2)*(h/2). At 352x288 V starts
// at byte 101376 and U at 126720; Yuv420 takes u before v, the reverse of their order in memory.
bool WriteBmpFromYuv(const std::wstring& path, const std::uint8_t* picture, int w, int h) {
    if (!picture || w <= 0 || h <= 0) return false;
    const std::uint8_t* v = picture + std::size_t(w) * h;  // first chroma plane: V
    const std::uint8_t* u = v + std::size_t(w / 2) * (h / 2);
    media::Yuv420 yuv{picture, u, v, w, h};
    return media::WriteBmp420(win::MapPath(std::wstring_view(path)), yuv);
}

// Same plane arithmetic as for BMP. Quality goes to the encoder as given; TakeSnapshot has bounded
// it to 100 by then.
bool WriteJpegFromYuv(const std::wstring& path, int quality, const std::uint8_t* picture, int w, int h) {
    if (!picture) return false;
    const std::uint8_t* v = picture + std::size_t(w) * h;
    const std::uint8_t* u = v + std::size_t(w / 2) * (h / 2);
    media::Yuv420 yuv{picture, u, v, w, h};
    return media::WriteJpeg420(win::MapPath(std::wstring_view(path)), quality, yuv);
}

// Lays out picture luma, band luma, then V and U, each followed by the band's own chroma rows, so
// the result is again one planar picture, of height h + t. `picture` must not point into `result`,
// whose storage is rewritten before the copy.
bool AppendTextBand(const std::uint8_t* picture, int w, int h, const std::string& text,
                    std::vector<std::uint8_t>& result, int& rw, int& rh) {
    if (!picture || w <= 0 || h <= 0) return false;
    // Measure and draw with pango: white on black, word wrap at the width.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    // A layout needs a cairo context before the band's height is known, so a 1x1 surface serves
    // for measuring.
    cairo_t* pcr = cairo_create(probe);
    PangoLayout* layout = pango_cairo_create_layout(pcr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei");
    pango_font_description_set_weight(font, static_cast<PangoWeight>(600));
    pango_font_description_set_absolute_size(font, 16 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, w * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    // An empty text still measures one line high, hence the explicit 0. A 21-pixel layout gives t
    // = 22.
    int t = text.empty() ? 0 : (lh + 1) & ~1;  // even, so the chroma rows add up
    std::vector<std::uint8_t> band(std::size_t(w) * t, 0);
    if (t > 0) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, t);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The layout was made for the probe's context, so it must be matched to the new one before
        // drawing.
        pango_cairo_update_layout(cr, layout);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface);
        const std::uint8_t* px = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, px + std::size_t(y) * stride + x * 4, 4);
                // The top byte of an RGB24 pixel is unused and masked off. Just pure white counts:
                // grey pixels of smoothed glyph edges stay 0, so the band's luma holds 0 or 255.
                if ((v & 0xFFFFFF) == 0xFFFFFF) band[std::size_t(y) * w + x] = 255;
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(pcr);
    cairo_surface_destroy(probe);

    const std::size_t ys = std::size_t(w) * h, cs = std::size_t(w / 2) * (h / 2);
    const std::size_t bcs = std::size_t(w / 2) * (t / 2);
    // For 352x288 and t = 22: 101376 + 7744 luma bytes, then twice 25344 + 1936, in all 163680,
    // which is 352*310*3/2.
    result.assign(ys + band.size() + 2 * (cs + bcs), 128);
    std::uint8_t* out = result.data();
    std::memcpy(out, picture, ys);
    std::memcpy(out + ys, band.data(), band.size());
    out += ys + band.size();
    for (int plane = 0; plane < 2; ++plane) {
        std::memcpy(out, picture + ys + plane * cs, cs);
        out += cs + bcs;  // the band's chroma stays 128: no colour
    }
    rw = w;
    rh = h + t;
    return true;
}

namespace {

enum class Kind { Bmp, Jpeg };

// Returns 1 on success; otherwise 0, with the reason left on the port through Fail if the handle
// gives one. Arguments are checked first, then port state, then the path, so no folder is created
// for a port that is not playing.
int32_t TakeSnapshot(KvPort handle, const wchar_t* pathIn, Kind kind, int32_t qualityIn,
                     const std::string* textUtf8, bool needText) {
    PortRef ref(handle);
    if (!ref) return 0;
    PlayPort& p = *ref;
    // Only the low byte counts: 336 reads as 80, while -1 becomes 255 and is refused for JPEG.
    const int quality = qualityIn & 0xFF;
    if (!pathIn || (kind == Kind::Jpeg && quality > 100) || (needText && !textUtf8)) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    if (!p.opened) {
        p.Fail(KV_ERR_NOT_OPENED);
        return 0;
    }
    if (!p.playing) {
        p.Fail(KV_ERR_NOT_PLAYING);
        return 0;
    }
    std::wstring path(pathIn);
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i] == L'/') path[i] = L'\\';
    std::size_t cut = path.size() > 1 ? path.rfind(L'\\') : std::wstring::npos;
    std::wstring folder, name;
    // "d:/pics/a.bmp" is cut at 7 into "d:\pics" and "a.bmp". A separator only at the very start
    // gives cut 0 and lands in the default folder, like a bare name.
    if (cut != std::wstring::npos && cut >= 1) {
        folder = path.substr(0, cut);
        name = path.substr(cut + 1);
    } else {
        folder = kDefaultFolder;
        name = path;
        path = folder + L"\\" + path;
    }
    // Folder and name may have 259 characters each; with the separator that makes the 519 allowed
    // for the path.
    if (path.size() > 519 || folder.size() >= 260 || name.size() >= 260) {
        p.Fail(KV_ERR_PARAMETER);
        return 0;
    }
    if (!CreateSnapshotFolder(folder)) {
        p.Fail(KV_ERR_SNAP_FOLDER);
        return 0;
    }
    bool written;
    {
        CLockerGuard guard(p.pictureLock);
        int w = p.pictureWidth, h = p.pictureHeight;
        const std::uint8_t* picture = p.picture.get();
        // Declared outside the text branch because `picture` points into it until the writer
        // returns.
        std::vector<std::uint8_t> tagged;
        if (textUtf8) {
            int tw = 0, th = 0;
            // The text is present here, so failure means there is no usable picture; without a
            // tag, a null picture ends as KV_ERR_SNAP_WRITE instead.
            if (!AppendTextBand(picture, w, h, *textUtf8, tagged, tw, th)) {
                p.Fail(KV_ERR_PARAMETER);
                return 0;
            }
            picture = tagged.data();
            w = tw;
            h = th;
        }
        written = kind == Kind::Bmp ? WriteBmpFromYuv(path, picture, w, h)
                                    : WriteJpegFromYuv(path, quality, picture, w, h);
    }
    p.Fail(written ? KV_ERR_OK : KV_ERR_SNAP_WRITE);
    return written ? 1 : 0;
}

std::wstring Narrow(const char* text) { return win::Cp936ToWide(text); }

}  // namespace
}  // namespace kvplay

using kvplay::Kind;
using kvplay::Narrow;
using kvplay::TakeSnapshot;

extern "C" {

// Narrow paths are read as code page 936. A null path is passed on as null, not as an empty
// string, so that TakeSnapshot reports KV_ERR_PARAMETER.
int32_t KvPlay_GetBMP(KvPort port, const char* path) {
    std::wstring p = path ? Narrow(path) : std::wstring();
    return TakeSnapshot(port, path ? p.c_str() : nullptr, Kind::Bmp, 0, nullptr, false);
}

int32_t KvPlay_GetBMP2(KvPort port, const wchar_t* path) {
    return TakeSnapshot(port, path, Kind::Bmp, 0, nullptr, false);
}

int32_t KvPlay_GetJPG(KvPort port, const char* path, int32_t quality) {
    std::wstring p = path ? Narrow(path) : std::wstring();
    return TakeSnapshot(port, path ? p.c_str() : nullptr, Kind::Jpeg, quality, nullptr, false);
}

int32_t KvPlay_GetJPG2(KvPort port, const wchar_t* path, int32_t quality) {
    return TakeSnapshot(port, path, Kind::Jpeg, quality, nullptr, false);
}

// Null text stays null and is refused, while empty text is valid and adds no band.
int32_t KvPlay_GetBMPWithTag(KvPort port, const char* path, const char* text) {
    std::wstring p = path ? Narrow(path) : std::wstring();
    std::string t = text ? win::Cp936ToUtf8(text) : std::string();
    return TakeSnapshot(port, path ? p.c_str() : nullptr, Kind::Bmp, 0, text ? &t : nullptr, true);
}

int32_t KvPlay_GetBMPWithTag2(KvPort port, const wchar_t* path, const wchar_t* text) {
    std::string t = text ? win::WideToUtf8(text) : std::string();
    return TakeSnapshot(port, path, Kind::Bmp, 0, text ? &t : nullptr, true);
}

int32_t KvPlay_GetJPGWithTag(KvPort port, const char* path, int32_t quality, const char* text) {
    std::wstring p = path ? Narrow(path) : std::wstring();
    std::string t = text ? win::Cp936ToUtf8(text) : std::string();
    return TakeSnapshot(port, path ? p.c_str() : nullptr, Kind::Jpeg, quality, text ? &t : nullptr, true);
}

int32_t KvPlay_GetJPGWithTag2(KvPort port, const wchar_t* path, int32_t quality, const wchar_t* text) {
    std::string t = text ? win::WideToUtf8(text) : std::string();
    return TakeSnapshot(port, path, Kind::Jpeg, quality, text ? &t : nullptr, true);
}

}  // extern "C"
