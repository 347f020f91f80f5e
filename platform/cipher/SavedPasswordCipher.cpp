/*
 * Turns a short text into a fixed-size authenticated block and back. SetKey must come first, as
 * both directions build their secret from the three strings it stores. Encipher picks the version
 * from which of those strings are set, draws a fresh salt and nonce, derives the key and seals the
 * block. Decipher takes version, salt and nonce from the block itself and repeats the derivation,
 * so the same strings must be set again. The identity functions supply the text that ties a key to
 * one machine and user.
 */
#include "cipher/SavedPasswordCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace cipher {

namespace {

constexpr std::uint8_t kUnbound = 1;  // key text alone (read only)
constexpr std::uint8_t kBound = 2;    // key text bound to machine and user (read only)
constexpr std::uint8_t kUserKeyed = 3;  // bound, and the user's random key
constexpr size_t kKeySize = 32;
// PBKDF2 rounds: the key text is short and fixed, so the rounds only slow a
// search over key texts down; the file is read once per login.
constexpr int kKdfRounds = 10000;
constexpr size_t kSaltAt = 1;
constexpr size_t kNonceAt = kSaltAt + kSaltSize;
// The text starts at 1 + 16 + 12 = 29 and holds 355 bytes, so the tag starts at 384 and ends at
// 400. Stored blocks depend on these offsets.
constexpr size_t kTextAt = kNonceAt + kNonceSize;
constexpr size_t kTagAt = kTextAt + kMaxPlainText;
static_assert(kTagAt + kTagSize == kBlockSize);

// Lets Ctx free the context on each early return.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Wipes a key when it goes out of scope.
struct KeyBytes {
    std::uint8_t bytes[kKeySize] = {};
    ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Holds references only, so it must not outlive the strings it is built from.
struct Secrets {
    const std::string& keyText;
    const std::string& binding;
    const std::string& userKey;
};

// The secret the key is derived from, by version.
std::string KeyInput(std::uint8_t version, const Secrets& s) {
    if (version == kUnbound) return s.keyText;
    std::string input = s.keyText;
    input.push_back('\0');
    input += s.binding;
    if (version == kUserKeyed) {
        input.push_back('\0');
        input += s.userKey;
    }
    return input;
}

bool DeriveKey(std::uint8_t version, const Secrets& secrets, const std::uint8_t* salt, KeyBytes& key) {
    std::string input = KeyInput(version, secrets);
    const bool ok = PKCS5_PBKDF2_HMAC(input.data(), static_cast<int>(input.size()), salt,
                                      static_cast<int>(kSaltSize), kKdfRounds, EVP_sha256(),
                                      static_cast<int>(kKeySize), key.bytes) == 1;
    // The joined secret is a copy of its own, so it is wiped here whether or not the derivation
    // worked.
    OPENSSL_cleanse(input.data(), input.size());
    return ok;
}

// The block's header (version, salt, nonce) is authenticated as well.
bool Seal(const KeyBytes& key, Block& block) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters to OpenSSL: cipher, nonce length, then key and nonce, and the tag can be
    // read only after the final call. The update without an output buffer feeds in the 29 header
    // bytes as authenticated data. The text is enciphered in place and always at full length, so
    // the block does not show how long the password is.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, block.data() + kNonceAt) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, block.data(), kTextAt) != 1 ||
        EVP_EncryptUpdate(ctx.get(), block.data() + kTextAt, &len, block.data() + kTextAt,
                          kMaxPlainText) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), block.data() + kTextAt + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, block.data() + kTagAt) != 1) {
        return false;
    }
    return true;
}

// The deciphered bytes reach plain before the tag is checked in the final call, so on false the
// caller must discard them.
bool Open(const KeyBytes& key, const std::uint8_t* data, std::uint8_t* plain) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    std::uint8_t tag[kTagSize];
    std::memcpy(tag, data + kTagAt, kTagSize);
    return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
           EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, data + kNonceAt) == 1 &&
           EVP_DecryptUpdate(ctx.get(), nullptr, &len, data, kTextAt) == 1 &&
           EVP_DecryptUpdate(ctx.get(), plain, &len, data + kTextAt, kMaxPlainText) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), plain + len, &len) == 1;
}

}  // namespace

void SavedPasswordCipher::SetKey(std::string_view keyText, std::string_view binding, std::string_view userKey) {
    // The old secrets are wiped before assign, which may free their buffer or leave the tail of a
    // longer one behind.
    OPENSSL_cleanse(m_key.data(), m_key.size());
    OPENSSL_cleanse(m_userKey.data(), m_userKey.size());
    m_key.assign(keyText.substr(0, 16));
    m_binding.assign(binding);
    m_userKey.assign(userKey);
}

SavedPasswordCipher::~SavedPasswordCipher() {
    OPENSSL_cleanse(m_key.data(), m_key.size());
    OPENSSL_cleanse(m_userKey.data(), m_userKey.size());
}

bool SavedPasswordCipher::Encipher(std::string_view plain, Block& out) const {
    out.fill(0);
    // Decipher stops at the first NUL, so a text with one inside would come back cut short; it is
    // refused instead.
    if (plain.size() > kMaxPlainText || plain.find('\0') != std::string_view::npos) return false;
    // Work happens in a local block, so out stays zeroed unless every step succeeds.
    Block block{};
    // The binding is looked at first: when it is empty the block is version 1, even with a user
    // key set.
    block[0] = m_binding.empty() ? kUnbound : m_userKey.empty() ? kBound : kUserKeyed;
    KeyBytes key;
    // Salt and nonce lie next to each other, so one call for 28 bytes fills both.
    if (RAND_bytes(block.data() + kSaltAt, kSaltSize + kNonceSize) != 1 ||
        !DeriveKey(block[0], Secrets{m_key, m_binding, m_userKey}, block.data() + kSaltAt, key)) {
        return false;
    }
    std::memcpy(block.data() + kTextAt, plain.data(), plain.size());
    if (!Seal(key, block)) return false;
    out = block;
    return true;
}

std::optional<std::string> SavedPasswordCipher::Decipher(const std::uint8_t* data, size_t size) const {
    // The order of the tests matters: data[0] is read only once the pointer and size are known to
    // be good.
    if (!data || size != kBlockSize || (data[0] != kUnbound && data[0] != kBound && data[0] != kUserKeyed))
        return std::nullopt;
    // Without the user key a version 3 block cannot open: not even tried.
    if (data[0] == kUserKeyed && m_userKey.empty()) return std::nullopt;
    KeyBytes key;
    if (!DeriveKey(data[0], Secrets{m_key, m_binding, m_userKey}, data + kSaltAt, key)) return std::nullopt;
    std::uint8_t plain[kMaxPlainText + 16] = {};
    if (!Open(key, data, plain)) {
        OPENSSL_cleanse(plain, sizeof plain);
        return std::nullopt;
    }
    // A text of the full 355 bytes has no NUL after it, so the length is capped. An empty password
    // comes back as an empty string, which differs from no result.
    std::string text(reinterpret_cast<const char*>(plain), strnlen(reinterpret_cast<const char*>(plain), kMaxPlainText));
    OPENSSL_cleanse(plain, sizeof plain);
    return text;
}

// Check for an empty result before passing it to SetKey: Encipher treats an empty user key as none
// and writes an older version.
std::string NewUserKey() {
    std::string key(kUserKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) return {};
    return key;
}

// The result feeds the key of version 2 and 3 blocks, so a changed machine id or user id leaves
// them undecipherable.
std::string IdentityBinding() {
    std::string machine;
    std::ifstream in("/etc/machine-id");
    // Reading with >> stops at white space, which drops the file's trailing newline.
    if (!(in >> machine) || machine.empty()) {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        machine = host;
    }
    return machine + ":" + std::to_string(::getuid());
}

std::string IdentityText() {
    std::string input = "norvane-identity:" + IdentityBinding();
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // Uses the first 16 of the digest's 32 bytes, high half first: 0xA3 becomes "a3".
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace cipher
