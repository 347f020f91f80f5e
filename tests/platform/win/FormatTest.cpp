/*
 * Checks how Windows format strings are translated for the C library, where a plain %s in a wide
 * format must become %ls, and then runs the formatter on real arguments.
 */
#include "win/Format.h"

#include <gtest/gtest.h>

using namespace win;

TEST(Format, WideFormatsTakeWideTextsAsTheSystemWritesThem) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"%s:%d", L"%ls:%d"},     {L"%S", L"%s"},          {L"%hs", L"%s"},    {L"%ls", L"%ls"},
        {L"%-10.3s", L"%-10.3ls"}, {L"%I64d %I64u", L"%lld %llu"}, {L"100%%", L"100%%"}, {L"%c", L"%lc"},
        {L"%ws", L"%ls"},          {L"%5.2f", L"%5.2f"},    {L"%", L"%"},
    };
    for (const Case& c : cases) EXPECT_EQ(TranslateFormat(c.in), c.out) << c.in;
    EXPECT_EQ(TranslateFormat("%s %S %I64d"), "%s %ls %lld");
    // The shifted value needs more than 32 bits, so a length modifier lost in translation would
    // show.
    EXPECT_EQ(Format(L"%s=%d %I64d", L"\u8f66", 7, static_cast<long long>(1) << 40), L"\u8f66=7 1099511627776");
    EXPECT_EQ(Format("%s-%03d", "a", 5), "a-005");
    std::wstring longText(5000, L'x');
    EXPECT_EQ(Format(L"%s", longText.c_str()).size(), 5000u);
}
