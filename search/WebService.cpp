/*
 * Creates initialised CQuillet objects for the configured service address. The first connection of
 * a query resolves the host, sends a plain HTTP request over a short-lived socket and looks for a
 * known method name in the answer before the object is made; later ones skip that probe. A failed
 * first connection stores its address under a lock and brings up a box on the main window's
 * thread, directly or through a posted message. The socket helpers are used in the order connect,
 * send, receive, and share one non-blocking socket.
 */
#include "search/WebService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "quillet/Quillet.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Thread.h"
#include "win/Window.h"

namespace {

constexpr char kMark[] = "GetHistoryGPSDataCount";
constexpr char kServiceName[] = "DataService";

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as endless. Less than a full millisecond
// counts as 0, which RecvAll treats as time up.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The address of the last failed connection, for the box that names it.
std::mutex failedLock;
std::wstring failedAddress;

// The inner block releases failedLock before the box is shown: ShowWebServiceFailure locks it
// again through WebServiceFailureText, and a std::mutex held twice by one thread would deadlock. A
// worker posts instead, so it does not wait for the operator.
void ReportFailure(const std::wstring& address) {
    {
        std::lock_guard<std::mutex> hold(failedLock);
        failedAddress = address;
    }
    HWND main = program::MainWindow.load();
    if (!main || !win::IsWindow(main)) return;  // before the main window: nothing is shown
    if (win::GetWindowThreadProcessId(main, nullptr) == win::GetCurrentThreadId()) {
        ShowWebServiceFailure(main);
    } else {
        win::PostMessage(main, WM_WEBSERVICE_UNREACHABLE, 0, 0);
    }
}

CQuillet* Fail(const std::wstring& address) {
    ReportFailure(address);
    return nullptr;
}

}  // namespace

// Only IPv4 is asked for, since the result has to fit 32 bits. The inet_aton fallback also reads
// short forms such as "127.1".
std::uint32_t ResolveHostAddress(const char* host) {
    if (!host || !*host) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
        const std::uint32_t a = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(found);
        return a;
    }
    in_addr a{};
    if (::inet_aton(host, &a)) return a.s_addr;
    return 0xFFFFFFFFu;
}

// The socket is non-blocking so that poll, not the system's own connect timeout, limits the wait.
// It stays non-blocking afterwards, which is why SendAll and RecvAll poll before each transfer.
// `sock` is -1 unless the connection stands.
int ConnectTcp(const char* dotted, int port, int& sock, int timeoutMs) {
    sock = -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!dotted || ::inet_pton(AF_INET, dotted, &to.sin_addr) != 1) return -1;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) {
            ::close(s);
            return -1;
        }
        pollfd p{s, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        // A refused connection also makes the socket writable, so only SO_ERROR tells whether the
        // connect succeeded.
        if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error) {
            ::close(s);
            return -1;
        }
    }
    sock = s;
    return 0;
}

// send may take only part of the text, so `done` marks where the next call goes on. The time limit
// applies to each wait, not to the whole text. On failure the socket is already closed and set to
// -1, and the caller must not close it again.
int SendAll(const std::string& text, int& sock) {
    size_t done = 0;
    while (done < text.size()) {
        pollfd p{sock, POLLOUT, 0};
        if (::poll(&p, 1, kProbeTimeoutMs) != 1) break;
        // Without MSG_NOSIGNAL, a peer that has closed the connection would raise SIGPIPE, which
        // ends the process by default.
        const ssize_t n = ::send(sock, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == text.size()) return 0;
    ::close(sock);
    sock = -1;
    return -1;
}

// One deadline covers all the reads, so a peer that trickles bytes cannot extend it. The whole
// reply is searched each time round, so a mark split between two chunks is still found. A timeout
// is no error: it returns what has come so far, possibly 0. The socket stays open for the caller
// to close.
int RecvAll(int sock, std::string& reply, const std::string& mark, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int received = 0;
    char chunk[4096];
    for (;;) {
        if (reply.size() > 1 && reply.find(mark, 1) != std::string::npos) return received;
        const int left = MsLeft(deadline);
        if (left == 0) return received;
        pollfd p{sock, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? received : (reply.clear(), -1);
        const ssize_t n = ::recv(sock, chunk, sizeof chunk, 0);
        if (n == 0) return received;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            reply.clear();
            return -1;
        }
        reply.append(chunk, static_cast<size_t>(n));
        received += static_cast<int>(n);
    }
}

// "Connection: close" has the server close after its answer, so RecvAll can end there instead of
// waiting out its timeout when the mark is absent.
std::string ProbeRequest(const std::string& hostPort) {
    // No compression is offered: the answer is searched as it comes.
    return "GET / HTTP/1.1\r\n"
           "Host: " + hostPort + "\r\n"
           "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n"
           "User-Agent: Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/37.0.2062.120 Safari/537.36\r\n"
           "Accept-Language: zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3\r\n"
           "Accept-Charset: GB2312,utf-8;q=0.7,*;q=0.7\r\n"
           "Connection: close\r\n"
           "\r\n";
}

// `timeoutMs` applies to connecting and to receiving separately, while sending uses
// kProbeTimeoutMs. An answer without the mark counts as failure, even if it is a valid page.
bool ProbeWebServer(const char* dotted, int port, int timeoutMs) {
    if (!dotted || !*dotted) return false;
    int sock = -1;
    if (ConnectTcp(dotted, port, sock, timeoutMs) != 0) return false;
    if (SendAll(ProbeRequest(std::string(dotted) + ":" + std::to_string(port)), sock) != 0) return false;
    std::string reply;
    const int n = RecvAll(sock, reply, kMark, timeoutMs);
    ::close(sock);
    return n > 0 && reply.find(kMark, 1) != std::string::npos;
}

namespace {

// A new object for the configured address; `first` checks the service with
// the probe and tells the operator when it cannot be reached.
CQuillet* Connect(bool first) {
    const std::wstring address = program::GetWebServiceAddress();
    auto fail = [&] { return first ? Fail(address) : nullptr; };
    if (address.size() < 10) return fail();
    const size_t colon = address.find(L':');
    const std::wstring host = colon == std::wstring::npos ? std::wstring() : address.substr(0, colon);
    const std::wstring portText = colon == std::wstring::npos ? address : address.substr(colon + 1);

    const std::uint32_t ip = ResolveHostAddress(win::WideToCp936(host).c_str());
    in_addr a{};
    a.s_addr = ip;
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    // The endpoint carries the resolved address, while InitQuillet also gets the configured text
    // unchanged.
    const std::string endpoint =
        "http://" + std::string(dotted) + ":" + win::WideToCp936(portText) + "//DataService//DataService.asmx";

    // Reads the leading digits and stops once the value passes 65535, so `port` stays at or below
    // 655359 and cannot overflow. For "8080" it goes 8, 80, 808, 8080.
    int port = 0;
    for (wchar_t c : portText) {
        if (c < L'0' || c > L'9' || port > 65535) break;
        port = port * 10 + (c - L'0');
    }
    // The range is checked for every connection, since ConnectTcp would cut a larger port to 16
    // bits; the probe runs for the first one only.
    if (port > 65535 || (first && !ProbeWebServer(dotted, port))) return fail();

    auto* quillet = new CQuillet;
    quillet->SetConnectoin(true);
    if (quillet->InitQuillet(endpoint.c_str(), win::WideToCp936(address).c_str(), kServiceName) != 0) {
        delete quillet;
        return fail();
    }
    return quillet;
}

}  // namespace

CQuillet* ConnectWebService() { return Connect(true); }

CQuillet* ConnectWebServiceAgain() { return Connect(false); }

// CQuillet is a complete type here, so its destructor runs; the header only declares the class.
// Null is accepted.
void FreeWebService(CQuillet* quillet) { delete quillet; }

std::wstring WebServiceFailureText() {
    std::wstring text = GetLangText(L"History_MessageConnectWrapper");
    std::lock_guard<std::mutex> hold(failedLock);
    return failedAddress.empty() ? text : text + L"\n" + failedAddress;
}

// The message is posted, so this returns before the owner handles it. With a null owner the box is
// shown but nothing is posted.
void ShowWebServiceFailure(HWND owner) {
    const UINT answer = kvui::ShowMessageDialog(owner, GetLangText(L"History_Message_ClueOn").c_str(),
                                                WebServiceFailureText().c_str(), 1,
                                                kvui::MB_ICONKIND_EXCLAMATION);
    if (answer == 1 && owner) win::PostMessage(owner, WM_WEBSERVICE_FAILED, 0, 0);
}
