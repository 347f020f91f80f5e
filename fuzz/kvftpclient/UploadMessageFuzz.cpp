// Bytes from the upload service, as KvFTPClient's receive thread takes them:
// one message after the other until the link would be dropped, then the
// stored rules of every device shown as the rules page parses them.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "kvftpclient/KvFTPMainDlg.h"
#include "kvftpclient/ParameterConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    if (size > 60000 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fds[1], data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    {
        // A tool of its own per input: queued chunks and result rows go with it.
        CKvFTPMainDlg tool(L"WifiLogOnInfo-fuzz", L"KvFTPProcess-fuzz");
        while (tool.HandleServerMessage(fds[0]) != 0) {
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    // The rules messages that were kept, parsed as a device's tabs.
    for (const std::wstring& name : {std::wstring(L""), std::wstring(L"d")}) g_ParameterConfig.ShowDeviceRules(L"id", name);
    return 0;
}
