/*
 * Shows web pages in WebKitGTK views and lets map pages call native functions. Each view has its
 * own content manager, whose user scripts define the bound names in the page; a call there posts a
 * message, which comes back through the manager's signal and goes on to CallBound. Load signals
 * write the view's state, which the getters read. Loads, scripts and messages make progress only
 * while the default main context runs, which Update and EvalJs do for a while. The set of live
 * views and the set of bound names have no lock, so calls belong on the GTK thread.
 */
#include "wke/WebKitView.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "win/CodePage.h"

namespace wke {

namespace {

// The signal name in NewManager spells this out again as its detail; the two must stay the same or
// no message arrives.
constexpr const char* kHandler = "norvaneNative";

// Live views, not owned: Create enters a view once it is complete and the destructor takes it out
// first, so OnBound can use every entry.
std::set<WebKitView*>& Views() {
    static std::set<WebKitView*> v;
    return v;
}

// Bound names become globals; a name that is no identifier is never bound.
bool IsIdentifier(const std::string& name) {
    // DefineScript pastes the name between quotes without escaping, so nothing but letters,
    // digits, _ and $ may pass; 2go is refused for its leading digit. The casts are needed because
    // these character tests are undefined for negative values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
    return true;
}

// The names bound so far: every view's pages get them.
std::set<std::string>& DefinedNames() {
    static std::set<std::string> names;
    return names;
}

// Defines a bound name in a map page; other pages get nothing (and what they
// post to the handler is dropped, see OnMessage).
std::string DefineScript(const std::string& name) {
    // The page's function turns its arguments into strings, so f(1, true) posts the name f with
    // the arguments "1" and "true". It returns nothing to the page.
    return "if (location.protocol === '" + std::string(kMapPageScheme) + ":') window['" + name +
           "']=function(){var a=[];for(var i=0;i<arguments.length;++i)a.push(String(arguments[i]));"
           "window.webkit.messageHandlers." + kHandler + ".postMessage({name:'" + name + "',args:a});};";
}

// Runs at document start, so the name exists before the page's own scripts call it, and in the top
// frame only. The manager keeps its own reference to the script.
void AddUserScript(WebKitUserContentManager* manager, const std::string& name) {
    WebKitUserScript* script = webkit_user_script_new(
        DefineScript(name).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

const char* MimeType(const std::string& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},     {".png", "image/png"},
        {".svg", "image/svg+xml"}, {".json", "application/json"}, {".jpg", "image/jpeg"}, {".gif", "image/gif"},
    };
    for (const auto& [ext, type] : types) {
        const size_t n = std::strlen(ext);
        // The ending is compared with its case, and something must precede it: a.js matches, while
        // A.JS falls through to the general type.
        if (file.size() > n && file.compare(file.size() - n, n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

// Answers a map-page address with its file from the map folder, or fails.
void ServeMapPage(WebKitURISchemeRequest* request, gpointer) {
    // 64 shifted by 20 bits is 67108864 bytes, or 64 MiB; a larger file is refused before any of
    // it is read.
    constexpr std::uintmax_t kMaxFile = 64u << 20;
    const std::string file = MapPageFile(webkit_uri_scheme_request_get_path(request));
    std::error_code ec;
    // With an error code the size query reports a missing file through ec instead of throwing,
    // which must not happen inside a GTK callback.
    const std::uintmax_t size = file.empty() ? 0 : std::filesystem::file_size(file, ec);
    std::string bytes;
    if (!file.empty() && !ec && size <= kMaxFile) {
        std::ifstream in(file, std::ios::binary);
        bytes.resize(size);
        // A short or failed read empties the buffer, so that the size comparison below turns it
        // into an error rather than a truncated page.
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) bytes.clear();
    }
    if (file.empty() || ec || size > kMaxFile || bytes.size() != size) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such map page file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes are copied here, and stream and request hold their own references, so the local
    // buffer and both references can go before WebKit has read the data.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), MimeType(file));
    g_object_unref(stream);
    g_bytes_unref(data);
}

void RegisterMapPageScheme() {
    // The static initialiser runs once per process, as the default context is shared by the views
    // and takes a scheme only once.
    static const bool registered = [] {
        webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), kMapPageScheme, &ServeMapPage,
                                               nullptr, nullptr);
        return true;
    }();
    (void)registered;
}

}  // namespace

// Signal handlers get a raw pointer to this, so it lives on the heap at a fixed address and must
// be disconnected before it is freed.
struct WebKitView::State {
    GtkWidget* window = nullptr;  // offscreen home, owned (null once adopted)
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* manager = nullptr;  // this view's, owned
    bool loading = false;
    bool failed = false;
    bool completed = false;
    bool mapPage = false;  // the page shown is a map page
};

namespace {

bool IsMapPageAddress(const char* uri) {
    // The colon belongs to the prefix, so a scheme that only begins with the same letters does not
    // match.
    const std::string prefix = std::string(kMapPageScheme) + ":";
    return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* s = static_cast<WebKitView::State*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        s->loading = true;
        s->completed = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        // From here on the view shows the new page: it decides the bridge.
        s->mapPage = IsMapPageAddress(webkit_web_view_get_uri(view));
    } else if (event == WEBKIT_LOAD_FINISHED) {
        s->loading = false;
        // WebKit also reports the end of a load that failed, so completed and failed can both be
        // true; callers check both.
        s->completed = true;
    }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    static_cast<WebKitView::State*>(data)->failed = true;
    // FALSE lets WebKit carry on with its own handling of the failure.
    return FALSE;
}

// A page's call of a native function; only a map page's is passed on.
void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    if (!static_cast<WebKitView::State*>(data)->mapPage) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(value)) return;
    JSCValue* nameValue = jsc_value_object_get_property(value, "name");
    JSCValue* argsValue = jsc_value_object_get_property(value, "args");
    std::string name;
    std::vector<std::wstring> args;
    // A missing property reads as undefined, not as a string; the name then stays empty and the
    // message is dropped at the end.
    if (jsc_value_is_string(nameValue)) {
        char* text = jsc_value_to_string(nameValue);
        name = text;
        g_free(text);
    }
    if (jsc_value_is_array(argsValue)) {
        JSCValue* len = jsc_value_object_get_property(argsValue, "length");
        int n = jsc_value_to_int32(len);
        g_object_unref(len);
        // The length comes from the page, so at most 64 arguments are taken; a negative length
        // takes none.
        for (int i = 0; i < n && i < 64; ++i) {
            JSCValue* a = jsc_value_object_get_property_at_index(argsValue, static_cast<guint>(i));
            char* text = jsc_value_to_string(a);
            args.push_back(win::Utf8ToWide(text ? text : ""));
            g_free(text);
            g_object_unref(a);
        }
    }
    g_object_unref(nameValue);
    g_object_unref(argsValue);
    if (!name.empty()) CallBound(name, args);
}

// A view's own content manager, so that a message tells which view (and so
// which page) sent it.
WebKitUserContentManager* NewManager(WebKitView::State* state) {
    WebKitUserContentManager* m = webkit_user_content_manager_new();
    // Connected before the handler is registered, so no message can come in unheard.
    g_signal_connect(m, "script-message-received::norvaneNative", G_CALLBACK(OnMessage), state);
    webkit_user_content_manager_register_script_message_handler(m, kHandler);
    // Names bound before this view existed; OnBound adds the later ones.
    for (const std::string& name : DefinedNames()) AddUserScript(m, name);
    return m;
}

}  // namespace

WebKitView::WebKitView() : state_(std::make_unique<State>()) {}

std::unique_ptr<WebView> WebKitView::Create(WebView* related) {
    // Without a display there is no view, and the caller gets null.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    RegisterMapPageScheme();
    std::unique_ptr<WebKitView> v(new WebKitView());
    v->state_->manager = NewManager(v->state_.get());
    auto* rel = dynamic_cast<WebKitView*>(related);
    WebKitWebView* view;
    // A related view shares its web process with the new one. Null, or a view of another class,
    // fails the cast and gives an independent view.
    if (rel) {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", rel->state_->view,
                                            "user-content-manager", v->state_->manager, nullptr));
    } else {
        view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(v->state_->manager));
    }
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Map pages load from their own folder through their own scheme; a file
    // address reaches no other file.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Turns the floating reference into one of our own, which keeps the view alive while MoveInto
    // has it out of any container.
    g_object_ref_sink(view);
    v->state_->view = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), v->state_.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), v->state_.get());
    v->state_->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(v->state_->window), 800, 600);
    gtk_container_add(GTK_CONTAINER(v->state_->window), GTK_WIDGET(view));
    gtk_widget_show_all(v->state_->window);
    Views().insert(v.get());
    return v;
}

void WebKitView::OnBound(const std::string& name) {
    if (!IsIdentifier(name)) return;
    // Without a display there are no WebKit views to tell.
    if (!gtk_init_check(nullptr, nullptr)) return;
    // A name already in the set has its script in every view, so binding it again adds nothing.
    if (!DefinedNames().insert(name).second) return;
    std::string script = DefineScript(name);
    for (WebKitView* v : Views()) {
        // The user script serves pages loaded from now on; the evaluation below it defines the
        // name in the page already shown.
        AddUserScript(v->state_->manager, name);
        webkit_web_view_evaluate_javascript(v->state_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }
}

WebKitView::~WebKitView() {
    Views().erase(this);
    // Both disconnects come first: destroying the widget can still emit signals, and their
    // handlers would write to state that is about to go.
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
    g_signal_handlers_disconnect_by_data(state_->manager, state_.get());
    gtk_widget_destroy(GTK_WIDGET(state_->view));  // leaves its host, if one adopted it
    if (state_->window) gtk_widget_destroy(state_->window);
    g_object_unref(state_->view);
    g_object_unref(state_->manager);
}

void WebKitView::LoadUrl(const std::wstring& url) {
    // Reset here as well, since the start signal comes only later through the main context; a
    // caller asking right after this call would otherwise see the previous page's result.
    state_->failed = false;
    state_->completed = false;
    webkit_web_view_load_uri(state_->view, ResolveUrl(url).c_str());
}

void WebKitView::RunJs(const std::wstring& script) {
    std::string s = win::WideToUtf8(script);
    // No callback is given, so the result and any script error are dropped; -1 means the text ends
    // at its null.
    webkit_web_view_evaluate_javascript(state_->view, s.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Shared by EvalJs and its callback; whichever finishes last frees it.
struct Eval {
    bool done = false;
    bool abandoned = false;  // the caller stopped waiting; the callback frees it
    std::wstring text;
};

void OnEvaluated(GObject* object, GAsyncResult* result, gpointer data) {
    auto* e = static_cast<Eval*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
    if (value) {
        // Undefined and null leave the text empty instead of giving those words; a script that
        // throws yields no value and ends the same way.
        if (!e->abandoned && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* s = jsc_value_to_string(value);
            if (s) e->text = win::Utf8ToWide(s);
            g_free(s);
        }
        g_object_unref(value);
    }
    if (e->abandoned) delete e;
    else e->done = true;
}

}  // namespace

std::wstring WebKitView::EvalJs(const std::wstring& script) {
    std::string s = win::WideToUtf8(script);
    // On the heap because the callback may run after EvalJs has given up and returned.
    auto* e = new Eval;
    webkit_web_view_evaluate_javascript(state_->view, s.c_str(), -1, nullptr, nullptr, nullptr, OnEvaluated, e);
    // The answer comes through the main context; a page that never answers
    // (a script that loops) gives up the wait after 10 s.
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!e->done && g_get_monotonic_time() < deadline) {
        // Does not block, so the deadline is checked even when no event comes; the 1 ms sleep
        // keeps the wait from spinning. Other handlers run in here too, so a bound function can be
        // called before EvalJs returns.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    if (!e->done) {
        // The request is still pending, so the record must stay; OnEvaluated deletes it when the
        // answer comes.
        e->abandoned = true;
        return {};
    }
    std::wstring text = std::move(e->text);
    delete e;
    return text;
}

bool WebKitView::IsLoadingCompleted() const { return state_->completed; }
bool WebKitView::IsLoadingFailed() const { return state_->failed; }

void WebKitView::Resize(int width, int height) {
    // A size below 1 is ignored and the last one stays.
    if (width < 1 || height < 1) return;
    gtk_widget_set_size_request(GTK_WIDGET(state_->view), width, height);
    if (state_->window) gtk_window_resize(GTK_WINDOW(state_->window), width, height);
}

void WebKitView::Show(bool visible) { gtk_widget_set_visible(GTK_WIDGET(state_->view), visible); }

void WebKitView::Update() {
    // Handles at most 64 waiting events and never waits for one, so a busy page cannot hold the
    // caller; the rest are left for the next call.
    for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

GtkWidget* WebKitView::Widget() const { return GTK_WIDGET(state_->view); }
void* WebKitView::NativeWidget() const { return Widget(); }
void WebKitView::MoveInto(GtkWidget* container) {
    GtkWidget* w = GTK_WIDGET(state_->view);
    // GTK adds only a widget without a parent, so the view leaves its old container first, be it
    // the offscreen window or an earlier host.
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    // The offscreen window is needed only until the first move; the null tells Resize and the
    // destructor that it is gone.
    if (state_->window) {
        gtk_widget_destroy(state_->window);
        state_->window = nullptr;
    }
    gtk_container_add(GTK_CONTAINER(container), w);
    gtk_widget_show(w);
}

GtkWidget* WebKitView::Window() const { return state_->window; }

}  // namespace wke
