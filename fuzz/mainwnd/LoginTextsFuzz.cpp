// The texts the main window reads around a login come from the control and
// the platform: any text must read without overrunning the address field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mainwnd/LoginTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes as wide characters, one each, so every key and separator is reachable.
    const std::wstring text(data, data + size);
    int state = 0, error = 0;
    (void)ParseServerState(text.c_str(), state, error);
    std::wstring address;
    int port = 0;
    ParseWebServiceAddress(text, address, port);
    if (address.size() > 255) std::abort();
    return 0;
}
