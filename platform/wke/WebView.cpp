/*
 * Keeps two program-wide things, the table of native functions by name and the factory that makes
 * views, both behind one mutex, and translates page addresses. BindFunction fills the table and
 * CallBound runs an entry when a page asks for it. ResolveUrl turns the program's paths into URLs,
 * and MapPageFile goes the other way, from a map-page address to a file on disk.
 */
#include "wke/WebView.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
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
// A local static is built on first use, so a binding made while other static objects are still
// being set up finds the table ready.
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
    // Called with the lock released: the mutex is not recursive, so a callee that asks for
    // BoundNames would otherwise block for good.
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
        // The function is copied out and run after the lock ends, so it may itself bind, unbind or
        // call others.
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

namespace {

std::string MapFolder() { return win::MapPath(win::ProgramFolder() + L"map"); }

}  // namespace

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
    const std::string folder = MapFolder() + "/";
    // The slash at the end of folder matters: without it a neighbour such as "map2/a.html" would
    // pass for a map page.
    if (path.compare(0, folder.size(), folder) == 0)
        return std::string(kMapPageScheme) + ":///" + win::EncodeUrlPath(path.substr(folder.size())) + win::WideToUtf8(query);
    return "file://" + win::EncodeUrlPath(path) + win::WideToUtf8(query);
}

std::string MapPageFile(const std::string& addressPath) {
    std::string decoded;
    for (size_t i = 0; i < addressPath.size(); ++i) {
        char c = addressPath[i];
        if (c == '%') {
            if (i + 2 >= addressPath.size() || !std::isxdigit(static_cast<unsigned char>(addressPath[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(addressPath[i + 2])))
                return {};
            // Both digits were checked above, so stoi cannot throw; "%41" gives 'A'.
            c = static_cast<char>(std::stoi(addressPath.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        // A zero byte would cut the path short in c_str().
        if (c == '\0') return {};
        decoded += c;
    }
    // Links and ".." are resolved before the file must lie in the folder.
    char* folder = ::realpath(MapFolder().c_str(), nullptr);
    char* file = ::realpath((MapFolder() + "/" + decoded).c_str(), nullptr);
    std::string out;
    struct stat st {};
    // The character after the shared prefix must be a slash, which rejects both "map2" and the
    // folder itself.
    if (folder && file && std::strncmp(file, folder, std::strlen(folder)) == 0 && file[std::strlen(folder)] == '/' &&
        ::stat(file, &st) == 0 && S_ISREG(st.st_mode)) {
        out = file;
    }
    std::free(folder);
    std::free(file);
    return out;
}

}  // namespace wke
