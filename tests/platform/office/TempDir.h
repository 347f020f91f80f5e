// A fresh folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("norvane-") + (info ? info->test_suite_name() : "t") + "-" +
                           (info ? info->name() : "x") + "-XXXXXX";
        // Names of parameterised tests contain slashes, which would otherwise read as subfolders
        // that do not exist.
        for (char& c : name)
            if (c == '/') c = '_';
        std::string templ = (std::filesystem::temp_directory_path() / name).string();
        // mkdtemp creates the folder and writes its final name over the X's in `templ`, so `templ`
        // is copied only after the call.
        path_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
