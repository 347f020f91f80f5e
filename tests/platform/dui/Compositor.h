// A compositing manager on the Xvfb display of a test, for layered windows.
#pragma once

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include "dui/test/DuiTest.h"

namespace gtktest {

// A compositing manager (xcompmgr) on the test's display while it lives, so
// layered windows show translucent.
class Compositor {
public:
    Compositor() = default;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    ~Compositor() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Starts it and waits until GTK sees the screen composited.
    bool Start() {
        gchar* argv[] = {const_cast<gchar*>("xcompmgr"), nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                           nullptr, &pid_, &error)) {
            g_clear_error(&error);
            return false;
        }
        return dui::test::PumpUntil(
            [] { return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE; }, 10000);
    }

private:
    GPid pid_ = 0;
};

}  // namespace gtktest
