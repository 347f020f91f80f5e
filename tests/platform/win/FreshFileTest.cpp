// Files written under a fresh name and put in place by rename: a link or a
// file at the name is replaced, never written through; a failed or abandoned
// file leaves nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/TestProcess.h"
#include "win/FreshFile.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FreshFile, ReplacesALinkAtTheNameAndLeavesItsTargetAlone) {
    testsupport::TempDir dir;
    const std::string target = dir / "target", name = dir / "out.jpg";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, name);
    win::FreshFile file;
    ASSERT_TRUE(file.Create(name));
    // Until it is committed, the name keeps what it had.
    EXPECT_TRUE(fs::is_symlink(name));
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(target), "keep");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(Read(name), "new");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"out.jpg", "target"}));
}

TEST(FreshFile, AbandonedFailedAndPlacedFiles) {
    testsupport::TempDir dir;
    const std::string name = dir / "out.bin";
    {
        win::FreshFile file;
        ASSERT_TRUE(file.Create(name));
        ASSERT_TRUE(file.Write("x", 1));
    }  // never committed
    EXPECT_TRUE(Names(dir.path()).empty());

    // A placed file has its name at once and keeps being written through a
    // stream; a file from elsewhere at the name goes.
    std::ofstream(name) << "old content";
    {
        win::FreshFile file;
        ASSERT_TRUE(file.Create(name, 0600));
        ASSERT_NE(file.Stream(), nullptr);
        ASSERT_TRUE(file.Place());
        EXPECT_EQ(Read(name), "");
        ASSERT_TRUE(file.Write("abc", 3));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Read(name), "abc");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"out.bin"}));

    std::FILE* stream = win::CreateFileStream(dir / "stream.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(std::fputs("s", stream), 0);
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(Read(dir / "stream.bin"), "s");

    win::FreshFile none;
    EXPECT_FALSE(none.Create(dir / "no/such/folder/x"));
    EXPECT_FALSE(none.Write("x", 1));
    EXPECT_FALSE(none.Commit());
    EXPECT_EQ(win::CreateFileStream(dir / "no/such/folder/x"), nullptr);
}

}  // namespace
