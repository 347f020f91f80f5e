// The login hand-over record that Norvane writes into the block
// "WifiLogOnInfo" after each login and KvFTPClient reads at its first
// connection: three 32-byte code page 936 texts, each zero-terminated (user
// name, password, server address), then two 32-bit little-endian integers
// (Norvane's login port, the language index).
//
// Thread-safety: constants and plain functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace handover {

constexpr std::size_t kSize = 104;
constexpr std::size_t kField = 32;
constexpr std::size_t kUserAt = 0;
constexpr std::size_t kPasswordAt = 32;
constexpr std::size_t kServerAt = 64;
constexpr std::size_t kPortAt = 96;
constexpr std::size_t kLanguageAt = 100;

inline void PutInt(std::uint8_t* at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::int32_t GetInt(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

}  // namespace handover
