// Norvane as a process of its own against the simulated platform, over its
// life: the flow link logs in with the operator's login and keeps its
// heartbeats, an exit confirmed in the exit box that then hangs is ended by
// the next start, and SIGTERM or SIGINT ends the program as its own exit does.
// Before the X11 headers, whose macros (Status) clash with its names.
#include "sim/flow/FlowService.h"

#include "tests/mainwnd/NorvaneProgramFixture.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sys/file.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "shell/ProgramState.h"
#include "shell/SharedBlock.h"
#include "win/LockFile.h"
#include "tests/support/SessionBlocks.h"
#include "win/SharedMemory.h"

namespace {

class NorvaneProgramLife : public NorvaneProgramTest {
protected:
    // Waits until the directly logged-in main window shows, maximised: it is
    // mapped at its skin's size and grows to the screen once the start's
    // pages have loaded, so a click placed from its size waits for that.
    Window StartLoggedIn(int port, const std::string& log) {
        norvane = StartNorvane(DirectLogin(port), log);
        if (norvane <= 0) return 0;
        const Window w = WaitForTopLevel(Title(L"MainFrm_StTitle"));
        return w != 0 && WaitForMaximised(w) ? w : 0;
    }

    // Whether the hand-over block of this test's session exists.
    static bool HandOverBlockExists() {
        struct stat st {};
        return ::stat(("/dev/shm" + win::SharedMemoryName(L"WifiLogOnInfo")).c_str(), &st) == 0;
    }

};

TEST_F(NorvaneProgramLife, FlowLinkLogsInWithTheOperatorsLoginAndSendsHeartbeats) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    // The flow service knows the operator only: an accepted login carries
    // the operator's user name and password.
    sim::FlowService flow({{{"admin", "admin123"}}, {}});
    ASSERT_TRUE(flow.Start(sim::ServiceOptions{}));
    setenv("NORVANE_FLOW_PORT", std::to_string(flow.Port()).c_str(), 1);

    ASSERT_NE(StartLoggedIn(port, "norvane.log"), 0u) << ReadFile(dir / "norvane.log");
    EXPECT_TRUE(WaitFor([&] { return flow.Snapshot().acceptedLogins >= 1; }, 10s)) << ReadFile(dir / "norvane.log");
    EXPECT_EQ(flow.Snapshot().refusedLogins, 0);
    // A heartbeat every 20 s.
    EXPECT_TRUE(WaitFor([&] { return flow.Snapshot().heartbeats >= 1; }, 30s));
    EXPECT_EQ(flow.Snapshot().acceptedLogins, 1);
    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "norvane.log");
    // With the debug switch off the link's notes stay out of the terminal,
    // and so do the sound drivers' complaints.
    const std::string log = ReadFile(dir / "norvane.log");
    for (const char* noise : {"登录服务器", "心跳", "runjs", "ALSA lib", "Gtk-CRITICAL"})
        EXPECT_EQ(log.find(noise), std::string::npos) << noise << " in\n" << log;
    flow.Stop();
}

// Holds a process in its exit: a tracer thread lets the process's main
// thread run from system call to system call and stops it for good at the
// entry of the call that starts letting go of its instance block (the lock
// it takes to learn whether it holds the block last; the last step of its
// exit), or at exit_group should that never come. Held there, the process
// keeps its windows and instance block and still dies of SIGKILL, as a
// program that hangs in its exit does.
class ExitHold {
public:
    explicit ExitHold(pid_t pid) : pid_(pid), thread_([this] { Trace(); }) {}
    ~ExitHold() {
        if (!ended_) ::kill(pid_, SIGKILL);
        thread_.join();
        if (!ended_) ::waitpid(pid_, nullptr, __WALL);  // never traced: reaped here
    }
    bool Attached() {
        WaitFor([&] { return attach_ != 0; }, 5s);
        return attach_ > 0;
    }
    bool Held() const { return held_; }
    // The process has ended; its wait status.
    bool Ended() const { return ended_; }
    int ExitStatus() const { return status_; }

private:
    void Trace() {
        if (::ptrace(PTRACE_SEIZE, pid_, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) != 0 ||
            ::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0) {
            attach_ = -1;
            return;
        }
        attach_ = 1;
        for (;;) {
            int st = 0;
            if (::waitpid(pid_, &st, __WALL) != pid_) break;
            if (WIFEXITED(st) || WIFSIGNALED(st)) {
                status_ = st;
                break;
            }
            if (!WIFSTOPPED(st)) continue;
            long signal = 0;
            if (WSTOPSIG(st) == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info{};
                if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                    info.op == PTRACE_SYSCALL_INFO_ENTRY &&
                    (info.entry.nr == SYS_exit_group || LocksInstanceBlock(info))) {
                    held_ = true;  // not resumed: the exit hangs here until a SIGKILL
                    continue;
                }
            } else if (st >> 16 == 0 && WSTOPSIG(st) != SIGTRAP) {
                signal = WSTOPSIG(st);  // a signal for the process: pass it on
            }
            ::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(signal));
        }
        ended_ = true;
    }

    // An exclusive lock asked for on the instance block.
    bool LocksInstanceBlock(const __ptrace_syscall_info& info) const {
        if (info.entry.nr != SYS_flock || info.entry.args[1] != static_cast<std::uint64_t>(LOCK_EX | LOCK_NB))
            return false;
        char target[512] = {};
        const std::string fd = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(info.entry.args[0]);
        if (::readlink(fd.c_str(), target, sizeof target - 1) <= 0) return false;
        return std::string(target) == "/dev/shm" + win::SharedMemoryName(L"KvNorvane");
    }

    const pid_t pid_;
    std::atomic<int> attach_{0};
    std::atomic<bool> held_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> status_{0};
    std::thread thread_;
};

TEST_F(NorvaneProgramLife, ExitConfirmedThenHungIsEndedByTheNextStart) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    const Window mainWindow = StartLoggedIn(port, "first.log");
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "first.log");
    const pid_t first = norvane;
    norvane = -1;  // the hold owns it now
    ExitHold hold(first);
    ASSERT_TRUE(hold.Attached()) << std::strerror(errno);

    // The caption's close button (top right), then OK in the exit box.
    ASSERT_TRUE(WaitForMaximised(mainWindow));
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &attrs));
    // A click the window takes before its maximised layout misses the
    // button: click again until the box shows (it is modal, and lies far
    // from the corner).
    Window box = 0;
    for (int attempt = 0; attempt < 10 && !box; ++attempt) {
        ClickIn(mainWindow, attrs.width - 14, 14);
        WaitFor(
            [&] {
                return (box = FindTopLevelWhere(display, [](const XWindowAttributes& a, const std::string&) {
                            return a.width == 360 && a.height == 180;
                        })) != 0;
            },
            6s);
    }
    ASSERT_NE(box, 0u) << "no exit box";
    std::this_thread::sleep_for(300ms);
    ClickIn(box, 220, 158);
    ASSERT_TRUE(WaitFor([&] { return hold.Held(); }, 20s)) << ReadFile(dir / "first.log");
    // What the exit releases is gone before the process ends.
    EXPECT_FALSE(HandOverBlockExists());

    SharedBlock state(L"KvNorvane");
    ASSERT_TRUE(state.Open());
    EXPECT_EQ(ReadInstanceState(state), kInstanceExiting);

    // The next start ends the hanging instance and starts itself.
    norvane = StartNorvane(DirectLogin(port), "second.log");
    ASSERT_GT(norvane, 0);
    EXPECT_TRUE(WaitFor([&] { return hold.Ended(); }, 30s)) << ReadFile(dir / "second.log");
    EXPECT_TRUE(WIFSIGNALED(hold.ExitStatus()) && WTERMSIG(hold.ExitStatus()) == SIGKILL);
    EXPECT_NE(WaitForTopLevel(Title(L"MainFrm_StTitle")), 0u) << ReadFile(dir / "second.log");
    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "second.log");
    EXPECT_EQ(ReadInstanceState(state), kInstanceRunning);
    state.Close();
}

// The stop signals end the program as its exit does: its own exit code, the
// hand-over block with the operator's password gone, the lock file free and
// the next start a plain one.
class NorvaneStopSignal : public NorvaneProgramLife, public ::testing::WithParamInterface<int> {};

TEST_P(NorvaneStopSignal, EndsTheProgramCleanly) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    ASSERT_NE(StartLoggedIn(port, "first.log"), 0u) << ReadFile(dir / "first.log");
    ASSERT_TRUE(WaitFor(HandOverBlockExists, 30s));
    // The instance state, the hand-over and the upload tool's show request.
    ASSERT_GE(testsupport::SessionBlocks().size(), 3u);

    ASSERT_EQ(::kill(norvane, GetParam()), 0);
    const int status = testsupport::WaitChild(norvane, 30s);
    norvane = -1;
    ASSERT_NE(status, -1) << "Norvane does not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(HandOverBlockExists());
    // No shared block of the run is left behind.
    EXPECT_EQ(testsupport::SessionBlocks(), std::vector<std::string>{});
    win::ExclusiveFile lock;
    EXPECT_TRUE(lock.Open(win::Utf8ToWide((app / "Norvane.dat").string())));
    lock.Close();

    ASSERT_NE(StartLoggedIn(port, "second.log"), 0u) << ReadFile(dir / "second.log");
    EXPECT_TRUE(testsupport::StillRunning(norvane));
}

// The system's close command (a window manager's Alt+F4: a delete request)
// ends the loop without the exit box; the main window outlives the loop, the
// operator's password does not.
TEST_F(NorvaneProgramLife, SystemCloseEndsTheProgramWithoutTheHandOverBlock) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    const Window mainWindow = StartLoggedIn(port, "norvane.log");
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    ASSERT_TRUE(WaitFor(HandOverBlockExists, 30s));

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = mainWindow;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, mainWindow, False, NoEventMask, &close);
    XFlush(display);
    const int status = testsupport::WaitChild(norvane, 30s);
    norvane = -1;
    ASSERT_NE(status, -1) << "Norvane does not end";
    EXPECT_FALSE(HandOverBlockExists());
}

INSTANTIATE_TEST_SUITE_P(Signals, NorvaneStopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
