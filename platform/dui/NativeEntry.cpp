// The native entry hook; display back ends install the factory.
#include "dui/NativeEntry.h"

#include <atomic>

namespace dui {

namespace {
std::atomic<NativeEntryFactory> entryFactory{nullptr};
}  // namespace

std::unique_ptr<INativeEntry> CreateNativeEntry(HWND hwnd, const RECT& rc,
                                                NativeEntryCallbacks callbacks) {
    NativeEntryFactory f = entryFactory.load();
    return f ? f(hwnd, rc, std::move(callbacks)) : nullptr;
}

void SetNativeEntryFactory(NativeEntryFactory factory) { entryFactory.store(factory); }

}  // namespace dui
