// The saved-password cipher: round trips in 400-byte blocks, and nothing
// but "no text" for a block that was damaged or made with another key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "cipher/SavedPasswordCipher.h"

namespace {

using cipher::Block;
using cipher::SavedPasswordCipher;

SavedPasswordCipher WithKey(const std::string& key) {
    SavedPasswordCipher c;
    c.SetKey(key);
    return c;
}

TEST(SavedPasswordCipher, RoundTripsTextsUpToTheLimit) {
    SavedPasswordCipher c = WithKey("9e2f7c03b1d6a48");
    for (const std::string& text :
         {std::string(), std::string("id*secret*other*"), std::string(cipher::kMaxPlainText, 'x')}) {
        Block block{};
        ASSERT_TRUE(c.Encipher(text, block));
        auto plain = c.Decipher(block.data(), block.size());
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(*plain, text);
    }
}

TEST(SavedPasswordCipher, SameTextGivesDifferentBlocks) {
    SavedPasswordCipher c = WithKey("9e2f7c03b1d6a48");
    Block a{}, b{};
    ASSERT_TRUE(c.Encipher("id*password-in-clear*", a));
    ASSERT_TRUE(c.Encipher("id*password-in-clear*", b));
    EXPECT_NE(a, b);
    // A marker long enough that random bytes never hold it by chance.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.data()), a.size()).find("password-in-clear"), std::string::npos);
}

TEST(SavedPasswordCipher, RefusesTextThatDoesNotFit) {
    SavedPasswordCipher c = WithKey("k");
    Block block;
    block.fill(7);
    EXPECT_FALSE(c.Encipher(std::string(cipher::kMaxPlainText + 1, 'x'), block));
    EXPECT_EQ(block, Block{});
    EXPECT_FALSE(c.Encipher(std::string("a\0b", 3), block));
}

TEST(SavedPasswordCipher, DamagedOrForeignBlocksGiveNothing) {
    SavedPasswordCipher c = WithKey("9e2f7c03b1d6a48");
    Block block{};
    ASSERT_TRUE(c.Encipher("id*secret*", block));

    EXPECT_FALSE(WithKey("0000000000000000").Decipher(block.data(), block.size()));
    EXPECT_FALSE(c.Decipher(block.data(), block.size() - 1));
    EXPECT_FALSE(c.Decipher(nullptr, block.size()));
    // One flipped bit in the version, salt, nonce, text or tag.
    for (size_t at : {size_t{0}, size_t{5}, size_t{20}, size_t{40}, size_t{250}, cipher::kBlockSize - 1}) {
        Block bad = block;
        bad[at] ^= 0x01;
        EXPECT_FALSE(c.Decipher(bad.data(), bad.size())) << "byte " << at;
    }
    Block zeros{};
    EXPECT_FALSE(c.Decipher(zeros.data(), zeros.size()));
}

TEST(SavedPasswordCipher, OnlyTheFirstSixteenKeyBytesCount) {
    Block block{};
    ASSERT_TRUE(WithKey("0123456789abcdefXYZ").Encipher("t", block));
    EXPECT_EQ(WithKey("0123456789abcdef").Decipher(block.data(), block.size()), "t");
}

// The key is the key text bound to a machine and a user: a block copied to
// another account or machine does not decipher with the key text.
TEST(SavedPasswordCipher, BlocksDecipherOnlyWithTheirMachineAndUser) {
    const std::string key = "9e2f7c03b1d6a48";
    SavedPasswordCipher here;
    here.SetKey(key, "machine-a:1000");
    Block block{};
    ASSERT_TRUE(here.Encipher("id*secret*", block));
    EXPECT_EQ(here.Decipher(block.data(), block.size()), "id*secret*");
    for (const char* other : {"machine-a:1001", "machine-b:1000", ""}) {
        SavedPasswordCipher there;
        there.SetKey(key, other);
        EXPECT_FALSE(there.Decipher(block.data(), block.size())) << other;
    }
    // The program binds to this machine's id and this user's id.
    EXPECT_EQ(cipher::IdentityBinding().substr(cipher::IdentityBinding().rfind(':') + 1),
              std::to_string(::getuid()));
    EXPECT_EQ(WithKey(key).Decipher(block.data(), block.size()), std::nullopt);
}

// Blocks of earlier releases (the key text alone) are still read, whatever
// the binding, until they are written again.
TEST(SavedPasswordCipher, UnboundBlocksOfEarlierReleasesAreRead) {
    SavedPasswordCipher old;
    old.SetKey("9e2f7c03b1d6a48", "");
    Block block{};
    ASSERT_TRUE(old.Encipher("id*secret*", block));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(WithKey("9e2f7c03b1d6a48").Decipher(block.data(), block.size()), "id*secret*");
    Block bound{};
    ASSERT_TRUE(WithKey("9e2f7c03b1d6a48").Encipher("id*secret*", bound));
    EXPECT_EQ(bound[0], 2);
}

// With the user's key, blocks are version 3 and open only with that key:
// the key text, machine and user are public.
TEST(SavedPasswordCipher, UserKeyedBlocksOpenOnlyWithTheUserKey) {
    const std::string userKey = cipher::NewUserKey();
    ASSERT_EQ(userKey.size(), cipher::kUserKeySize);
    EXPECT_NE(cipher::NewUserKey(), userKey);
    SavedPasswordCipher keyed;
    keyed.SetKey("9e2f7c03b1d6a48", "machine-a:1000", userKey);
    Block block{};
    ASSERT_TRUE(keyed.Encipher("id*secret*", block));
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(keyed.Decipher(block.data(), block.size()), "id*secret*");
    SavedPasswordCipher bound;
    bound.SetKey("9e2f7c03b1d6a48", "machine-a:1000");
    EXPECT_FALSE(bound.Decipher(block.data(), block.size()));
    SavedPasswordCipher other;
    other.SetKey("9e2f7c03b1d6a48", "machine-a:1000", cipher::NewUserKey());
    EXPECT_FALSE(other.Decipher(block.data(), block.size()));
    // Version 2 blocks still open with a cipher that holds a user key.
    Block old{};
    ASSERT_TRUE(bound.Encipher("id*old*", old));
    EXPECT_EQ(old[0], 2);
    EXPECT_EQ(keyed.Decipher(old.data(), old.size()), "id*old*");
}

TEST(SavedPasswordCipher, IdentityIsStableHex) {
    std::string id = cipher::IdentityText();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id, cipher::IdentityText());
}

}  // namespace
