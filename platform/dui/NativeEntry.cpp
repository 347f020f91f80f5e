// The native entry and hosted widget hooks; display back ends install them.
#include "dui/NativeEntry.h"

#include <atomic>

namespace dui {

namespace {
std::atomic<NativeEntryFactory> entryFactory{nullptr};
std::atomic<NativeWidgetHost> widgetHost{nullptr};
}  // namespace

std::unique_ptr<INativeEntry> CreateNativeEntry(HWND hwnd, const RECT& rc,
                                                NativeEntryCallbacks callbacks) {
    // Loading the pointer once means the factory that was tested is the one called, even if
    // another thread clears it in between.
    NativeEntryFactory f = entryFactory.load();
    return f ? f(hwnd, rc, std::move(callbacks)) : nullptr;
}

void SetNativeEntryFactory(NativeEntryFactory factory) { entryFactory.store(factory); }

bool HostNativeWidget(HWND child, void* widget) {
    NativeWidgetHost h = widgetHost.load();
    // A null widget is refused here, before the host is called; `child` is passed on unchecked for
    // the host to judge.
    return h && widget && h(child, widget);
}

void SetNativeWidgetHost(NativeWidgetHost host) { widgetHost.store(host); }

}  // namespace dui
