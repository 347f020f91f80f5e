// The text markup of list and tree texts: tags in <> or {} mixed with text.
//   x n      horizontal space of n pixels      y n   line gap of n pixels
//   i f [n [k]]  image f; an image list of n pictures showing picture k
//   a [arg] … /a  link                        c #AARRGGBB … /c  colour
//   b … /b   bold   u … /u underline   f n … /f  font n   n  new line
// "<<" and "{{" write a literal bracket. Unknown tags are dropped.
// Layout turns the markup into runs placed inside a rectangle; painting
// draws the runs through the render engine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dui/UIRender.h"

namespace dui {

struct TMarkupRun {
    enum Kind { Text, Image };
    Kind kind = Text;
    RECT rc{};
    std::wstring text;    // Text
    std::wstring image;   // Image: file name
    int imageCount = 1;   // Image: pictures in the file, side by side
    int imageIndex = 0;   // Image: the picture shown
    DWORD color = 0;      // 0: the caller's colour
    int font = -1;
    bool bold = false;
    bool underline = false;
    int link = -1;        // index into TMarkupLayout::links, -1 outside links
};

struct TMarkupLayout {
    std::vector<TMarkupRun> runs;
    std::vector<std::wstring> links;   // link arguments in order
    std::vector<RECT> linkRects;       // bounding box of each link's runs
    SIZE size{};                       // extent of the laid-out runs
};

// Measures a text run; the default uses the render back end.
using MarkupTextMeasure = std::function<SIZE(const std::wstring& text, int font, bool bold)>;
// Size of one picture of an image file (already divided by its count).
using MarkupImageMeasure = std::function<SIZE(const std::wstring& file, int count)>;

// The markup without its tags (what a plain-text reader sees).
std::wstring MarkupPlainText(const std::wstring& markup);

// `text` as markup that shows it as it stands: brackets that would open a
// tag are doubled. Every text from outside (names from the server, files)
// goes through this before it is joined to markup.
std::wstring EscapeMarkup(const std::wstring& text);
// The same, appended to `out`.
void AppendEscapedMarkup(std::wstring& out, const std::wstring& text);

// Lays the markup out from rc's top-left corner; lines break at "n" tags
// only. Images without a measure are as high as the line and square.
TMarkupLayout LayoutMarkup(const std::wstring& markup, const RECT& rc,
                           const MarkupTextMeasure& measureText,
                           const MarkupImageMeasure& measureImage = nullptr,
                           int lineHeight = 16);

// Link text without a colour of its own.
constexpr DWORD kMarkupLinkColor = 0xFF0000FF;

// Draws laid-out runs; `color` is the default text colour. Link text is
// underlined, in `linkColor` unless the markup gives a colour.
void PaintMarkup(IRenderEngine* render, const TMarkupLayout& layout, DWORD color,
                 const TFontInfo& font, DWORD linkColor = kMarkupLinkColor);

}  // namespace dui
