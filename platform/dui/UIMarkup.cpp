/*
 * Turns text mixed with bracketed tags into placed runs and draws them. Tokenize alone decides
 * what counts as a tag, and both MarkupPlainText and LayoutMarkup build on it. LayoutMarkup walks
 * the tokens once, splitting each tag body with Words and carrying a pen position and the current
 * style from token to token. PaintMarkup then works from the finished runs and does not read the
 * markup again. The escaping functions double what Tokenize folds back into one bracket, so the
 * two sides must change together.
 */
#include "dui/UIMarkup.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <limits>

namespace dui {

namespace {

struct Token {
    bool tag = false;
    std::wstring text;  // tag body or plain text
};

// Plain text collects in `text` until a tag or the end of the string flushes it, so no text token
// is empty, though a tag body can be. For example "a{{b{n}c" becomes the text "a{b", the tag "n"
// and the text "c".
std::vector<Token> Tokenize(const std::wstring& s) {
    std::vector<Token> out;
    std::wstring text;
    auto flush = [&] {
        if (!text.empty()) out.push_back({false, std::move(text)});
        // A moved-from string has an unspecified value, so it is cleared before it collects the
        // next text.
        text.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'<' || c == L'{') {
            if (i + 1 < s.size() && s[i + 1] == c) {  // doubled bracket: literal
                text += c;
                ++i;
                continue;
            }
            // A tag ends only at the partner of its own opening bracket, so the other kind may
            // stand inside the body: "{a x>y}" has the body "a x>y".
            wchar_t close = c == L'<' ? L'>' : L'}';
            size_t end = s.find(close, i + 1);
            if (end == std::wstring::npos) {  // unterminated: keep as text
                text += s.substr(i);
                break;
            }
            flush();
            out.push_back({true, s.substr(i + 1, end - i - 1)});
            i = end;
            continue;
        }
        text += c;
    }
    flush();
    return out;
}

std::vector<std::wstring> Words(const std::wstring& s) {
    std::vector<std::wstring> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::iswspace(s[i])) ++i;
        if (i >= s.size()) break;
        size_t j = i;
        if (s[i] == L'\'' || s[i] == L'"') {  // quoted file names with spaces
            // Without a closing quote the word runs to the end of the string. The quotes
            // themselves are dropped: 'my pic.png' 3 gives the words my pic.png and 3.
            size_t e = s.find(s[i], i + 1);
            j = e == std::wstring::npos ? s.size() : e + 1;
            w.push_back(s.substr(i + 1, (e == std::wstring::npos ? s.size() : e) - i - 1));
        } else {
            while (j < s.size() && !std::iswspace(s[j])) ++j;
            w.push_back(s.substr(i, j - i));
        }
        i = j;
    }
    return w;
}

// A tag's number, within the range of skin numbers; `def` without digits.
int ToInt(const std::wstring& s, int def = 0) {
    // wcstol leaves `end` at the start when it finds no number, which tells "px" (gives `def`)
    // from "0". Trailing characters are ignored, so "12px" gives 12.
    wchar_t* end = nullptr;
    const long v = std::wcstol(s.c_str(), &end, 10);
    return end == s.c_str() ? def : ClampSkinNumber(v);
}

}  // namespace

// Only a tag whose body is exactly "n" leaves a trace, as a newline. The text inside links and
// styles stays, while pictures and spacing vanish.
std::wstring MarkupPlainText(const std::wstring& markup) {
    std::wstring out;
    for (const auto& t : Tokenize(markup)) {
        if (!t.tag) out += t.text;
        else if (!t.text.empty() && t.text[0] == L'n' && t.text.size() == 1) out += L'\n';
    }
    return out;
}

void AppendEscapedMarkup(std::wstring& out, const std::wstring& text) {
    // Closing brackets need no doubling, because Tokenize looks for them only after an opening
    // one. Text without an opening bracket is appended in one piece.
    if (text.find_first_of(L"<{") == std::wstring::npos) {
        out += text;
        return;
    }
    for (wchar_t c : text) {
        if (c == L'<' || c == L'{') out += c;
        out += c;
    }
}

std::wstring EscapeMarkup(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    AppendEscapedMarkup(out, text);
    return out;
}

// Spacing tags only move the pen; text and pictures become runs at the pen and move it right by
// their width. Each run copies the style in force at that moment, so a later closing tag does not
// affect it.
TMarkupLayout LayoutMarkup(const std::wstring& markup, const RECT& rc,
                           const MarkupTextMeasure& measureText,
                           const MarkupImageMeasure& measureImage, int lineHeight) {
    TMarkupLayout lay;
    int x = rc.left, y = rc.top, lineH = lineHeight;
    // The first entry of each stack stands for "no tag" and is never popped, so back() is valid
    // even after stray closing tags.
    std::vector<DWORD> colors{0};
    std::vector<int> fonts{-1};
    int bold = 0, underline = 0, link = -1;
    auto grow = [&](const RECT& r) {
        lay.size.cx = std::max<LONG>(lay.size.cx, r.right - rc.left);
        lay.size.cy = std::max<LONG>(lay.size.cy, r.bottom - rc.top);
        if (link >= 0) {
            RECT& l = lay.linkRects[static_cast<size_t>(link)];
            // A link's box starts as an empty rectangle at 0,0. The first run replaces it, since a
            // union would stretch the box to the origin.
            if (l.right <= l.left) {
                l = r;
            } else {
                l.left = std::min(l.left, r.left);
                l.top = std::min(l.top, r.top);
                l.right = std::max(l.right, r.right);
                l.bottom = std::max(l.bottom, r.bottom);
            }
        }
    };
    for (const auto& t : Tokenize(markup)) {
        if (!t.tag) {
            TMarkupRun run;
            run.text = t.text;
            run.color = colors.back();
            run.font = fonts.back();
            run.bold = bold > 0;
            run.underline = underline > 0;
            run.link = link;
            SIZE sz = measureText ? measureText(t.text, run.font, run.bold) : SIZE{0, lineH};
            // A run is at least one line high, so smaller text still gets the full line to be
            // centred in.
            run.rc = RECT{x, y, x + sz.cx, y + std::max<LONG>(sz.cy, lineH)};
            x += sz.cx;
            grow(run.rc);
            lay.runs.push_back(std::move(run));
            continue;
        }
        std::vector<std::wstring> w = Words(t.text);
        if (w.empty()) continue;
        const std::wstring& name = w[0];
        if (name == L"x") {
            x += ToInt(w.size() > 1 ? w[1] : L"");
        } else if (name == L"y") {
            y += ToInt(w.size() > 1 ? w[1] : L"");
        } else if (name == L"n") {
            x = rc.left;
            y += lineH;
        } else if (name == L"i" && w.size() > 1) {
            TMarkupRun run;
            run.kind = TMarkupRun::Image;
            run.image = w[1];
            run.imageCount = std::max(1, ToInt(w.size() > 2 ? w[2] : L"", 1));
            // The index is held inside the list: "i f 3 7" has a count of 3 and shows picture 2,
            // the last one. The count is at least 1, which keeps the clamp bounds in order.
            run.imageIndex = std::clamp(ToInt(w.size() > 3 ? w[3] : L""), 0, run.imageCount - 1);
            run.link = link;
            SIZE sz = measureImage ? measureImage(run.image, run.imageCount) : SIZE{lineH, lineH};
            run.rc = RECT{x, y, x + sz.cx, y + sz.cy};
            x += sz.cx;
            grow(run.rc);
            lay.runs.push_back(std::move(run));
        } else if (name == L"a") {
            // The index is taken before the push, so it names the new entry. `links` and
            // `linkRects` grow together and share this index.
            link = static_cast<int>(lay.links.size());
            lay.links.push_back(w.size() > 1 ? w[1] : L"");
            lay.linkRects.push_back(RECT{});
        } else if (name == L"/a") {
            link = -1;
        } else if (name == L"c" && w.size() > 1) {
            colors.push_back(ParseColor(w[1].c_str()));
        } else if (name == L"/c") {
            if (colors.size() > 1) colors.pop_back();
        } else if (name == L"f" && w.size() > 1) {
            fonts.push_back(ToInt(w[1], -1));
        } else if (name == L"/f") {
            if (fonts.size() > 1) fonts.pop_back();
        } else if (name == L"b") {
            ++bold;
        } else if (name == L"/b") {
            // The floor of zero keeps a stray closing tag from cancelling a later opening one.
            bold = std::max(0, bold - 1);
        } else if (name == L"u") {
            ++underline;
        } else if (name == L"/u") {
            underline = std::max(0, underline - 1);
        }
    }
    return lay;
}

void PaintMarkup(IRenderEngine* render, const TMarkupLayout& layout, DWORD color,
                 const TFontInfo& font, DWORD linkColor) {
    if (!render) return;
    for (const auto& r : layout.runs) {
        if (r.kind == TMarkupRun::Image) {
            TDrawImage img;
            std::wstring attr = L"file='" + r.image + L"'";
            if (r.imageCount > 1) {
                // The picture is the imageIndex-th slice of the file; a slice
                // beyond the coordinate range lies in no image.
                const long long w = r.rc.right - r.rc.left, h = r.rc.bottom - r.rc.top;
                // The slice is as wide as the laid-out run: 16 pixels wide with index 2 gives the
                // source 32,0,48 and the run's height. The product is computed in 64 bits so that
                // it can be checked before it becomes a coordinate.
                const long long left = w * r.imageIndex;
                if (left + w > std::numeric_limits<LONG>::max()) continue;
                attr += L" source='" + std::to_wstring(left) + L",0," + std::to_wstring(left + w) + L"," +
                        std::to_wstring(h) + L"'";
            }
            if (TDrawImage::Parse(attr, &img)) render->DrawImage(r.rc, r.rc, img);
        } else {
            TFontInfo f = font;
            f.bBold = f.bBold || r.bold;
            f.bUnderline = f.bUnderline || r.underline || r.link >= 0;
            // The run's own colour comes first, then the link colour, then the default. As 0 means
            // "none", markup cannot ask for the colour 0.
            DWORD c = r.color ? r.color : r.link >= 0 ? linkColor : color;
            // Not clipped to the run: the row clips, and a display font a
            // little wider than the layout's metrics must not lose glyphs.
            render->DrawText(r.rc, r.text, c, f,
                             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        }
    }
}

}  // namespace dui
