// BIFF8 record identifiers and the built-in colour palette, shared by the
// workbook writer and reader.
#pragma once

#include <cstdint>

namespace office::biff {

// Fixes the numbers the stream is built from: record ids, stream markers, layout limits and
// colours. The writer puts an id in front of a payload and the reader branches on the same id, so
// a changed value makes saved files unreadable. Palette entries are 0xRRGGBB while fonts carry
// 0x00BBGGRR, and the two functions convert between these forms.
enum Record : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kPalette = 0x0092,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kRString = 0x00D6,
    kDimensions = 0x0200,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kWindow2 = 0x023E,
    kRk = 0x027E,
    kStyle = 0x0293,
    kBof = 0x0809,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kWorksheet = 0x0010;
// Counts the payload without its four header bytes.
constexpr std::size_t kMaxRecordData = 8224;
constexpr int kStyleXfs = 15;  // cell formats start after the style formats
// A stored colour index is the palette slot plus this base, so slot 55 is index 63.
constexpr int kPaletteBase = 8;
constexpr int kPaletteSize = 56;

// Colours 8 to 63 as 0xRRGGBB.
constexpr std::uint32_t kDefaultPalette[kPaletteSize] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// 0x00BBGGRR (a font colour property) <-> 0xRRGGBB.
constexpr std::uint32_t BgrToRgb(std::uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
// Swapping the outer bytes is its own inverse: 0x112233 becomes 0x332211 and back.
constexpr std::uint32_t RgbToBgr(std::uint32_t c) { return BgrToRgb(c); }

}  // namespace office::biff
