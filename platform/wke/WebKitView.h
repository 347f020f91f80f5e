// The web view on WebKitGTK 4.1. Native functions reach the program as script
// messages: a script run at the start of every map page defines each bound
// name as a global that posts {name, args} to the view's message handler;
// scripts go in with webkit_web_view_evaluate_javascript. Each view has its
// own user-content manager, so a message is known by its view: it is passed
// on only while the view shows a map page (committed under kMapPageScheme,
// which this file serves from the map folder). File addresses get no access
// to other files. A view made with a related view shares that view's web
// process.
//
// Until a host window adopts its widget (Widget(), NativeWidget()), a view
// lives in an offscreen window of its own, so hidden views load and run
// scripts. A view takes its widget out of whatever holds it when it goes.
#pragma once

#include <memory>
#include <string>

#include "wke/WebView.h"

typedef struct _GtkWidget GtkWidget;

namespace wke {

class WebKitView : public WebView {
public:
    static std::unique_ptr<WebView> Create(WebView* related);
    // A new binding: defines it in every page from now on and in the pages
    // already loaded.
    static void OnBound(const std::string& name);

    ~WebKitView() override;
    void LoadUrl(const std::wstring& url) override;
    void RunJs(const std::wstring& script) override;
    std::wstring EvalJs(const std::wstring& script) override;
    bool IsLoadingCompleted() const override;
    bool IsLoadingFailed() const override;
    void Resize(int width, int height) override;
    void Show(bool visible) override;
    void Update() override;
    void* NativeWidget() const override;

    // The WebKitWebView widget, for a host that places it as a child.
    GtkWidget* Widget() const;
    // Moves the widget from its offscreen home into a host container.
    void MoveInto(GtkWidget* container);
    // The offscreen window it lives in until adopted (null once adopted).
    GtkWidget* Window() const;

    struct State;

private:
    WebKitView();
    std::unique_ptr<State> state_;
};

}  // namespace wke
