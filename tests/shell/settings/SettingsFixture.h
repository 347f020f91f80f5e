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

// Answers every message box the code under test opens with OK and keeps
// the texts it showed.
class BoxAnswerer {
public:
    BoxAnswerer() {
        Instance() = this;
        timer_ = win::SetTimer(nullptr, 0, 5, &Tick);
    }
    ~BoxAnswerer() {
        win::KillTimer(nullptr, timer_);
        Instance() = nullptr;
    }
    std::vector<std::wstring> texts;

private:
    static BoxAnswerer*& Instance() {
        static BoxAnswerer* instance = nullptr;
        return instance;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        // A modal box is the active window of this process; looking for it
        // among every window of the user would read the other processes'
        // windows at every tick.
        HWND h = win::GetActiveWindow();
        if (!h || win::GetClassName(h) != L"UIMessageDialog") return;
        BoxAnswerer* self = Instance();
        if (!h || !self || h == self->last_ || self->busy_) return;
        auto* box = dynamic_cast<kvui::CMessageDialog*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
        if (!box) return;
        self->busy_ = true;  // the pump below runs this timer again
        dui::test::PumpPending();
        dui::CControlUI* text = box->m_pm.FindControl(L"text");
        const std::wstring shown = text ? std::wstring(text->GetText()) : std::wstring();
        // A box not laid out yet is answered at a later tick.
        if (dui::test::Click(box->m_pm, L"MessageBox_OK")) {
            self->last_ = h;
            self->texts.push_back(shown);
        }
        self->busy_ = false;
    }
    UINT_PTR timer_ = 0;
    HWND last_ = nullptr;
    bool busy_ = false;
};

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
