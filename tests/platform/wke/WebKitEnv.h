// What WebKitGTK needs to run in the tests: CI runs them as root in a
// container, where the web process sandbox (bubblewrap) cannot start, so the
// tests (never the program) switch it off; compositing stays off under Xvfb.
#pragma once

#include <functional>

namespace wketest {

void PrepareWebKit();
// Lets the main context run until `done` answers true or 15 s have passed.
bool WaitFor(const std::function<bool()>& done);

}  // namespace wketest
