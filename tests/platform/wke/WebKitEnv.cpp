/*
 * Prepares the process environment for WebKit and pumps the default GLib main context until a
 * condition holds.
 */
#include "WebKitEnv.h"

#include <glib.h>
#include <stdlib.h>

namespace wketest {

void PrepareWebKit() {
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
}

bool WaitFor(const std::function<bool()>& done) {
    gint64 deadline = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        // The iteration never blocks, so an idle loop sleeps 2 ms before asking again.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

}  // namespace wketest
