// Image attribute parsing and the headless render back end.
#include "dui/UIRender.h"

#include <atomic>
#include <memory>

#include "win/Window.h"
#include <cwctype>

namespace dui {

namespace {

// Characters that HeadlessMeasureText counts at the full font size. The last range can only match
// where wchar_t is wider than 16 bits.
bool IsWide(wchar_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

class NullRenderEngine final : public IRenderEngine {
public:
    void PushClip(const RECT&, int, int) override {}
    void PopClip() override {}
    void FillRect(const RECT&, DWORD) override {}
    void FillGradient(const RECT&, DWORD, DWORD, bool) override {}
    void DrawLine(const RECT&, int, DWORD) override {}
    void DrawRect(const RECT&, int, DWORD) override {}
    void DrawRoundRect(const RECT&, int, int, int, DWORD) override {}
    // Reports success, so a caller that checks the result sees the picture as drawn.
    bool DrawImage(const RECT&, const RECT&, const TDrawImage&) override { return true; }
    void DrawText(const RECT&, const std::wstring&, DWORD, const TFontInfo&, UINT) override {}
};

class HeadlessRenderBackend final : public IRenderBackend {
public:
    const char* Name() const override { return "headless"; }
    // Returns an engine rather than null, so PaintNativeWindow still runs its paint callback under
    // this back end.
    std::unique_ptr<IRenderEngine> BeginPaint(HWND, CPaintManagerUI*, const RECT&) override {
        return std::make_unique<NullRenderEngine>();
    }
    void EndPaint(HWND, IRenderEngine*) override {}
    SIZE MeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                     int maxWidth) override {
        return HeadlessMeasureText(font, text, style, maxWidth);
    }
};

HeadlessRenderBackend headless;
// A plain pointer without ownership: an installed back end must stay alive until another one is
// set and nobody still uses it.
std::atomic<IRenderBackend*> current{&headless};

// Reads `key='value'` pairs; values may be quoted with ' or ".
bool NextPair(const std::wstring& s, size_t* pos, std::wstring* key, std::wstring* value) {
    // `*pos` moves only after a complete pair, past the closing quote. A malformed pair returns
    // false just as the end of the string does, so the caller's loop stops there and keeps the
    // pairs read before it.
    size_t p = *pos;
    while (p < s.size() && std::iswspace(s[p])) ++p;
    if (p >= s.size()) return false;
    size_t k = p;
    while (p < s.size() && s[p] != L'=' && !std::iswspace(s[p])) ++p;
    *key = s.substr(k, p - k);
    while (p < s.size() && std::iswspace(s[p])) ++p;
    if (p >= s.size() || s[p] != L'=') return false;
    ++p;
    while (p < s.size() && std::iswspace(s[p])) ++p;
    if (p >= s.size()) return false;
    wchar_t quote = s[p];
    if (quote != L'\'' && quote != L'"') return false;
    // The value runs to the next quote of the same kind, so it may hold the other kind but not its
    // own.
    size_t end = s.find(quote, p + 1);
    if (end == std::wstring::npos) return false;
    *value = s.substr(p + 1, end - p - 1);
    *pos = end + 1;
    return true;
}

}  // namespace

bool TDrawImage::Parse(const std::wstring& attribute, TDrawImage* out) {
    *out = TDrawImage{};
    out->sDrawString = attribute;
    // Without an equals sign the whole string is the image name, spaces included.
    if (attribute.find(L'=') == std::wstring::npos) {
        out->sImageName = attribute;
        return !attribute.empty();
    }
    size_t pos = 0;
    std::wstring key, value;
    while (NextPair(attribute, &pos, &key, &value)) {
        // Both keys set the same field, so the later one in the string wins. Keys not listed here
        // are skipped without ending the parse.
        if (key == L"file" || key == L"res") {
            out->sImageName = value;
        } else if (key == L"dest") {
            out->rcDest = ParseRect(value.c_str());
            // The flag tells a rectangle given as all zeros from one that was not given.
            out->hasDest = true;
        } else if (key == L"source") {
            out->rcSource = ParseRect(value.c_str());
            out->hasSource = true;
        } else if (key == L"corner") {
            out->rcCorner = ParseRect(value.c_str());
        } else if (key == L"mask") {
            out->dwMask = ParseColor(value.c_str());
        } else if (key == L"fade") {
            out->uFade = static_cast<BYTE>(ParseInt(value.c_str()));
        } else if (key == L"hole") {
            out->bHole = ParseBool(value.c_str());
        } else if (key == L"xtiled") {
            out->bTiledX = ParseBool(value.c_str());
        } else if (key == L"ytiled") {
            out->bTiledY = ParseBool(value.c_str());
        }
    }
    return !out->sImageName.empty();
}

SIZE HeadlessMeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                         int maxWidth) {
    int size = font.iSize > 0 ? font.iSize : 12;
    int lineHeight = size + 2;
    int width = 0, lineWidth = 0, lines = 1;
    for (wchar_t c : text) {
        // In single-line style a newline is measured like an ordinary character.
        if (c == L'\n' && !(style & DT_SINGLELINE)) {
            ++lines;
            lineWidth = 0;
            continue;
        }
        // Half sizes round up: size 13 gives 7 for a narrow character and 13 for a wide one.
        int w = IsWide(c) ? size : (size + 1) / 2;
        // Wrapping happens between characters, not words. At size 12 and `maxWidth` 20, "abcd"
        // reaches 18 after three characters; the fourth would make 24 and starts line two, so the
        // result is 18 by 28. The test for `lineWidth` above zero lets a character wider than the
        // limit stand alone on its line instead of adding an empty one.
        if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE) && maxWidth > 0 &&
            lineWidth > 0 && lineWidth + w > maxWidth) {
            ++lines;
            lineWidth = 0;
        }
        lineWidth += w;
        if (lineWidth > width) width = lineWidth;
    }
    return SIZE{width, lines * lineHeight};
}

IRenderBackend& GetRenderBackend() { return *current.load(); }
void SetRenderBackend(IRenderBackend* backend) { current.store(backend ? backend : &headless); }

void PaintNativeWindow(HWND hwnd, const std::function<void(IRenderEngine& engine, const RECT& client)>& paint) {
    RECT update{};
    if (!win::GetUpdateRect(hwnd, &update, FALSE)) return;
    // Validated before the back end is asked, so the update area is cleared even when no engine
    // comes back, and an invalidation made by `paint` is not wiped out afterwards.
    win::ValidateRect(hwnd, nullptr);
    RECT client{};
    win::GetClientRect(hwnd, &client);
    // Looked up once, so BeginPaint and EndPaint reach the same back end even if `paint` installs
    // another.
    IRenderBackend& backend = GetRenderBackend();
    std::unique_ptr<IRenderEngine> engine = backend.BeginPaint(hwnd, nullptr, update);
    if (!engine) return;
    paint(*engine, client);
    // The engine is still alive here; it is released only when the function returns.
    backend.EndPaint(hwnd, engine.get());
}

}  // namespace dui
