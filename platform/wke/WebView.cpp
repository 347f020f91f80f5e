#include "wke/WebView.h"

#include <cctype>
#include <map>
#include <mutex>

#include "wke/WebKitView.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace wke {
namespace {

struct Binding {
    int argCount = 0;
    NativeFunction fn;
};

std::mutex gMutex;
std::map<std::string, Binding>& Bindings() {
    static std::map<std::string, Binding> b;
    return b;
}
ViewFactory& Factory() {
    static ViewFactory f;
    return f;
}

}  // namespace

void BindFunction(const std::string& name, int argCount, NativeFunction fn) {
    {
        std::lock_guard lock(gMutex);
        Bindings()[name] = Binding{argCount, std::move(fn)};
    }
    WebKitView::OnBound(name);
}

void UnbindAll() {
    std::lock_guard lock(gMutex);
    Bindings().clear();
}

bool CallBound(const std::string& name, const std::vector<std::wstring>& args) {
    NativeFunction fn;
    {
        std::lock_guard lock(gMutex);
        auto it = Bindings().find(name);
        if (it == Bindings().end() || !it->second.fn) return false;
        fn = it->second.fn;
    }
    fn(args);
    return true;
}

std::vector<std::string> BoundNames() {
    std::lock_guard lock(gMutex);
    std::vector<std::string> names;
    for (const auto& [name, b] : Bindings()) names.push_back(name);
    return names;
}

std::unique_ptr<WebView> CreateWebView(WebView* related) {
    ViewFactory f;
    {
        std::lock_guard lock(gMutex);
        f = Factory();
    }
    if (f) return f(related);
    return WebKitView::Create(related);
}

void SetViewFactory(ViewFactory factory) {
    std::lock_guard lock(gMutex);
    Factory() = std::move(factory);
}

std::string ResolveUrl(const std::wstring& url) {
    std::string u = win::WideToUtf8(url);
    auto colon = u.find("://");
    if (colon != std::string::npos && colon > 1) return u;  // a scheme (a drive letter has one letter)
    // A query stays as it is; only the path is mapped and encoded.
    std::wstring rel = url, query;
    if (auto q = rel.find(L'?'); q != std::wstring::npos) {
        query = rel.substr(q);
        rel.resize(q);
    }
    std::string path = win::MapPath(win::ProgramFolder() + rel);
    std::string out = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + win::WideToUtf8(query);
}

}  // namespace wke
