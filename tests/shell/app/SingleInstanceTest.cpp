// The single-instance check against a second process: a marked window or a
// held lock file ends the start-up; state 2 ends the hung instance first.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "shell/ProgramState.h"
#include "shell/SharedBlock.h"
#include "shell/app/SingleInstance.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Thread.h"
#include "win/Window.h"

namespace {

using testsupport::TempDir;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        registry_ = dir_ / "registry";
        std::filesystem::create_directories(registry_);
        std::filesystem::permissions(registry_, std::filesystem::perms::owner_all);
        win::SetWindowRegistryFolder(registry_);
        win::SetProgramFolder(win::Utf8ToWide(dir_.path() + "/"));
        static std::atomic<int> serial{0};
        blockName_ = L"KvNorvaneTest" + std::to_wstring(win::GetCurrentProcessId()) + L"_" +
                     std::to_wstring(serial++);
    }
    void TearDown() override {
        for (pid_t pid : helpers_) testsupport::Reap(pid);
        win::SetWindowRegistryFolder("");
        win::SetProgramFolder(L"");
    }

    // Starts the helper (under `program`, a copy with its own name) and
    // waits for its "ready".
    pid_t StartHelper(const std::string& program, const std::string& mode) {
        pid_t pid = testsupport::SpawnUntilReady(program, {registry_, mode, dir_ / "Norvane.dat"});
        if (pid > 0) helpers_.push_back(pid);
        return pid;
    }

    TempDir dir_;
    std::string registry_;
    std::wstring blockName_;
    std::vector<pid_t> helpers_;
};

TEST_F(SingleInstanceTest, FirstInstanceHoldsTheLockAndWritesRunning) {
    SharedBlock block(blockName_);
    win::ExclusiveFile lock;
    ASSERT_TRUE(CheckSingleInstance(block, lock, L"no-such-program"));
    EXPECT_TRUE(lock.IsOpen());
    EXPECT_EQ(ReadInstanceState(block), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Norvane.dat"));
    win::ExclusiveFile second;
    EXPECT_FALSE(second.Open(InstanceLockFilePath()));
    block.Close();
}

TEST_F(SingleInstanceTest, MarkedWindowOfAnotherProcessEndsTheStart) {
    pid_t helper = StartHelper(INSTANCE_HELPER, "window");
    ASSERT_GT(helper, 0);
    SharedBlock block(blockName_);
    win::ExclusiveFile lock;
    EXPECT_FALSE(CheckSingleInstance(block, lock, L"instance_helper"));
    EXPECT_FALSE(lock.IsOpen());
    EXPECT_EQ(ReadInstanceState(block), 1);
    EXPECT_TRUE(testsupport::StillRunning(helper));
    block.Close();
}

TEST_F(SingleInstanceTest, LockFileHeldWithoutWindowEndsTheStart) {
    pid_t helper = StartHelper(INSTANCE_HELPER, "lock");
    ASSERT_GT(helper, 0);
    SharedBlock block(blockName_);
    win::ExclusiveFile lock;
    EXPECT_FALSE(CheckSingleInstance(block, lock, L"instance_helper"));
    EXPECT_TRUE(testsupport::StillRunning(helper));
    block.Close();
}

TEST_F(SingleInstanceTest, ExitingInstanceIsEndedAndTheStartGoesOn) {
    // A copy under a name of this test only, so no other test's helper dies.
    const std::string name = "hung_instance_" + std::to_string(::getpid());
    const std::string program = dir_ / name;
    ASSERT_TRUE(testsupport::CopyProgram(INSTANCE_HELPER, program));
    // First (lowest pid) a process of the same name that is no instance of
    // this block's session, then the hung instance, which holds the block.
    pid_t stranger = StartHelper(program, "window");
    ASSERT_GT(stranger, 0);
    SharedBlock block(blockName_);
    ASSERT_TRUE(block.Open());
    WriteInstanceState(block, kInstanceExiting);
    pid_t hung = testsupport::SpawnUntilReady(
        program, {registry_, "both", dir_ / "Norvane.dat", win::WideToUtf8(blockName_)});
    ASSERT_GT(hung, 0);

    // The stranger's marked window still counts as a running instance.
    win::ExclusiveFile lock;
    EXPECT_FALSE(CheckSingleInstance(block, lock, win::Utf8ToWide(name)));
    int status = testsupport::WaitChild(hung);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(testsupport::StillRunning(stranger));
    EXPECT_EQ(ReadInstanceState(block), kInstanceRunning);

    // Without it, the start goes on and holds the lock.
    testsupport::Reap(stranger);
    helpers_.clear();
    EXPECT_TRUE(CheckSingleInstance(block, lock, win::Utf8ToWide(name)));
    EXPECT_TRUE(lock.IsOpen());
    block.Close();
}

TEST(FindInstanceWindow, StopsAtTheMarkedWindow) {
    HWND found = nullptr;
    win::EnsureClass(L"FindInstanceTest", win::DefWindowProc);
    HWND plain = win::CreateWindowEx(0, L"FindInstanceTest", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
    EXPECT_TRUE(FindInstanceWindow(plain, reinterpret_cast<LPARAM>(&found)));
    EXPECT_EQ(found, nullptr);
    win::SetProp(plain, program::kInstanceMarkerProperty, reinterpret_cast<HANDLE>(2));
    EXPECT_TRUE(FindInstanceWindow(plain, reinterpret_cast<LPARAM>(&found)));
    win::SetProp(plain, program::kInstanceMarkerProperty, reinterpret_cast<HANDLE>(1));
    EXPECT_FALSE(FindInstanceWindow(plain, reinterpret_cast<LPARAM>(&found)));
    EXPECT_EQ(found, plain);
    win::DestroyWindow(plain);
}

}  // namespace
