// Texts and attribute values: formatting with Windows' wide conventions,
// rectangles, colours, image attributes and the headless text metrics.
#include <gtest/gtest.h>

#include "dui/UIRender.h"

namespace {

// Wide format strings follow Windows: %s and %ls take wide text, %S and %hs take narrow text.
// %5.1f pads 3.14 to five places, "  3.1", and %% leaves one percent sign.
TEST(DuiString, FormatTakesWideTextsForPercentS) {
    dui::CDuiString s;
    s.Format(L"%s=%d %c|%S|%5.1f%%", L"speed", 42, L'k', "narrow", 3.14);
    EXPECT_EQ(s, L"speed=42 k|narrow|  3.1%");
    // 1 << 40 needs more than 32 bits; cut to its low 32 bits it would print as 0.
    s.Format(L"%I64d %ls %hs", static_cast<long long>(1) << 40, L"wide", "small");
    EXPECT_EQ(s, L"1099511627776 wide small");
    // 5000 characters and two brackets make 5002, so a long result must not be cut.
    std::wstring longText(5000, L'x');
    s.Format(L"[%s]", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
}

TEST(DuiString, Helpers) {
    dui::CDuiString s(L"Preview_BtMax");
    EXPECT_EQ(s.Find(L"Bt"), 8);
    EXPECT_EQ(s.Find(L'z'), -1);
    EXPECT_EQ(s.Left(7), L"Preview");
    EXPECT_EQ(s.Mid(8), L"BtMax");
    // A start beyond the 13 characters gives an empty text, not an exception.
    EXPECT_EQ(s.Mid(99), L"");
    EXPECT_EQ(s.Right(3), L"Max");
    EXPECT_EQ(s.CompareNoCase(L"preview_btmax"), 0);
    // Replace changes the text in place and returns how many matches it replaced.
    EXPECT_EQ(s.Replace(L"Max", L"Min"), 1);
    EXPECT_EQ(s, L"Preview_BtMin");
    dui::CDuiString null(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(null.IsEmpty());
}

TEST(AttributeValues, RectsColoursAndFlags) {
    // Missing numbers stay 0, spaces around numbers are skipped, a leading non-number gives an
    // all-zero rectangle, and huge values are held to 1000000 either way.
    struct Case {
        const wchar_t* text;
        RECT rect;
    } cases[] = {
        {L"1,2,3,4", {1, 2, 3, 4}},
        {L" 10 , 20,30 ,40", {10, 20, 30, 40}},
        {L"-5,0,5", {-5, 0, 5, 0}},
        {L"", {0, 0, 0, 0}},
        {L"x,1", {0, 0, 0, 0}},
        {L"99999999999,-99999999999", {1000000, -1000000, 0, 0}},
    };
    for (const auto& c : cases) {
        RECT r = dui::ParseRect(c.text);
        EXPECT_EQ(r.left, c.rect.left) << c.text;
        EXPECT_EQ(r.top, c.rect.top) << c.text;
        EXPECT_EQ(r.right, c.rect.right) << c.text;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.text;
    }
    // Eight digits include alpha; six digits leave alpha at 0. The # is optional.
    EXPECT_EQ(dui::ParseColor(L"#FF102030"), 0xFF102030u);
    EXPECT_EQ(dui::ParseColor(L"00ff00"), 0x0000FF00u);
    EXPECT_TRUE(dui::ParseBool(L"TRUE"));
    EXPECT_FALSE(dui::ParseBool(L"1"));
    EXPECT_EQ(dui::ParseInt(L"2147483647"), 1000000) << "damaged sizes stay in range";
}

TEST(AttributeValues, ImageAttributes) {
    dui::TDrawImage img;
    ASSERT_TRUE(dui::TDrawImage::Parse(
        L"file='UI\\MessageDialog\\BK.png' source='222,0,333,120' corner='111,0,0,0' mask='#FFFF00FF'",
        &img));
    EXPECT_EQ(img.sImageName, L"UI\\MessageDialog\\BK.png");
    EXPECT_TRUE(img.hasSource);
    EXPECT_EQ(img.rcSource.left, 222);
    EXPECT_EQ(img.rcSource.bottom, 120);
    EXPECT_EQ(img.rcCorner.left, 111);
    EXPECT_EQ(img.dwMask, 0xFFFF00FFu);
    EXPECT_FALSE(img.hasDest);

    // A text without any key='value' pair is taken whole as the file name.
    ASSERT_TRUE(dui::TDrawImage::Parse(L"mainfrm_enable_server.png", &img));
    EXPECT_EQ(img.sImageName, L"mainfrm_enable_server.png");
    EXPECT_FALSE(dui::TDrawImage::Parse(L"", &img));
    EXPECT_FALSE(dui::TDrawImage::Parse(L"source='1,2,3,4'", &img)) << "no file";
    // Values may stand in single or double quotes.
    EXPECT_TRUE(dui::TDrawImage::Parse(L"file='a.png' dest='1,2,3,4' fade=\"128\" xtiled='true'", &img));
    EXPECT_TRUE(img.hasDest);
    EXPECT_EQ(img.uFade, 128);
    EXPECT_TRUE(img.bTiledX);
    EXPECT_TRUE(dui::TDrawImage::Parse(L"file='a.png' source='1,2", &img)) << "an unclosed value ends the list";
}

TEST(HeadlessMetrics, WidthsLinesAndWrapping) {
    dui::TFontInfo font;
    font.iSize = 12;
    // Four narrow characters at half the font size: 4 x 6 = 24. One line is 14 high.
    SIZE s = dui::HeadlessMeasureText(font, L"abcd", dui::DT_SINGLELINE, 0);
    EXPECT_EQ(s.cx, 24);
    EXPECT_EQ(s.cy, 14);
    s = dui::HeadlessMeasureText(font, L"\u8f66\u8f86", dui::DT_SINGLELINE, 0);
    EXPECT_EQ(s.cx, 24) << "wide characters take the full size";
    // Ten characters need 60, so a limit of 30 gives two lines of five, 2 x 14 = 28 high, although
    // the text has no space to break at.
    s = dui::HeadlessMeasureText(font, L"abcdefghij", dui::DT_WORDBREAK, 30);
    EXPECT_EQ(s.cx, 30);
    EXPECT_EQ(s.cy, 28);
    s = dui::HeadlessMeasureText(font, L"", dui::DT_SINGLELINE, 0);
    EXPECT_EQ(s.cx, 0);
}

}  // namespace
