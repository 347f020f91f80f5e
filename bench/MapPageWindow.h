// A map page of the run folder in WebKitGTK, shown in a window of its own
// (the canvas draws in the page's animation frames), for the benches that
// time the real page: run them under xvfb-run.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "win/CodePage.h"
#include "win/Path.h"
#include "wke/WebKitView.h"
#include "wke/WebView.h"

class MapPageWindow {
public:
    // Loads the page, with no tile server (a plain background), and waits
    // until `readyScript` answers "true".
    bool Open(const std::string& readyScript) {
        // Benchmarks only: WebKit's sandbox cannot start as root in a
        // container, and Xvfb has no GL.
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        win::SetProgramFolder(win::Utf8ToWide(NORVANE_RUN_DIR "/"));
        view_ = wke::CreateWebView();
        auto* webkit = dynamic_cast<wke::WebKitView*>(view_.get());
        if (!webkit) return false;
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 700);
        webkit->MoveInto(window_);
        gtk_widget_show_all(window_);
        view_->LoadUrl(L"map\\amapMap.html?tiles=");
        return WaitFor([&] { return Eval(readyScript) == "true"; });
    }
    ~MapPageWindow() {
        view_.reset();
        if (window_) gtk_widget_destroy(window_);
    }
    std::string Eval(const std::string& script) { return win::WideToUtf8(view_->EvalJs(win::Utf8ToWide(script))); }
    void Run(const std::wstring& script) { view_->RunJs(script); }
    // Runs the display's loop until `done` holds; false after `limitS` seconds.
    static bool WaitFor(const std::function<bool()>& done, int limitS = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
            }
        }
        return true;
    }

private:
    std::unique_ptr<wke::WebView> view_;
    GtkWidget* window_ = nullptr;
};
