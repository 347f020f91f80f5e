// The saved-password cipher: a key set from a key text, a 400-byte block
// enciphered from (or deciphered to) a plain text, and an identity text for
// this machine and user.
//
// Block layout: version byte, 16-byte salt, 12-byte nonce, the plain text
// padded with NULs to kMaxPlainText bytes and enciphered with AES-256-GCM,
// then the 16-byte tag. The key is PBKDF2-HMAC-SHA256 of the key text bound
// to this machine and user (version 2: key text, NUL, IdentityBinding()) and
// the block's random salt, so every block carries its own key and nonce, and
// a block copied to another account or machine does not decipher even with
// the key text. A block that was damaged or enciphered with another key
// fails the tag check and deciphers to nothing. Version 1 blocks (earlier
// releases: the key text alone) are still read, so that saved passwords
// survive until their next save writes version 2.
//
// Threads: one object per thread; IdentityText may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cipher {

inline constexpr size_t kBlockSize = 400;
inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;
// The longest plain text a block holds.
inline constexpr size_t kMaxPlainText = kBlockSize - 1 - kSaltSize - kNonceSize - kTagSize;

using Block = std::array<std::uint8_t, kBlockSize>;

// This machine and user as the key is bound to them: the machine id
// (/etc/machine-id, or the host name when it is missing) and the user id.
std::string IdentityBinding();

class SavedPasswordCipher {
public:
    // The key text (only its first 16 bytes count, as the key buffer holds
    // 16) and the identity it is bound to. An empty binding enciphers the
    // unbound version 1 that earlier releases wrote.
    void SetKey(std::string_view keyText, std::string_view binding = IdentityBinding());

    // Enciphers `plain` (no NUL inside, at most kMaxPlainText bytes) into
    // `out`. false, with `out` cleared, when the text does not fit or the
    // cipher fails.
    bool Encipher(std::string_view plain, Block& out) const;
    // The plain text of a block, up to its first NUL; nothing when the block
    // has the wrong size or version, was damaged, or was enciphered with
    // another key.
    std::optional<std::string> Decipher(const std::uint8_t* data, size_t size) const;

private:
    std::string m_key;
    std::string m_binding;
};

// A stable text for this machine and user: a hash of IdentityBinding(), as
// 32 lower-case hexadecimal characters. Not a secret.
std::string IdentityText();

}  // namespace cipher
