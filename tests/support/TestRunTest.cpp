// norvane-testrun: tests started together get displays, cookies and folders
// of their own, and nothing a test starts outlives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestProcess.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::Spawn;
using testsupport::TempDir;
using testsupport::WaitChild;
using testsupport::WaitFor;

// What a launched test saw.
struct Seen {
    // Both hold "-" when the variable was unset or empty, because kReport writes that placeholder.
    std::string display, authority, home;
    long pid = 0;
};

// The script of a test that writes what it sees to `out` (whole, by a rename)
// and waits until `stop` exists.
const char kReport[] =
    "echo \"${DISPLAY:--} ${XAUTHORITY:--} $HOME $$\" > \"$0.part\" && mv \"$0.part\" \"$0\";"
    " while [ ! -e \"$1\" ]; do sleep 0.05; done";

// With `sh -c`, the first word after the script becomes `$0` and the second `$1`. So scriptArgs
// {seen0, stop} makes kReport write to seen0 and wait for stop. The result is the launcher's pid,
// not the test's.
pid_t Launch(const std::vector<std::string>& launcherArgs, const std::string& script,
             const std::vector<std::string>& scriptArgs = {}) {
    std::vector<std::string> args = launcherArgs;
    args.insert(args.end(), {"--", "/bin/sh", "-c", script});
    args.insert(args.end(), scriptArgs.begin(), scriptArgs.end());
    return Spawn(NORVANE_TESTRUN, args);
}

// False until all four fields parse, so it can be polled while the report is still to come. Fields
// are split at whitespace, so the "-" placeholders keep the later ones in position.
bool ReadSeen(const std::string& path, Seen* seen) {
    std::istringstream in(ReadFile(path));
    return static_cast<bool>(in >> seen->display >> seen->authority >> seen->home >> seen->pid);
}

// Whether a client with the cookies of `authority` gets onto `display`.
bool Admitted(const std::string& display, const std::string& authority) {
    // Xlib looks up the cookie file through the environment. The setting stays in this process
    // after the call.
    setenv("XAUTHORITY", authority.c_str(), 1);
    Display* d = XOpenDisplay(display.c_str());
    if (d) XCloseDisplay(d);
    return d != nullptr;
}

// Gone, or a zombie that nothing runs in any more.
bool ProcessGone(long pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    // The command name stands in parentheses and may itself contain ')', so the last one counts.
    // In "123 (sh) Z 1" the state letter is two characters after it.
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(TestRun, TestsStartedTogetherGetTheirOwnDisplayCookieAndFolders) {
    TempDir dir;
    constexpr int kTests = 4;
    std::vector<pid_t> launchers;
    for (int i = 0; i < kTests; ++i) {
        // All launchers start before any report is awaited, so their startups overlap. The shared
        // stop file keeps every test alive until the cookies have been compared.
        launchers.push_back(Launch({"--screen", "320x240x24"}, kReport,
                                   {dir / ("seen" + std::to_string(i)), dir / "stop"}));
        ASSERT_GT(launchers.back(), 0);
    }
    std::vector<Seen> seen(kTests);
    for (int i = 0; i < kTests; ++i)
        ASSERT_TRUE(WaitFor([&] { return ReadSeen(dir / ("seen" + std::to_string(i)), &seen[i]); }, 60s)) << i;

    std::set<std::string> displays, homes;
    for (const Seen& s : seen) {
        displays.insert(s.display);
        homes.insert(s.home);
        EXPECT_TRUE(fs::is_directory(s.home)) << s.home;
    }
    EXPECT_EQ(displays.size(), size_t(kTests));
    EXPECT_EQ(homes.size(), size_t(kTests));
    // Each cookie is tried on its own display and on the next one, wrapping round: with four
    // tests, test 3 tries display 0.
    for (int i = 0; i < kTests; ++i) {
        const Seen& next = seen[(i + 1) % kTests];
        EXPECT_TRUE(Admitted(seen[i].display, seen[i].authority)) << seen[i].display;
        EXPECT_FALSE(Admitted(next.display, seen[i].authority)) << "another test's cookie opens " << next.display;
    }

    // Only the file's existence matters to the waiting scripts.
    std::ofstream(dir / "stop").put('\n');
    for (pid_t p : launchers) {
        int status = WaitChild(p, 30s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The servers and the folders went with their tests.
    for (const Seen& s : seen) {
        EXPECT_FALSE(Admitted(s.display, s.authority)) << s.display;
        // The home lies inside the test's folder, so its parent must be gone too.
        EXPECT_FALSE(fs::exists(fs::path(s.home).parent_path())) << s.home;
    }
}

TEST(TestRun, ExitsAsItsTestDidAndEndsWhatTheTestLeftRunning) {
    TempDir dir;
    const std::string left = dir / "left";
    struct Case {
        const char* script;
        bool exited;
        int code;  // exit code or signal
    } cases[] = {
        {"exit 7", true, 7},
        {"kill -SEGV $$", false, SIGSEGV},
        {"sleep 300 & echo $! > \"$0\"; exit 0", true, 0},
    };
    for (const Case& c : cases) {
        int status = WaitChild(Launch({}, c.script, {left}), 30s);
        if (c.exited) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << c.script << ": " << status;
        } else {
            // The launcher itself must die of the signal; an exit code such as 139 would not pass.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.code) << c.script << ": " << status;
        }
    }
    long sleeper = 0;
    ASSERT_TRUE(std::ifstream(left) >> sleeper);
    // Checked once, without polling: the sleeper must have ended by the time its launcher was
    // reaped. Left alone, it would run for 300 seconds.
    EXPECT_TRUE(ProcessGone(sleeper));

    // Without a screen the test sees no display at all.
    std::ofstream(dir / "stop").put('\n');
    // The stop file already exists, so the script reports and leaves its loop at once, and the
    // report can be read right after the wait.
    int status = WaitChild(Launch({}, kReport, {dir / "seen", dir / "stop"}), 30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Seen seen;
    ASSERT_TRUE(ReadSeen(dir / "seen", &seen));
    EXPECT_EQ(seen.display, "-");
    EXPECT_EQ(seen.authority, "-");
}

TEST(TestRun, NamedBlocksThatNobodyHoldsAreRemovedAfterTheTest) {
    // The pid keeps the names of concurrent runs apart.
    const std::string stem = "/dev/shm/norvane." + std::to_string(::geteuid()) + ".testrun" +
                             std::to_string(::getpid());
    const std::string left = stem + "-left", held = stem + "-held";
    // A flock belongs to the open file, so a descriptor inherited across exec would share it.
    // Close-on-exec leaves this process as the holder, and it must stay open until the checks are
    // done.
    int holder = ::open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);  // as a block's holder does

    int status = WaitChild(Launch({}, ": > \"$0\"", {left}), 30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(held));
    ::unlink(held.c_str());
    ::close(holder);
}

TEST(TestRun, AKilledLauncherTakesItsTestAndServerAlongAndTheNextOneClearsItsFolder) {
    TempDir dir;
    pid_t launcher = Launch({"--screen", "320x240x24"}, kReport, {dir / "seen", dir / "stop"});
    ASSERT_GT(launcher, 0);
    Seen seen;
    ASSERT_TRUE(WaitFor([&] { return ReadSeen(dir / "seen", &seen); }, 60s));
    // Shows that the cookie works before the kill, so a later refusal means the server has gone.
    ASSERT_TRUE(Admitted(seen.display, seen.authority));

    ::kill(launcher, SIGKILL);
    // SIGKILL cannot be caught, so the launcher gets no chance to tidy up. The test and server may
    // end slightly later, hence the polling below.
    WaitChild(launcher);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(seen.pid); }, 10s));
    EXPECT_TRUE(WaitFor([&] { return !Admitted(seen.display, seen.authority); }, 10s));

    const fs::path folder = fs::path(seen.home).parent_path();
    // The folder must still be there, or its absence after the next launch would prove nothing.
    EXPECT_TRUE(fs::exists(folder));
    int status = WaitChild(Launch({}, "exit 0"), 30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
