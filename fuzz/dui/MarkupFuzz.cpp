// Markup texts of lists and trees mix tags with texts that come from outside
// (escaped first): any markup must lay out and paint, and an escaped text
// must read back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dui/UIMarkup.h"
#include "dui/UIRender.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text(data, data + size);
    const dui::TFontInfo font;
    const dui::MarkupTextMeasure measure = [&font](const std::wstring& run, int, bool bold) {
        dui::TFontInfo f = font;
        f.bBold = bold;
        return dui::HeadlessMeasureText(f, run, 0, 0);
    };
    const dui::TMarkupLayout layout = dui::LayoutMarkup(text, RECT{4, 2, 300, 40}, measure);
    // The headless back end's engine paints nothing; the runs' images are still worked out.
    const auto engine = dui::GetRenderBackend().BeginPaint(nullptr, nullptr, RECT{0, 0, 300, 40});
    dui::PaintMarkup(engine.get(), layout, 0xFF000000, font);
    (void)dui::MarkupPlainText(text);
    if (dui::MarkupPlainText(dui::EscapeMarkup(text)) != text) std::abort();
    return 0;
}
