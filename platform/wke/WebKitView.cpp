#include "wke/WebKitView.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <set>

#include "win/CodePage.h"

namespace wke {

namespace {

constexpr const char* kHandler = "norvaneNative";

std::set<WebKitView*>& Views() {
    static std::set<WebKitView*> v;
    return v;
}

// Bound names become globals; a name that is no identifier is never bound.
bool IsIdentifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
    return true;
}

std::string DefineScript(const std::string& name) {
    return "window['" + name + "']=function(){var a=[];for(var i=0;i<arguments.length;++i)a.push(String(arguments[i]));"
           "window.webkit.messageHandlers." + kHandler + ".postMessage({name:'" + name + "',args:a});};";
}

void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(value)) return;
    JSCValue* nameValue = jsc_value_object_get_property(value, "name");
    JSCValue* argsValue = jsc_value_object_get_property(value, "args");
    std::string name;
    std::vector<std::wstring> args;
    if (jsc_value_is_string(nameValue)) {
        char* s = jsc_value_to_string(nameValue);
        name = s;
        g_free(s);
    }
    if (jsc_value_is_array(argsValue)) {
        JSCValue* len = jsc_value_object_get_property(argsValue, "length");
        int n = jsc_value_to_int32(len);
        g_object_unref(len);
        for (int i = 0; i < n && i < 64; ++i) {
            JSCValue* a = jsc_value_object_get_property_at_index(argsValue, static_cast<guint>(i));
            char* s = jsc_value_to_string(a);
            args.push_back(win::Utf8ToWide(s ? s : ""));
            g_free(s);
            g_object_unref(a);
        }
    }
    g_object_unref(nameValue);
    g_object_unref(argsValue);
    if (!name.empty()) CallBound(name, args);
}

WebKitUserContentManager* Manager() {
    static WebKitUserContentManager* manager = [] {
        WebKitUserContentManager* m = webkit_user_content_manager_new();
        g_signal_connect(m, "script-message-received::norvaneNative", G_CALLBACK(OnMessage), nullptr);
        webkit_user_content_manager_register_script_message_handler(m, kHandler);
        return m;
    }();
    return manager;
}

void AddUserScript(const std::string& name) {
    WebKitUserScript* script = webkit_user_script_new(
        DefineScript(name).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(Manager(), script);
    webkit_user_script_unref(script);
}

}  // namespace

struct WebKitView::State {
    GtkWidget* window = nullptr;  // offscreen home, owned (null once adopted)
    WebKitWebView* view = nullptr;
    bool loading = false;
    bool failed = false;
    bool completed = false;
};

namespace {

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* s = static_cast<WebKitView::State*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        s->loading = true;
        s->completed = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        s->loading = false;
        s->completed = true;
    }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    static_cast<WebKitView::State*>(data)->failed = true;
    return FALSE;
}

}  // namespace

WebKitView::WebKitView() : state_(std::make_unique<State>()) {}

std::unique_ptr<WebView> WebKitView::Create(WebView* related) {
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    std::unique_ptr<WebKitView> v(new WebKitView());
    auto* rel = dynamic_cast<WebKitView*>(related);
    WebKitWebView* view;
    if (rel) {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", rel->state_->view,
                                            "user-content-manager", Manager(), nullptr));
    } else {
        view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(Manager()));
    }
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Pages beside the program load their scripts and styles from their own folder.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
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
    static std::set<std::string> defined;
    if (defined.insert(name).second) AddUserScript(name);
    std::string script = DefineScript(name);
    for (WebKitView* v : Views())
        webkit_web_view_evaluate_javascript(v->state_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
}

WebKitView::~WebKitView() {
    Views().erase(this);
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
    gtk_widget_destroy(GTK_WIDGET(state_->view));  // leaves its host, if one adopted it
    if (state_->window) gtk_widget_destroy(state_->window);
    g_object_unref(state_->view);
}

void WebKitView::LoadUrl(const std::wstring& url) {
    state_->failed = false;
    state_->completed = false;
    webkit_web_view_load_uri(state_->view, ResolveUrl(url).c_str());
}

void WebKitView::RunJs(const std::wstring& script) {
    std::string s = win::WideToUtf8(script);
    webkit_web_view_evaluate_javascript(state_->view, s.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

struct Eval {
    bool done = false;
    bool abandoned = false;  // the caller stopped waiting; the callback frees it
    std::wstring text;
};

void OnEvaluated(GObject* object, GAsyncResult* result, gpointer data) {
    auto* e = static_cast<Eval*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
    if (value) {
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
    auto* e = new Eval;
    webkit_web_view_evaluate_javascript(state_->view, s.c_str(), -1, nullptr, nullptr, nullptr, OnEvaluated, e);
    // The answer comes through the main context; a page that never answers
    // (a script that loops) gives up the wait after 10 s.
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!e->done && g_get_monotonic_time() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    if (!e->done) {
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
    if (width < 1 || height < 1) return;
    gtk_widget_set_size_request(GTK_WIDGET(state_->view), width, height);
    if (state_->window) gtk_window_resize(GTK_WINDOW(state_->window), width, height);
}

void WebKitView::Show(bool visible) { gtk_widget_set_visible(GTK_WIDGET(state_->view), visible); }

void WebKitView::Update() {
    for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

GtkWidget* WebKitView::Widget() const { return GTK_WIDGET(state_->view); }
void* WebKitView::NativeWidget() const { return Widget(); }
void WebKitView::MoveInto(GtkWidget* container) {
    GtkWidget* w = GTK_WIDGET(state_->view);
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    if (state_->window) {
        gtk_widget_destroy(state_->window);
        state_->window = nullptr;
    }
    gtk_container_add(GTK_CONTAINER(container), w);
    gtk_widget_show(w);
}

GtkWidget* WebKitView::Window() const { return state_->window; }

}  // namespace wke
