// The folder maker of recordings, pictures and downloads, on real folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/ProgramState.h"
#include "shell/SavePaths.h"
#include "win/CodePage.h"

namespace fs = std::filesystem;

namespace {

// Works in a folder of its own under the system's temporary directory; the process id in its name
// keeps parallel runs apart.
class SavePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("savepaths-" + std::to_string(::getpid()));
        fs::create_directories(root);
    }
    void TearDown() override {
        // Removing entries needs write and search rights on the folder, so these are restored
        // first.
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
    }
    std::wstring W(const fs::path& p) { return win::Utf8ToWide(p.string()); }
    fs::path root;
};

}  // namespace

TEST_F(SavePathsTest, MakesEveryMissingLevelWithEitherSeparator) {
    EXPECT_TRUE(CreateFolderPath(W(root) + L"\\RecordFile\\bus07\\2015-03-09"));
    EXPECT_TRUE(fs::is_directory(root / "RecordFile" / "bus07" / "2015-03-09"));
    // Mixes both separators and ends with one; the trailing separator must not count as another,
    // nameless level.
    EXPECT_TRUE(CreateFolderPath(W(root) + L"/a/b\\c\\"));
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    // Folders that exist are fine.
    EXPECT_TRUE(CreateFolderPath(W(root) + L"\\RecordFile"));
}

TEST_F(SavePathsTest, EmptyOverlongAndBlockedPathsMakeNothing) {
    EXPECT_FALSE(CreateFolderPath(L""));
    // The last name alone has 260 characters, so the path is too long whatever the root is.
    const std::wstring tooLong = W(root) + L"\\" + std::wstring(260, L'x');
    EXPECT_FALSE(CreateFolderPath(tooLong));
    EXPECT_FALSE(fs::exists(root / std::string(200, 'x').substr(0, 10)));
    // A file where a folder should be ends the work at that level.
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(CreateFolderPath(W(root) + L"\\file\\below"));
    EXPECT_FALSE(fs::exists(root / "file" / "below"));
    // A folder that cannot be written ends it too.
    fs::create_directories(root / "locked");
    // Read and search rights without write: the folder can be entered, but nothing can be made in
    // it.
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not held back by permission bits, so the check makes sense only for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(CreateFolderPath(W(root) + L"\\locked\\a\\b"));
        EXPECT_FALSE(fs::exists(root / "locked" / "a"));
    }
    // Gives the rights back so that TearDown can remove the tree.
    fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST_F(SavePathsTest, RecordAndPictureFoldersAreMadeOnDemand) {
    program::RecordFolder = W(root) + L"\\RecordFile";
    program::PictureFolder = W(root) + L"\\PictureFile";
    // Asking for the path is what makes the folder; neither exists before these two calls.
    EXPECT_EQ(GetRecordSavePath(), program::RecordFolder);
    EXPECT_EQ(GetPictureSavePath(), program::PictureFolder);
    EXPECT_TRUE(fs::is_directory(root / "RecordFile"));
    EXPECT_TRUE(fs::is_directory(root / "PictureFile"));
    // Both are program-wide and would otherwise name folders that TearDown deletes.
    program::RecordFolder.clear();
    program::PictureFolder.clear();
}
