/*
 * Tests what separate processes of the program rely on to find and exclude each other: the process
 * list, the exclusive lock file and named shared memory. The lock is tried from the same process
 * and from a forked child. The memory tests follow one block by name through creation, mapping,
 * closing and disappearance, and check who can reach it. Names that could collide between test
 * runs carry the process id.
 */
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/Handle.h"
#include "win/LockFile.h"
#include "win/Process.h"
#include "win/SharedMemory.h"
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

using namespace win;
using testsupport::TempDir;

TEST(Process, SnapshotNamesTheExecutableNotItsComm) {
    std::vector<ProcessEntry> all = SnapshotProcesses();
    int self = static_cast<int>(GetCurrentProcessId());
    bool found = false;
    for (const auto& p : all) {
        if (p.pid == self) {
            found = true;
            // This is the file name of the test program itself, so renaming that binary breaks the
            // test.
            EXPECT_EQ(p.exeName, "test_win");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(ExecutableFileName(L"Norvane.exe"), "Norvane");
    EXPECT_EQ(ExecutableFileName(L"KvFTPClient.EXE"), "KvFTPClient");
    // Cutting the suffix here would leave an empty name, so it stays.
    EXPECT_EQ(ExecutableFileName(L".exe"), ".exe");
    EXPECT_EQ(ExecutableFileName(L"prockill"), "prockill");
}

TEST(LockFile, SecondOpenerIsRefusedInThisProcessAndInAnother) {
    TempDir dir;
    std::wstring path = Utf8ToWide(dir / "Norvane.dat");
    ExclusiveFile first;
    ASSERT_TRUE(first.Open(path));
    ExclusiveFile second;
    EXPECT_FALSE(second.Open(path));
    // Another process, through the same path written the Windows way.
    std::wstring windowsPath = path;
    // The path differs as text but maps to the same file, so the lock has to hold on the file and
    // not on the spelling.
    for (auto& c : windowsPath)
        if (c == L'/') c = L'\\';
    pid_t child = fork();
    if (child == 0) {
        ExclusiveFile other;
        // The exit code is 0 when the lock was refused, as the parent expects. _exit skips
        // destructors and exit handlers, which belong to the parent's copy of the test run.
        _exit(other.Open(windowsPath) ? 1 : 0);
    }
    int status = testsupport::WaitChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    first.Close();
    EXPECT_TRUE(second.Open(path));
}

TEST(SharedMemory, BlockIsPrivateToTheUserAndLivesWhileHeld) {
    std::wstring name = L"Kv Test/" + std::to_wstring(GetCurrentProcessId());
    std::string posix = SharedMemoryName(name);
    // A POSIX shared memory name may have a slash only at its start, so the one inside the given
    // name must have been replaced.
    EXPECT_EQ(posix.find('/', 1), std::string::npos);
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, name.c_str());
    ASSERT_NE(a, nullptr);
    // A valid handle comes back for new and for existing blocks alike; the last error tells them
    // apart, so it is read before another call can change it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    struct stat st {};
    // Linux shows shared memory objects as files in this folder, which lets the test check mode
    // and size directly.
    ASSERT_EQ(stat(("/dev/shm" + posix).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1025);

    auto* view = static_cast<unsigned char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 1024));
    ASSERT_NE(view, nullptr);
    view[0] = 2;
    HANDLE b = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(b, nullptr);
    // A length of zero maps the whole block.
    auto* view2 = static_cast<unsigned char*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(view2[0], 2);
    UnmapViewOfFile(view2);
    CloseHandle(b);
    CloseHandle(a);
    // The view keeps the block alive after its handle is closed.
    HANDLE c = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    UnmapViewOfFile(view);
    // The view went first, so this handle is the last thing holding the block.
    CloseHandle(c);
    // Nobody holds it: gone, and a new one starts zeroed.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    HANDLE d = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, name.c_str());
    auto* fresh = static_cast<unsigned char*>(MapViewOfFile(d, FILE_MAP_ALL_ACCESS, 0, 0, 1024));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], 0);
    UnmapViewOfFile(fresh);
    CloseHandle(d);
}

TEST(SharedMemory, ProcessesWithAnotherRuntimeFolderDoNotMeet) {
    TempDir mine, other;
    const std::wstring name = L"KvScope" + std::to_wstring(GetCurrentProcessId());
    // The runtime folder is part of what identifies a block, and it is looked up again when a
    // block is created or opened.
    setenv("XDG_RUNTIME_DIR", mine.path().c_str(), 1);
    HANDLE held = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, name.c_str());
    ASSERT_NE(held, nullptr);

    setenv("XDG_RUNTIME_DIR", other.path().c_str(), 1);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, name.c_str());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // its own block, not the one held above
    CloseHandle(fresh);

    // The first block was held throughout, so going back to its folder finds it again.
    setenv("XDG_RUNTIME_DIR", mine.path().c_str(), 1);
    HANDLE again = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    EXPECT_NE(again, nullptr);
    if (again) CloseHandle(again);
    CloseHandle(held);
}

TEST(SharedMemory, ObjectsOthersCanReadAreRefused) {
    std::wstring name = L"KvOpen" + std::to_wstring(GetCurrentProcessId());
    std::string posix = SharedMemoryName(name);
    int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Sets the mode after creation because the umask can remove bits from the mode given to
    // shm_open.
    fchmod(fd, 0644);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    close(fd);
    // Created directly, this object would outlive the process if it were not unlinked.
    shm_unlink(posix.c_str());
    // A mapping without a name is refused.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1025, nullptr), nullptr);
}
