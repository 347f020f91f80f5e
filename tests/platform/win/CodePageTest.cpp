/*
 * Checks conversions between wide text, code page 936, UTF-8 and UTF-16. Valid text must survive a
 * round trip, while characters or bytes that cannot be converted leave a visible mark and keep
 * their neighbours.
 */
#include "win/CodePage.h"

#include <gtest/gtest.h>

using namespace win;

TEST(CodePage, RoundTripsChineseThroughCp936) {
    std::wstring text = L"粤B12345 车辆";
    std::string gbk = WideToCp936(text);
    EXPECT_EQ(gbk.substr(0, 2), std::string("\xD4\xC1"));  // 粤
    EXPECT_EQ(Cp936ToWide(gbk), text);
    EXPECT_EQ(Cp936ToUtf8(gbk), WideToUtf8(text));
    EXPECT_EQ(Utf8ToCp936(WideToUtf8(text)), gbk);
}

TEST(CodePage, UnconvertibleAndBrokenInputBecomeMarksNotLosses) {
    EXPECT_EQ(WideToCp936(L"a\U0001F600b"), "a?b");
    // The literal is split because the hex escape would otherwise take the b as another digit.
    EXPECT_EQ(Cp936ToWide(std::string("a\xFF" "b", 3)), L"a?b");
    // A lead byte cut off at the end of the text.
    EXPECT_EQ(Cp936ToWide(std::string("ab\xD4", 3)), L"ab?");
    EXPECT_EQ(Utf8ToWide("x\xC3"), L"x\uFFFD");
}

TEST(CodePage, Utf16KeepsSurrogatePairs) {
    std::wstring text = L"A\U0001F600中";
    std::u16string u16 = WideToUtf16(text);
    // One unit each for the two plain characters and two for the surrogate pair.
    ASSERT_EQ(u16.size(), 4u);
    EXPECT_EQ(Utf16ToWide(u16), text);
    EXPECT_TRUE(WideToCp936(L"").empty());
    EXPECT_TRUE(Cp936ToWide("").empty());
}

TEST(CodePage, PlainAsciiReadsTheSameInBothEncodings) {
    // The explicit length keeps the embedded NUL and also takes in the literal's terminator.
    const std::string ascii("31.2304\0\x7F Bus-101 ~", 20);
    const std::wstring wide(L"31.2304\0\x7F Bus-101 ~", 20);
    EXPECT_EQ(Cp936ToWide(ascii), wide);
    EXPECT_EQ(Utf8ToWide(ascii), wide);
    // One byte beyond ASCII anywhere: the whole text is converted.
    EXPECT_EQ(Cp936ToWide("12 \xD4\xC1"), L"12 粤");
    EXPECT_EQ(Utf8ToWide("12 \xE7\xB2\xA4"), L"12 粤");
}
