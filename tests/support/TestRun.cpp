// norvane-testrun: runs one test program with nothing shared with the tests
// that run beside it (ctest -j, and other checkouts on the same machine).
//
//   norvane-testrun [--screen WxHxD] -- PROGRAM [ARG]...
//
// The test gets a private folder that goes with it: HOME, TMPDIR,
// XDG_RUNTIME_DIR (and with it the window registry and the names of shared
// memory blocks) and the XDG cache, config, data and state folders point into
// it. With --screen it also gets an X server of its own: Xvfb picks a free
// display itself and names it on a pipe (-displayfd), so two servers that
// start together never share a number, and it admits only clients with the
// fresh random cookie of the test's own authority file. Without --screen the
// test sees no display.
//
// The launcher is the test's parent and a child subreaper: when the test
// ends, however it ends, the X server and whatever the test left running are
// ended too, the named shared memory blocks it left are removed, and the
// launcher exits as the test did (same code, same signal).
// TERM, INT and HUP are passed on to the test. If the launcher itself is
// killed, the test and the server die with it (parent-death signal), and the
// next launcher removes its folder.
//
// Single-threaded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kServerStartSeconds = 30;
constexpr int kEndGraceMilliseconds = 5000;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "norvane-testrun: %s\n", what.c_str());
    std::exit(125);
}

std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return base && *base == '/' ? base : "/tmp";
}

// Makes the test's folder and holds a lock in it for the launcher's life
// (closed on exec: the test does not hold it).
std::string MakePrivateFolder() {
    std::string tmpl = TempBase() + "/norvane-run.XXXXXX";
    if (!::mkdtemp(tmpl.data())) Fail("cannot make a private folder: " + std::string(std::strerror(errno)));
    for (const char* sub : {"/home", "/tmp", "/runtime"}) {
        if (::mkdir((tmpl + sub).c_str(), 0700) != 0) Fail("cannot make " + tmpl + sub);
    }
    // Locked before it takes its name, so a sweep never finds it unlocked.
    int lock = ::open((tmpl + "/lock.new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || ::rename((tmpl + "/lock.new").c_str(), (tmpl + "/lock").c_str()) != 0)
        Fail("cannot lock " + tmpl);
    return tmpl;
}

void RemoveFolder(const std::string& folder) {
    std::error_code ec;
    if (fs::remove_all(folder, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    // A test may leave folders it made unwritable: open them up and retry.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(folder, ec);
}

// Removes the folders of launchers that were killed (a ctest time-out kills
// the launcher too): their lock is free.
void SweepDeadFolders() {
    const std::string base = TempBase();
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> dead;
    while (dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "norvane-run.", 12) != 0) continue;
        const std::string folder = base + "/" + e->d_name;
        int lock = ::open((folder + "/lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock < 0) continue;
        struct stat st {};
        if (::fstat(lock, &st) == 0 && st.st_uid == ::getuid() && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
            dead.push_back(folder);
        ::close(lock);
    }
    ::closedir(dir);
    for (const auto& folder : dead) RemoveFolder(folder);
}

// An authority file with one entry for any display (family "wild", no
// number): the server reads its cookie with -auth, the clients through
// XAUTHORITY.
void WriteAuthority(const std::string& path) {
    unsigned char cookie[16];
    if (::getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie)) Fail("no random cookie");
    std::string entry;
    auto counted = [&entry](const void* data, std::size_t size) {
        entry.push_back(static_cast<char>(size >> 8));
        entry.push_back(static_cast<char>(size & 0xFF));
        entry.append(static_cast<const char*>(data), size);
    };
    entry += "\xFF\xFF";  // FamilyWild
    counted("", 0);       // address
    counted("", 0);       // display number
    counted("MIT-MAGIC-COOKIE-1", 18);
    counted(cookie, sizeof cookie);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()) || ::close(fd) != 0)
        Fail("cannot write " + path);
}

// In a forked child: dies with the launcher, takes the launcher's signal
// mask off and runs `argv`.
[[noreturn]] void ExecChild(pid_t launcher, const sigset_t& mask, std::vector<std::string> args) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != launcher) ::_exit(127);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "norvane-testrun: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts Xvfb in its own process group (a terminal's Ctrl+C reaches the test,
// and the server ends after it) and waits until it names its display.
// Answers the display number; any end of the launcher before that ends the
// server.
int TryStartServer(const std::string& folder, const std::string& screen, const sigset_t& mask, int signals,
                   pid_t* server, std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) Fail("no pipe");
    const std::string auth = folder + "/Xauthority", log = folder + "/Xvfb.log";
    WriteAuthority(auth);
    const pid_t launcher = ::getpid();
    *server = ::fork();
    if (*server < 0) Fail("cannot fork");
    if (*server == 0) {
        ::setpgid(0, 0);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The write end stays open across exec; its number is the argument.
        int report = ::fcntl(fds[1], F_DUPFD, 3);
        ExecChild(launcher, mask,
                  {"Xvfb", "-displayfd", std::to_string(report), "-auth", auth, "-nolisten", "tcp", "-screen", "0",
                   screen});
    }
    ::close(fds[1]);
    setenv("XAUTHORITY", auth.c_str(), 1);

    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(kServerStartSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waits[2] = {{fds[0], POLLIN, 0}, {signals, POLLIN, 0}};
        int n = left > 0 ? ::poll(waits, 2, static_cast<int>(left)) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::kill(*server, SIGKILL);
            ::close(fds[0]);
            error = "Xvfb named no display within " + std::to_string(kServerStartSeconds) + " s\n" + ReadText(log);
            return -1;
        }
        if (waits[1].revents) {
            // A server that ends is seen on the pipe; another signal stops us.
            signalfd_siginfo info;
            if (::read(signals, &info, sizeof info) == sizeof info && info.ssi_signo == SIGCHLD) continue;
            ::kill(*server, SIGKILL);
            Fail("stopped while Xvfb started");
        }
        char c;
        ssize_t got = ::read(fds[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {  // the server is gone before it named a display
            ::kill(*server, SIGKILL);
            ::close(fds[0]);
            error = "Xvfb did not start\n" + ReadText(log);
            return -1;
        }
        if (c == '\n') break;
        if (c < '0' || c > '9' || number.size() > 8) {
            ::kill(*server, SIGKILL);
            Fail("Xvfb named a display that is no number");
        }
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty()) Fail("Xvfb named an empty display");
    return std::stoi(number);
}

// Servers starting side by side can reach for one display number at once,
// and the loser may give up or stall: it is started again.
int StartServer(const std::string& folder, const std::string& screen, const sigset_t& mask, int signals,
                pid_t* server) {
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int display = TryStartServer(folder, screen, mask, signals, server, error);
        if (display >= 0) return display;
        ::waitpid(*server, nullptr, 0);
    }
    Fail(error);
}

// The processes whose parent is this one: what the test left running has
// been handed to us (child subreaper).
std::vector<pid_t> Children() {
    std::vector<pid_t> out;
    const pid_t self = ::getpid();
    DIR* dir = ::opendir("/proc");
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        std::string stat = ReadText("/proc/" + std::string(e->d_name) + "/stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            out.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
    return out;
}

// Ends the server (TERM first, so it removes its lock and socket) and every
// other child, and reaps them all.
void EndEverything(pid_t server) {
    if (server > 0) ::kill(server, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEndGraceMilliseconds);
    for (;;) {
        for (pid_t p : Children()) {
            if (p != server || Clock::now() > deadline) ::kill(p, SIGKILL);
        }
        int status = 0;
        pid_t r = ::waitpid(-1, &status, WNOHANG);
        if (r < 0 && errno == ECHILD) return;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Removes the user's named blocks (win::SharedMemoryName) that nobody holds
// any more. Each test's blocks have names of its own, and a program ended
// without its destructors leaves its blocks behind; a block nobody holds
// starts zeroed for its next opener anyway, and an opener that loses the race
// with the removal starts over, so removing one changes nothing for anyone.
void RemoveUnheldBlocks() {
    const std::string prefix = "norvane." + std::to_string(::geteuid()) + ".";
    DIR* dir = ::opendir("/dev/shm");
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string path = std::string("/dev/shm/") + e->d_name;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat mine {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 && mine.st_uid == ::geteuid() &&
            ::lstat(path.c_str(), &named) == 0 && mine.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

double Seconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One line per test for scripts/test-cpu.sh: wall seconds, then user + sys
// seconds of everything the test ran (itself and what it waited for, the X
// server, what it left running), of the test process tree alone, the sys part
// of the whole, and the command.
void LogUsage(const char* log, Clock::time_point started, const rusage& test, const std::vector<std::string>& args) {
    rusage all{};
    ::getrusage(RUSAGE_CHILDREN, &all);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    std::string line = std::to_string(wall) + " " + std::to_string(Seconds(all)) + " " +
                       std::to_string(Seconds(test)) + " " +
                       std::to_string(all.ru_stime.tv_sec + all.ru_stime.tv_usec / 1e6);
    for (const auto& arg : args) line += " " + arg;
    line += "\n";
    // One write on an append-only descriptor: lines from tests running together do not mix.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, line.data(), line.size()) < 0) {}
    ::close(fd);
}

[[noreturn]] void ExitAs(int status) {
    if (WIFEXITED(status)) std::exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGABRT;
    // The test has dumped its core already, if any.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    std::exit(128 + sig);
}

}  // namespace

int main(int argc, char** argv) {
    std::string screen;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc) screen = argv[++i];
        else Fail("usage: norvane-testrun [--screen WxHxD] -- PROGRAM [ARG]...");
    }
    if (i + 1 >= argc) Fail("usage: norvane-testrun [--screen WxHxD] -- PROGRAM [ARG]...");
    std::vector<std::string> test(argv + i + 1, argv + argc);

    // Signals arrive on a descriptor; children get the old mask back.
    sigset_t handled, old;
    sigemptyset(&handled);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, s);
    ::sigprocmask(SIG_BLOCK, &handled, &old);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0) Fail("no signalfd");
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    SweepDeadFolders();
    const std::string folder = MakePrivateFolder();
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/home/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/home/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder + "/home/.local/state").c_str(), 1);
    // Neither the desktop's display nor its session bus.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) unsetenv(name);

    pid_t server = -1;
    if (!screen.empty()) {
        const int display = StartServer(folder, screen, old, signals, &server);
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    }

    const pid_t launcher = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) Fail("cannot fork");
    if (child == 0) ExecChild(launcher, old, test);

    const auto started = Clock::now();
    rusage testUsage{};
    int status = 0;
    for (bool ended = false; !ended;) {
        signalfd_siginfo info;
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        if (info.ssi_signo != SIGCHLD) {
            ::kill(child, static_cast<int>(info.ssi_signo));
            continue;
        }
        // Reap what ended; the test's own end ends the loop.
        rusage usage{};
        for (pid_t r; (r = ::wait4(-1, &status, WNOHANG, &usage)) > 0;) {
            if (r == child) {
                testUsage = usage;
                ended = true;
                break;
            }
            if (r == server) server = -1;
        }
    }
    const int testStatus = status;
    EndEverything(server);
    RemoveUnheldBlocks();
    RemoveFolder(folder);
    if (const char* log = std::getenv("NORVANE_TEST_CPU_LOG"); log && *log) LogUsage(log, started, testUsage, test);
    ExitAs(testStatus);
}
