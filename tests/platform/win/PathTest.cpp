/*
 * Tests how Windows paths become file system paths, how the program and runtime folders are
 * chosen, and how outside text is made into a single file name. The environment and the program
 * folder override are process-wide, so each test sets what it depends on first.
 */
#include "win/Path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace win;

TEST(Path, MapsWindowsPathsToTheFileSystem) {
    // Drive letters map to the home folder, so it is fixed here to make the expected texts exact.
    setenv("HOME", "/home/op", 1);
    struct Case {
        const wchar_t* in;
        const char* out;
    } cases[] = {
        {L"Info\\PathConfigInfo.dat", "Info/PathConfigInfo.dat"},
        {L"/opt/app/\\Sound\\ALARM.WAV", "/opt/app/Sound/ALARM.WAV"},
        {L"c:\\", "/home/op/"},
        {L"D:\\Record\\车1", "/home/op/Record/车1"},
        {L"c:", "/home/op"},
        {L"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MapPath(c.in), c.out) << c.out;
}

TEST(Path, ProgramFolderEndsWithSeparatorAndCanBeOverridden) {
    std::wstring folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    SetProgramFolder(L"/tmp/run");
    EXPECT_EQ(ProgramFolder(), L"/tmp/run/");
    SetProgramFolder(L"");
    EXPECT_EQ(ProgramFolder(), folder);
}

TEST(Path, UserRuntimeFolderFollowsAnAbsoluteRuntimeFolderOnly) {
    // The user id in the name keeps the fallback folders of different users apart.
    const std::string fallback = "/tmp/norvane-" + std::to_string(::getuid());
    setenv("XDG_RUNTIME_DIR", "/run/user/5", 1);
    EXPECT_EQ(UserRuntimeFolder(), "/run/user/5/norvane");
    setenv("XDG_RUNTIME_DIR", "run/user/5", 1);  // relative: not trusted
    EXPECT_EQ(UserRuntimeFolder(), fallback);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserRuntimeFolder(), fallback);
}

TEST(Path, OutsideTextsBecomeOneSafeComponent) {
    EXPECT_EQ(SafePathComponent(L"../etc/passwd"), L".._etc_passwd");
    // Dots survive inside a longer name, as above, but this whole name would mean the parent
    // folder.
    EXPECT_EQ(SafePathComponent(L".."), L"__");
    EXPECT_EQ(SafePathComponent(L""), L"_");
    // The colon, star, question mark and line feed each become one underscore.
    EXPECT_EQ(SafePathComponent(L"bus:1*?\n"), L"bus_1___");
    EXPECT_EQ(SafePathComponent(L"粤B123"), L"粤B123");
}
