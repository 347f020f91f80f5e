// The saved-password file "PassWordInfor.dat" may be damaged or foreign. The
// first byte picks what the rest is:
//   even: the file's bytes, deciphered and, when they open, handed to the
//         login list as its passwords;
//   odd:  the plain text a file holds: enciphered, deciphered again (it must
//         come back as it was) and handed to the login list; with the next
//         byte above 127 one byte of the block is changed first (the block
//         must then not open).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cipher/SavedPasswordCipher.h"
#include "shell/login/SavedLogins.h"

namespace {

constexpr const char* kKey = "fuzz-key";
constexpr const char* kIdentity = "0123456789abcdef0123456789abcdef";

SavedLoginList Logins() {
    SavedLoginList list;
    list.Parse("<UserLonginInfor><User UserName=\"admin\" ServerIp=\"127.0.0.1\" ServerPort=\"6601\" Language=\"0\" "
               "issave=\"3\"/><User UserName=\"harbour\" ServerIp=\"10.0.0.2\" ServerPort=\"6601\" Language=\"1\" "
               "issave=\"0\"/></UserLonginInfor>");
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    cipher::SavedPasswordCipher cipher;
    cipher.SetKey(kKey, cipher::IdentityBinding(), std::string(cipher::kUserKeySize, 'u'));
    SavedLoginList list = Logins();
    const std::uint8_t mode = data[0];
    ++data, --size;
    if (mode % 2 == 0) {
        if (auto plain = cipher.Decipher(data, size)) (void)list.AssignPasswords(*plain, kIdentity);
        return 0;
    }
    std::size_t damage = 0;
    if (size > 0 && data[0] > 127) damage = 1 + data[0] % (cipher::kBlockSize - 1);
    const std::string plain(reinterpret_cast<const char*>(data), size);
    cipher::Block block;
    if (!cipher.Encipher(plain, block)) return 0;
    if (damage) block[damage] ^= 0x5A;
    const auto back = cipher.Decipher(block.data(), block.size());
    if (damage ? back.has_value() : !back || *back != plain) std::abort();
    if (back) (void)list.AssignPasswords(*back, kIdentity);
    return 0;
}
