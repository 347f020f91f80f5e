/*
 * Stands in for a browser view in tests: scripts and loads are only recorded, and evaluated
 * scripts are answered from a table. While a FakeViews lives, the view factory makes tracked views
 * that are listed in it and drop out when destroyed. A test reads the recorded scripts back as
 * argument lists through a small parser of script calls and quoted literals.
 */
#include "wke/FakeWebView.h"

#include <algorithm>
#include <cwctype>
#include <cwchar>

namespace wke {
namespace {

class TrackedView : public FakeWebView {
public:
    explicit TrackedView(FakeViews* owner) : owner_(owner) {}
    ~TrackedView() override {
        // Calls back into the owner, so a FakeViews must outlive the views its factory made.
        if (owner_) owner_->Forget(this);
    }

private:
    FakeViews* owner_;
};

bool NamePart(wchar_t c) { return std::iswalnum(c) || c == L'_' || c == L'$'; }

// A script literal from `at` (just past its opening quote) to its closing
// quote, unescaped; `at` ends past the closing quote.
std::wstring Unquote(const std::wstring& s, size_t& at, wchar_t quote) {
    std::wstring out;
    // Reads n hex digits and moves `at` past them: for \x41 it yields A and skips two characters.
    auto hex = [&](size_t from, size_t n) {
        const std::wstring digits = s.substr(from, n);
        at = from + n;
        return static_cast<wchar_t>(std::wcstoul(digits.c_str(), nullptr, 16));
    };
    while (at < s.size() && s[at] != quote) {
        wchar_t c = s[at++];
        if (c != L'\\' || at >= s.size()) {
            out += c;
            continue;
        }
        c = s[at++];
        switch (c) {
            case L'n': out += L'\n'; break;
            case L'r': out += L'\r'; break;
            case L't': out += L'\t'; break;
            case L'x': out += hex(at, 2); break;
            case L'u': out += hex(at, 4); break;
            default: out += c;
        }
    }
    // Without a closing quote this ends one past the end of the text, so callers test the position
    // before reading on.
    ++at;
    return out;
}

}  // namespace

std::vector<std::vector<std::wstring>> FakeWebView::CallsOf(const std::wstring& function) const {
    std::vector<std::vector<std::wstring>> calls;
    const std::wstring opening = function + L"(";
    for (const std::wstring& s : scripts) {
        for (size_t at = s.find(opening); at != std::wstring::npos; at = s.find(opening, at + 1)) {
            // A longer name that merely ends in this one is no call of it: go( is not counted
            // inside logo(1), but is in map.go(1).
            if (at > 0 && NamePart(s[at - 1])) continue;
            std::vector<std::wstring> args;
            size_t i = at + opening.size();
            while (i < s.size() && s[i] != L')') {
                while (i < s.size() && s[i] == L' ') ++i;
                if (i < s.size() && (s[i] == L'\'' || s[i] == L'"')) {
                    const wchar_t quote = s[i++];
                    args.push_back(Unquote(s, i, quote));
                } else {
                    // An unquoted argument runs to the next comma or parenthesis, so f('a',2)
                    // gives a and 2.
                    const size_t end = std::min(s.find_first_of(L",)", i), s.size());
                    args.push_back(s.substr(i, end - i));
                    i = end;
                }
                while (i < s.size() && s[i] == L' ') ++i;
                if (i < s.size() && s[i] == L',') ++i;
            }
            calls.push_back(std::move(args));
        }
    }
    return calls;
}

void FakeWebView::LoadUrl(const std::wstring& url) {
    loads.push_back(url);
    completed = false;
    failed = false;
}

std::wstring FakeWebView::EvalJs(const std::wstring& script) {
    scripts.push_back(script);
    auto it = answers.find(script);
    return it == answers.end() ? std::wstring() : it->second;
}

FakeViews::FakeViews() {
    SetViewFactory([this](WebView* related) -> std::unique_ptr<WebView> {
        auto v = std::make_unique<TrackedView>(this);
        v->related = related;
        // Copied at creation: changing the field later affects only views made afterwards.
        v->nativeWidget = nativeWidget;
        views.push_back(v.get());
        return v;
    });
}

FakeViews::~FakeViews() { SetViewFactory(nullptr); }

void FakeViews::Forget(FakeWebView* view) { views.erase(std::remove(views.begin(), views.end(), view), views.end()); }

}  // namespace wke
