/*
 * Carries stop signals out of the handler, where little is allowed, to a thread that may post
 * window messages. The handler and the watcher share a pipe, and the watcher reads the target
 * window and message from atomics just before posting. PostStopSignals stores both first and then
 * installs the machinery once.
 */
#include "win/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "win/Window.h"

namespace win {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<HWND> g_target{nullptr};
std::atomic<UINT> g_message{0};

void OnStopSignal(int sig) {
    // The handler may interrupt code about to read errno, so the value is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a wake-up; nothing else is safe to do here.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void DefaultAction(int sig) {
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
}

void Watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (!PostMessage(g_target.load(), g_message.load(), byte, 0)) DefaultAction(byte);
    }
}

bool Install() {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return false;
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks the program to end; the next one ends it.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // The pipe and its reader exist before the handlers do, so an early signal has somewhere to
    // go.
    std::thread(&Watch).detach();
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

bool PostStopSignals(HWND hwnd, UINT msg) {
    g_target = hwnd;
    g_message = msg;
    static std::once_flag once;
    static bool installed = false;
    // A failed installation is not retried; later calls return the first result.
    std::call_once(once, [] { installed = Install(); });
    return installed;
}

}  // namespace win
