// Group and device texts come from the platform: any text must read into
// records whose fixed texts stay terminated inside their arrays.
#include "preview/DeviceText.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

template <size_t N>
void CheckTerminated(const wchar_t (&text)[N]) {
    if (std::wmemchr(text, L'\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes as wide characters, one each, so every key and separator is reachable.
    std::wstring text(data, data + size);
    const GroupRecord g = ParseGroupText(text);
    CheckTerminated(g.groupName);
    CheckTerminated(g.parentGroup);
    for (bool full : {true, false}) {
        const DeviceInfoRecord d = ParseDeviceText(text, full);
        CheckTerminated(d.deviceId);
        CheckTerminated(d.deviceName);
        CheckTerminated(d.groupName);
        CheckTerminated(d.model);
        CheckTerminated(d.version);
    }
    return 0;
}
