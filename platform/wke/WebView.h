// The web view the program's maps and geocoding run in: load a page, run
// scripts in it, and let its scripts call native functions bound by name.
// The real view is WebKitGTK (WebKitView.h); tests use FakeWebView.
//
// Threads: every call on the UI thread (the thread that runs the GLib main
// context); native functions are called there too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wke {

class WebView {
public:
    virtual ~WebView() = default;
    // An absolute URL ("file:///…", "http://…") or a path relative to the
    // program folder ("map\\amapMap.html").
    virtual void LoadUrl(const std::wstring& url) = 0;
    // Runs a script; its value is not waited for.
    virtual void RunJs(const std::wstring& script) = 0;
    // Runs a script and answers its value as text (empty on failure).
    virtual std::wstring EvalJs(const std::wstring& script) = 0;
    virtual bool IsLoadingCompleted() const = 0;
    virtual bool IsLoadingFailed() const = 0;
    virtual void Resize(int width, int height) = 0;
    virtual void Show(bool visible) = 0;
    // Lets the engine make progress; called from the control's timer.
    virtual void Update() = 0;
    // The native widget that shows the page (a GtkWidget*), for a host window
    // to place where its control lies; null when the view has none.
    virtual void* NativeWidget() const { return nullptr; }
};

// A native function a page calls by name; the arguments arrive as texts.
using NativeFunction = std::function<void(const std::vector<std::wstring>& args)>;

// Bindings are program-wide: every view, present and future, offers the
// function as a global of its pages. Binding a name again replaces it.
void BindFunction(const std::string& name, int argCount, NativeFunction fn);
void UnbindAll();
// Calls a bound function (the views do this when a page calls it); false
// when nothing is bound by that name.
bool CallBound(const std::string& name, const std::vector<std::wstring>& args);
std::vector<std::string> BoundNames();

// Makes views. `related`: share its web process (hidden helper views).
using ViewFactory = std::function<std::unique_ptr<WebView>(WebView* related)>;
std::unique_ptr<WebView> CreateWebView(WebView* related = nullptr);
// Replaces the factory (tests install the fake); null restores WebKitGTK.
void SetViewFactory(ViewFactory factory);

// The pages beside the program, in its folder "map", are served under their
// own address scheme ("norvane-map:///amapMap.html"): such a page, and only
// such a page, loads files, and only files of that folder (never one of
// the machine's other files, through file addresses or links), and calls
// the bound native functions. Pages of any other address are shown without
// the native functions; file addresses get no access to other files.
inline constexpr const char* kMapPageScheme = "norvane-map";

// Absolute URL of a page address as the program gives it: a path below
// "map\" of the program folder becomes a map-page address, another relative
// path a file address in the program folder.
std::string ResolveUrl(const std::wstring& url);
// The file of the map folder that a map-page address path names (decoded,
// links resolved), or empty when it names none there.
std::string MapPageFile(const std::string& addressPath);

}  // namespace wke
