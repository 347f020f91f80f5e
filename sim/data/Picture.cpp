/*
 * Fills an RGB pattern row by row straight into libjpeg's in-memory compressor and, separately,
 * turns a byte buffer into padded base64 text; neither function keeps state, so equal input gives
 * equal output.
 */
#include "data/Picture.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace sim {

std::vector<unsigned char> MakePicture(uint64_t seed, int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory; this function then owns it and
    // must free it.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 70, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> line(static_cast<size_t>(width) * 3);
    const unsigned r0 = seed & 0xFF, g0 = (seed >> 8) & 0xFF, b0 = (seed >> 16) & 0xFF;
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < width; ++x) {
            // The casts keep the low eight bits, so colours wrap: r0 = 250 at x = 3 gives 259,
            // stored as 3.
            line[x * 3] = static_cast<unsigned char>(r0 + x * 3);
            line[x * 3 + 1] = static_cast<unsigned char>(g0 + y * 4);
            line[x * 3 + 2] = static_cast<unsigned char>(b0 + (x ^ y));
        }
        JSAMPROW row = line.data();
        // Writing a row advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // mem and size are final only once compression has finished, so the copy comes after that and
    // before the free.
    std::vector<unsigned char> out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        // One byte left gives two letters and "==", two give three letters and "=": the byte 0x4D
        // becomes "TQ==".
        unsigned v = bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace sim
