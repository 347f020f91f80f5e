// Another process's top-level windows and properties through EnumWindows and
// GetProp, and their disappearance once that process dies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestProcess.h"
#include "win/Window.h"

namespace {

// Checks that a window's existence and properties can be read from another process through a
// shared folder. The fixture makes a private temporary folder and sets it as the registry before a
// window or helper exists. Scan walks the top-level windows with FindMarked, looking for the
// marker property set to 1, and its result is compared before, during and after the owner's life.
// The other cases look at the file this process publishes and at a folder with open permissions.
const wchar_t kMarker[] =
    L"0x0e7648d8, 0x1984, 0x4faf, 0x81, 0xd4, 0x83, 0xe3, 0x68, 0xc0, 0x6f, 0x7e";

struct Found {
    HWND hwnd = nullptr;
    int count = 0;
};

// FALSE ends the enumeration at the first match, so count is 0 or 1 and tells found from not
// found, not how many windows carry the marker.
BOOL FindMarked(HWND hwnd, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    if (win::GetProp(hwnd, kMarker) == reinterpret_cast<HANDLE>(1)) {
        found->hwnd = hwnd;
        ++found->count;
        return FALSE;
    }
    return TRUE;
}

Found Scan() {
    Found f;
    win::EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&f));
    return f;
}

class WindowRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/norvane-registry-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));  // mode 0700
        folder_ = tmpl;
        win::SetWindowRegistryFolder(folder_);
    }
    void TearDown() override {
        win::SetWindowRegistryFolder("");
        std::filesystem::remove_all(folder_);
    }

    // The marker text must stay equal to kMarker, or Scan cannot find the helper's window.
    pid_t StartHelper() {
        const std::string marker = "0x0e7648d8, 0x1984, 0x4faf, 0x81, 0xd4, 0x83, 0xe3, 0x68, 0xc0, 0x6f, 0x7e";
        return testsupport::SpawnUntilReady(WINDOW_REGISTRY_HELPER, {folder_, marker});
    }

    std::string folder_;
};

TEST_F(WindowRegistryTest, SecondProcessSeesMarkedWindowUntilTheOwnerDies) {
    EXPECT_EQ(Scan().count, 0);
    pid_t helper = StartHelper();
    ASSERT_GT(helper, 0);
    Found f = Scan();
    ASSERT_EQ(f.count, 1);
    EXPECT_TRUE(win::IsWindow(f.hwnd));
    EXPECT_EQ(win::GetClassName(f.hwnd), L"RegistryHelper");
    EXPECT_EQ(win::GetWindowText(f.hwnd), L"helper");
    EXPECT_TRUE(win::IsWindowVisible(f.hwnd));
    DWORD pid = 0;
    win::GetWindowThreadProcessId(f.hwnd, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(helper));
    EXPECT_EQ(win::GetProp(f.hwnd, L"other"), nullptr);

    ::kill(helper, SIGKILL);
    // Killed but not yet reaped (a zombie): already gone.
    for (int i = 0; i < 2000 && Scan().count != 0; ++i) ::usleep(1000);
    EXPECT_EQ(Scan().count, 0);
    EXPECT_FALSE(win::IsWindow(f.hwnd));
    // Until waitpid the zombie still holds its process id; the scan after it covers the id being
    // gone as well.
    int status = 0;
    ::waitpid(helper, &status, 0);
    EXPECT_EQ(Scan().count, 0);
}

TEST_F(WindowRegistryTest, OwnWindowsArePublishedAndWithdrawn) {
    win::EnsureClass(L"RegistryOwn", win::DefWindowProc);
    HWND hwnd = win::CreateWindowEx(0, L"RegistryOwn", L"a title with spaces %", WS_POPUP, 0, 0,
                                    10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    win::SetProp(hwnd, kMarker, reinterpret_cast<HANDLE>(1));
    std::string file = folder_ + "/" + std::to_string(::getpid()) + ".win";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::status(folder_).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);
    win::DestroyWindow(hwnd);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(WindowRegistryTest, FolderOpenToOthersIsRefused) {
    std::string open = folder_ + "/shared";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (022 would leave 0755), so chmod sets the open bits for
    // certain.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    win::SetWindowRegistryFolder(open);
    // The refused folder also replaces the one from SetUp: the setting ends up empty.
    EXPECT_EQ(win::WindowRegistryFolder(), "");
}

}  // namespace
