// The channel page's values that need no page: the bit-rate tables of a
// newer recorder, the three numberings of resolutions, the computed
// bit-rate choices and the reading of the device's list texts.
//
// Thread-safety: plain functions and constant tables; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Up to 20 base bit rates (kbps) of one resolution type, in the device's order.
struct BitRateValueList {
    static constexpr int kMaxValues = 20;
    int values[kMaxValues] = {};
    int count = 0;
};

namespace chnlists {

// One resolution and its three numberings.
struct Resolution {
    const wchar_t* text;
    int deviceValue;  // RESOLUTION, SUBRESOLUTION items
    int type;         // the device's resolution and bit-rate tables, 1..8
    int code;         // look-up code, 0..7
};
extern const Resolution kResolutions[8];

// The resolution of a text, or null.
const Resolution* ByText(const std::wstring& text);
// A device value 0..7 to its look-up code; any other value gives 0.
int CodeOfDeviceValue(int value);
// One computed bit-rate choice: value `index` of the value list of the
// resolution `code` stands for, scaled by the frame-rate factor of `frameRate`
// lowered to the next frame-rate step. Codes without a value list give 0.
int ComputeBitRate(const BitRateValueList (&lists)[8], int frameRate, int index, int code);
// The list entries of an older-kind list text ("64,128,256"): each part
// shown with `unit` and carried as its number.
std::vector<std::pair<std::wstring, int>> SplitListText(const std::wstring& text, const wchar_t* unit);
// The type list of a "RESOLUTONLIST:" answer: from its 15th character to
// the one before its last.
std::wstring ResolutionTypeList(const std::wstring& answer);
// The types 1..maxType a type list offers (bit t-1 set for type t).
unsigned OfferedTypes(const std::wstring& typeList, int maxType);

}  // namespace chnlists
