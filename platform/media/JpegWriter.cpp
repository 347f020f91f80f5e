#include "media/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "win/FreshFile.h"

namespace media {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's standard handler ends the process; jump back and fail instead.
void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr) {}

// Copies rows [top, top + rows) of a plane into `out`, each row padded to
// `padWidth` by repeating its last sample and rows below the plane repeating
// its last row, so that nothing is read beyond the plane.
void CopyBand(const std::uint8_t* plane, int width, int stride, int height, int top, int rows, int padWidth,
              JSAMPARRAY out) {
    for (int r = 0; r < rows; ++r) {
        int src = top + r < height ? top + r : height - 1;
        const std::uint8_t* row = plane + static_cast<std::size_t>(src) * stride;
        std::memcpy(out[r], row, width);
        if (padWidth > width) std::memset(out[r] + width, row[width - 1], padWidth - width);
    }
}

// Compresses `p` into the destination the caller set on `cinfo`; the caller
// has armed the error jump.
void Compress(jpeg_compress_struct& cinfo, int quality, const Yuv420& p) {
    cinfo.image_width = p.width;
    cinfo.image_height = p.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.raw_data_in = TRUE;
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);

    const int cw = p.width / 2, ch = p.height / 2;
    JSAMPARRAY bands[3];
    int padded[3];
    for (int c = 0; c < 3; ++c) {
        padded[c] = cinfo.comp_info[c].width_in_blocks * DCTSIZE;
        bands[c] = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             padded[c], cinfo.comp_info[c].v_samp_factor * DCTSIZE);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        int top = static_cast<int>(cinfo.next_scanline);
        CopyBand(p.y, p.width, p.LumaStride(), p.height, top, 16, padded[0], bands[0]);
        CopyBand(p.cb, cw, p.ChromaStride(), ch, top / 2, 8, padded[1], bands[1]);
        CopyBand(p.cr, cw, p.ChromaStride(), ch, top / 2, 8, padded[2], bands[2]);
        jpeg_write_raw_data(&cinfo, bands, 16);
    }
    jpeg_finish_compress(&cinfo);
}

bool Usable(const Yuv420& p) { return p.y && p.cb && p.cr && p.width >= 2 && p.height >= 2; }

}  // namespace

bool WriteJpeg420(const std::string& path, int quality, const Yuv420& p) {
    std::string bytes;
    if (!EncodeJpeg420(quality, p, bytes)) return false;
    win::FreshFile file;
    return file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

bool EncodeJpeg420(int quality, const Yuv420& p, std::string& out) {
    out.clear();
    if (!Usable(p)) return false;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    // libjpeg owns the buffer it grows; it is freed on every way out.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.output_message = OnMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    Compress(cinfo, quality, p);
    jpeg_destroy_compress(&cinfo);
    out.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return true;
}

}  // namespace media
