/*
 * Runs the built prockill program against real child processes and checks which of them it ends.
 * The targets are copies of the system's sleep program whose file names carry the test's own
 * process id, so parallel runs do not hit each other's processes. A helper collects prockill's
 * wait status together with its captured output, and the tests compare both with a silent exit of
 * 0.
 */
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace testsupport;

namespace {

// Without NORVANE_RUN_DIR the path is ./prockill, relative to the current directory.
std::string Prockill() {
    const char* run = std::getenv("NORVANE_RUN_DIR");
    return std::string(run ? run : ".") + "/prockill";
}

std::string SleepProgram() {
    for (const char* p : {"/usr/bin/sleep", "/bin/sleep"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

// Runs prockill with `args`; answers its wait status and what it printed.
int RunProckill(const std::vector<std::string>& args, std::string* printed, const std::string& program = Prockill()) {
    // The directory is new for this run, so out.txt holds nothing from an earlier one, and it is
    // read after WaitChild, when the program has finished writing.
    TempDir dir;
    std::string out = dir / "out.txt";
    int status = WaitChild(Spawn(program, args, out));
    std::ifstream in(out);
    std::ostringstream ss;
    ss << in.rdbuf();
    *printed = ss.str();
    return status;
}

}  // namespace

TEST(Prockill, EndsEveryExactMatchAndSparesOtherCase) {
    ASSERT_FALSE(SleepProgram().empty());
    TempDir dir;
    std::string name = "kvtarget_" + std::to_string(getpid());
    std::string other = "KvTarget_" + std::to_string(getpid());
    // Separate subdirectories let two executables carry the same file name.
    ASSERT_TRUE(CopyProgram(SleepProgram(), dir / ("1/" + name)));
    ASSERT_TRUE(CopyProgram(SleepProgram(), dir / ("2/" + name)));
    ASSERT_TRUE(CopyProgram(SleepProgram(), dir / ("3/" + other)));
    pid_t a = Spawn(dir / ("1/" + name), {"60"});
    pid_t b = Spawn(dir / ("2/" + name), {"60"});
    pid_t c = Spawn(dir / ("3/" + other), {"60"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);

    std::string printed;
    // A longer name and a mere prefix must both miss, and a miss still exits 0.
    for (const std::string& miss : {name + ".exe", std::string("kvtarget_")}) {
        int status = RunProckill({miss}, &printed);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(StillRunning(a) && StillRunning(b));

    int status = RunProckill({name, "ignored"}, &printed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(printed, "");
    for (pid_t p : {a, b}) {
        int s = WaitChild(p);
        EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL) << s;
    }
    EXPECT_TRUE(StillRunning(c));
    Reap(c);
}

TEST(Prockill, ExitsZeroSilentlyWithoutArgumentAndWhenItEndsItself) {
    std::string printed;
    int status = RunProckill({}, &printed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed, "");

    TempDir dir;
    std::string self = "kvselfkill_" + std::to_string(getpid());
    ASSERT_TRUE(CopyProgram(Prockill(), dir / self));
    // The copy is given its own name. WIFEXITED would be false had it died by SIGKILL like the
    // other targets.
    status = RunProckill({self}, &printed, dir / self);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(printed, "");
}
