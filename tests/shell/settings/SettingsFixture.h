// A run folder of its own for each settings or login test: the language file
// copied in (the login window writes to it), the skin from the sources, the
// "Info" folder empty, and helpers that answer the program's message boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "dui/test/DuiTest.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace settingstest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        std::filesystem::create_directories(dir_ / "Language");
        std::filesystem::copy_file(NORVANE_SOURCE_DIR "/resources/Language/SvrLanguage.ini",
                                   dir_ / "Language/SvrLanguage.ini");
        folder_ = win::Utf8ToWide(dir_.path() + "/");
        win::SetProgramFolder(folder_);
        SetLangIniPath(folder_ + L"Language\\SvrLanguage.ini");
        SetLangIndex(2);
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
    }
    void TearDown() override {
        dui::test::PumpPending();
        win::SetProgramFolder(L"");
        SetLangIniPath(L"");
        SetLangIndex(0);
    }

    std::string Info(const std::string& name) const { return dir_ / ("Info/" + name); }
    // The run folder as the defaults name it: no trailing separator.
    std::string Bare() const { return dir_.path(); }

    testsupport::TempDir dir_;
    std::wstring folder_;
};

using BoxAnswerer = testsupport::BoxAnswerer;

// A window with one empty container that hosts a page under test.
class PageHost : public dui::WindowImplBase {
public:
    dui::CContainerUI* Slot() { return static_cast<dui::CContainerUI*>(m_PaintManager.FindControl(L"slot")); }

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override {
        return L"<Window size=\"700,500\"><VerticalLayout name=\"slot\"/></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"SettingsPageHost"; }
};

}  // namespace settingstest
