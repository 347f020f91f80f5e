// Rough edges an operator meets on the real window under Xvfb: the selected
// option of a page's tab row stands out from its background, labels and
// buttons of fixed size hold their texts in every language, and the alarm
// panel's settings popup opens inside the screen from its button at the
// screen's edge.
#include <cairo.h>

#include <cmath>
#include <string>

#include "MainFrmGtkFixture.h"
#include "dui/CairoRender.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PreviewAlarmSet.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

using RoughEdgesTest = MainFrmGtkTest;

// Relative luminance of 0xRRGGBB, 0..1.
double Luminance(std::uint32_t rgb) {
    auto channel = [](std::uint32_t c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 255) + 0.7152 * channel((rgb >> 8) & 255) + 0.0722 * channel(rgb & 255);
}
double Contrast(std::uint32_t a, std::uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t Pixel(cairo_surface_t* shot, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(shot))[x] & 0xFFFFFF;
}

// Every selected, shown option with a text colour of its own for the
// selected state, under `root`.
void SelectedOptions(dui::CControlUI* root, std::vector<dui::COptionUI*>& out) {
    if (!root || !root->IsVisible()) return;
    if (auto* option = static_cast<dui::COptionUI*>(root->GetInterface(L"Option"))) {
        if (option->IsSelected() && option->GetSelectedTextColor() != 0 && !std::wstring(option->GetText()).empty())
            out.push_back(option);
    }
    if (auto* box = static_cast<dui::CContainerUI*>(root->GetInterface(L"Container")))
        for (int i = 0; i < box->GetCount(); ++i) SelectedOptions(box->GetItemAt(i), out);
}

class LanguagesTest : public RoughEdgesTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// On each page with a tab row the selected tab's text stands out from the
// tab's background as drawn on the screen.
TEST_F(RoughEdgesTest, SelectedTabsStandOutFromTheirBackground) {
    LoginMaximised();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    for (const wchar_t* page : {L"Preview_BtSearch", L"Preview_BtStatistics"}) {
        SCOPED_TRACE(win::WideToUtf8(page));
        ASSERT_TRUE(dui::test::Click(pm, page));
        std::vector<dui::COptionUI*> options;
        ASSERT_TRUE(dui::test::PumpUntil([&] {
            options.clear();
            SelectedOptions(pm.GetRoot(), options);
            return !options.empty() && options.front()->GetPos().right > 0;
        }));
        const std::string path = std::string(SCREENSHOT_DIR) + "selected_tabs.png";
        cairo_surface_t* shot = WaitForScreenshot(pm, path);
        ASSERT_TRUE(shot) << "no screenshot";
        for (dui::COptionUI* option : options) {
            const RECT rc = option->GetPos();
            if (rc.right - rc.left < 8 || rc.bottom - rc.top < 8) continue;
            SCOPED_TRACE(win::WideToUtf8(std::wstring(option->GetName())));
            const std::uint32_t background = Pixel(shot, rc.left + 2, rc.top + 2);
            EXPECT_GE(Contrast(background, option->GetSelectedTextColor() & 0xFFFFFF), 3.0)
                << std::hex << "text " << option->GetSelectedTextColor() << " on " << background;
        }
        cairo_surface_destroy(shot);
    }
}

// The alarm panel's settings button sits at the screen's right edge: its
// popup opens above it and wholly inside the screen.
TEST_F(RoughEdgesTest, AlarmSettingsPopupOpensInsideTheScreen) {
    LoginMaximised();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    // Laid out in the window the display has maximised (the display's size
    // comes with its configure): the button is at its right edge.
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        dui::CControlUI* button = dui::test::Find(pm, L"Preview_BtAlarmSet");
        RECT window{};
        win::GetWindowRect(main->GetHWND(), &window);
        return button && window.right == win::GetSystemMetrics(SM_CXSCREEN) &&
               button->GetPos().right > window.right * 3 / 4;
    }));
    ASSERT_TRUE(dui::test::Click(pm, L"Preview_BtAlarmSet"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return main->GetPreview()->GetAlarmSet() != nullptr; }));
    CPreviewAlarmSet* popup = main->GetPreview()->GetAlarmSet();
    RECT screen{0, 0, win::GetSystemMetrics(SM_CXSCREEN), win::GetSystemMetrics(SM_CYSCREEN)};
    RECT rc{};
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(popup->GetHWND()) != FALSE; }));
    ASSERT_TRUE(win::GetWindowRect(popup->GetHWND(), &rc));
    EXPECT_GE(rc.left, screen.left);
    EXPECT_GE(rc.top, screen.top);
    EXPECT_LE(rc.right, screen.right);
    EXPECT_LE(rc.bottom, screen.bottom);
}

// Labels and buttons of a fixed width hold their texts on one line in
// simplified Chinese, traditional Chinese and English, measured as the
// display draws them.
TEST_P(LanguagesTest, FixedLabelsHoldTheirTexts) {
    SetLangIndex(GetParam());
    LoginMaximised();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    struct Case {
        const wchar_t* skin;
        const wchar_t* control;
        const wchar_t* textId;
    };
    const Case cases[] = {
        {L"MainFrm_AlarmInfo.xml", L"MainFrm_ClearAlarm", L"MainFrm_ClearAlarm"},
        {L"MainFrm_DeviceInfo.xml", L"MainFrm_DeviceInfo_StState", L"MainFrm_Device_State"},
        {L"MainFrm_DeviceInfo.xml", L"MainFrm_DeviceInfo_StMedium", L"MainFrm_Device_Medium"},
        {L"RemoteFormat.xml", L"RemoteFormat_Label3", L"RemoteFormat_Format"},
        {L"RemoteControl.xml", L"RemoteControl_btn_dydd", L"RemoteControl_btn_dydd"},
        {L"RemoteControl.xml", L"RemoteControl_btn_sysd", L"RemoteControl_btn_sysd"},
        {L"RemoteControl.xml", L"RemoteControl_btn_factorysetting", L"RemoteControl_btn_factorysetting"},
        {L"RemoteControl.xml", L"RemoteControl_btn_reset", L"RemoteControl_btn_reset"},
        {L"RemoteControl.xml", L"RemoteControl_btn_update", L"RemoteControl_btn_update"},
        {L"RemoteControl.xml", L"RemoteControl_btn_format", L"RemoteControl_btn_format"},
        {L"RemoteControl.xml", L"RemoteControl_btn_GSensorCalibration", L"RemoteControl_btn_GSensorCalibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.control));
        dui::CDialogBuilder builder;
        dui::CControlUI* root = builder.Create(c.skin, nullptr, nullptr, &pm);
        ASSERT_NE(root, nullptr);
        auto* label = static_cast<dui::CLabelUI*>(pm.FindSubControlByName(root, c.control));
        ASSERT_NE(label, nullptr);
        const std::wstring text = GetLangText(c.textId);
        ASSERT_FALSE(text.empty());
        const RECT padding = label->GetTextPadding();
        const SIZE size = dui::CairoMeasureText(pm.GetFontInfo(label->GetFont()), text, dui::DT_SINGLELINE, 0);
        EXPECT_LE(size.cx + padding.left + padding.right + 8, label->GetFixedWidth()) << win::WideToUtf8(text);
        delete root;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguagesTest, ::testing::Values(0, 1, 2));
