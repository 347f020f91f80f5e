/*
 * Tests memory shared by name between processes and the ending of a process by its program name.
 * Both need real second processes, so the tests start the peer program that lies beside the test
 * binary and judge it by its exit status and by what it leaves in the block. Names carry the
 * process id, which keeps runs at the same time from meeting in one block or killing each other's
 * peers.
 */
#include "shell/SharedBlock.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/SharedMemory.h"
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace testsupport;

namespace {

// Swaps the file name of the running program for the peer's: /x/tests becomes /x/shell_test_peer.
// readlink writes no terminator, so the length comes from its result; if it fails, the bare peer
// name is left.
std::string PeerPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.find_last_of('/') + 1) + "shell_test_peer";
}

std::string UniqueName(const char* stem) { return stem + std::to_string(win::GetCurrentProcessId()); }

}  // namespace

TEST(SharedBlock, OneProcessWritesAnotherReads) {
    std::string name = UniqueName("KvNorvaneTest");
    SharedBlock block(win::Utf8ToWide(name));
    ASSERT_NE(block.Data(), nullptr);
    EXPECT_EQ(block.Data()[0], 0);  // private buffer before Open
    ASSERT_TRUE(block.Open());
    EXPECT_EQ(block.Data()[0], 0);  // a fresh block
    struct stat st {};
    // Looks at the object itself: only its owner may read or write it.
    ASSERT_EQ(stat(("/dev/shm" + win::SharedMemoryName(win::Utf8ToWide(name))).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1025);

    block.WriteText("\x02");
    // The peer takes the first byte before it writes its own, so its exit status shows our 2 while
    // the block ends up holding 1. Its codes 99 and 100 for failures cannot be mistaken for that.
    pid_t peer = Spawn(PeerPath(), {"block", name, "\x01"});
    ASSERT_GT(peer, 0);
    int status = WaitChild(peer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);  // the peer read what we wrote
    EXPECT_EQ(block.Data()[0], 1);      // and we read what it wrote
    EXPECT_EQ(block.Data()[1], 0);

    EXPECT_TRUE(block.Close());
    EXPECT_TRUE(block.Name().empty());
    // A second Close has nothing left to close and reports 0.
    EXPECT_EQ(block.Close(), 0);
    EXPECT_FALSE(block.Open());  // no name any more
}

TEST(SharedBlock, TextsAreCutToTheViewAndUnnamedBlocksStayPrivate) {
    SharedBlock unnamed(L"");
    EXPECT_FALSE(unnamed.Open());
    std::string longText(2000, 'x');
    unnamed.WriteText(longText.c_str());  // private buffer: 1024 bytes, no overflow
    EXPECT_EQ(unnamed.Data()[1023], 'x');

    SharedBlock block(win::Utf8ToWide(UniqueName("KvCut")));
    ASSERT_TRUE(block.Open());
    block.WriteText(longText.c_str());
    EXPECT_EQ(block.Data()[1023], 'x');
}

TEST(KillProcessByName, EndsTheFirstOtherMatchOfItsRuntimeFolderOnly) {
    TempDir dir;
    std::string name = UniqueName("kvpeer_");
    // Four copies share one file name in different folders, so only the name can make them match.
    for (const char* sub : {"a/", "b/", "c/", "d/"}) ASSERT_TRUE(CopyProgram(PeerPath(), dir / (sub + name)));
    // Started first, so first in the list, but with another runtime folder:
    // a program of another session (or another test), never ended.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    // The child keeps the environment it was started with; putting the variable back afterwards
    // changes only this process.
    pid_t elsewhere = Spawn(dir / ("d/" + name), {"sleep"});
    if (runtime.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_GT(elsewhere, 0);
    pid_t a = Spawn(dir / ("a/" + name), {"sleep"});
    pid_t b = Spawn(dir / ("b/" + name), {"sleep"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The killer runs under the same name and must skip itself.
    pid_t killer = Spawn(dir / ("c/" + name), {"kill", name + ".exe"});
    // Exit status 0 shows that the killer did not end itself. It was given the name with ".exe",
    // although the copies have no such ending.
    int status = WaitChild(killer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The lower process id is taken as the first in the process list, so the expected victim does
    // not depend on the start order.
    pid_t first = a < b ? a : b, second = a < b ? b : a;
    // A peer that was missed ends by itself after 60 seconds, so a failure shows as a normal exit
    // and not as a hanging test.
    status = WaitChild(first);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(StillRunning(second));
    EXPECT_TRUE(StillRunning(elsewhere));
    Reap(second);
    Reap(elsewhere);
}
