// The saved-password cipher: a key set from a key text, a 400-byte block
// enciphered from (or deciphered to) a plain text, and an identity text for
// this machine and user.
//
// Block layout: version byte, 16-byte salt, 12-byte nonce, the plain text
// padded with NULs to kMaxPlainText bytes and enciphered with AES-256-GCM,
// then the 16-byte tag. The key is PBKDF2-HMAC-SHA256 of a secret and the
// block's random salt, so every block carries its own key and nonce. The
// secret of version 3 is the key text, NUL, IdentityBinding(), NUL and the
// user's random key (kept in a file of the user's own, outside the program
// folder): every other input is public, so only the user key keeps a copied
// file from deciphering. A block that was damaged or enciphered with another
// key fails the tag check and deciphers to nothing. Blocks of earlier
// releases are still read, so that saved passwords survive until their next
// save writes version 3: version 2 (key text, NUL, IdentityBinding()) and
// version 1 (the key text alone).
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
// The user key: random bytes, made once per user.
inline constexpr size_t kUserKeySize = 32;
// The longest plain text a block holds.
inline constexpr size_t kMaxPlainText = kBlockSize - 1 - kSaltSize - kNonceSize - kTagSize;

using Block = std::array<std::uint8_t, kBlockSize>;

// This machine and user as the key is bound to them: the machine id
// (/etc/machine-id, or the host name when it is missing) and the user id.
std::string IdentityBinding();

class SavedPasswordCipher {
public:
    SavedPasswordCipher() = default;
    SavedPasswordCipher(const SavedPasswordCipher&) = default;
    SavedPasswordCipher& operator=(const SavedPasswordCipher&) = default;
    ~SavedPasswordCipher();
    // The key text (only its first 16 bytes count, as the key buffer holds
    // 16), the identity it is bound to and the user key. Blocks are
    // enciphered as version 3 with a user key; without one as the version 2
    // of earlier releases, or with an empty binding as their version 1.
    void SetKey(std::string_view keyText, std::string_view binding = IdentityBinding(),
                std::string_view userKey = {});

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
    std::string m_userKey;
};

// A fresh user key (kUserKeySize random bytes); empty when no random bytes
// could be had.
std::string NewUserKey();

// A stable text for this machine and user: a hash of IdentityBinding(), as
// 32 lower-case hexadecimal characters. Not a secret.
std::string IdentityText();

}  // namespace cipher
