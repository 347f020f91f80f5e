// Automation values of the control's interface: short, long, float, BOOL, text
// and one pointer to a long. Texts are wide (the system's text type).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlink {

enum class VT : std::uint8_t { Empty, I2, I4, R4, Bool, Text, PI4 };

struct Value {
    VT type = VT::Empty;
    std::int32_t i = 0;        // I2, I4, Bool
    float f = 0.0f;            // R4
    std::wstring s;            // Text
    std::int32_t* p = nullptr; // PI4

    static Value Short(std::int16_t v) { Value x; x.type = VT::I2; x.i = v; return x; }
    static Value Long(std::int32_t v) { Value x; x.type = VT::I4; x.i = v; return x; }
    static Value Float(float v) { Value x; x.type = VT::R4; x.f = v; return x; }
    static Value Bool(bool v) { Value x; x.type = VT::Bool; x.i = v ? 1 : 0; return x; }
    static Value Text(std::wstring v) { Value x; x.type = VT::Text; x.s = std::move(v); return x; }
    static Value LongPtr(std::int32_t* v) { Value x; x.type = VT::PI4; x.p = v; return x; }
};

using Args = std::vector<Value>;

}  // namespace dravlink
