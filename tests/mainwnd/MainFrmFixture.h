// The main window's test fixture: a run folder of its own, the simulated
// platform with the default fleet, the main window created hidden as the
// start-up does, and its login window.
//
// Each case needs a process of its own (ctest runs them so): the control
// host sends server states to the first main window of the process.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "DeviceSim.h"
#include "tests/support/SimFleet.h"
#include "dravlink/Control.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/app/KvLogIn.h"
#include "shell/SystemDep.h"
#include "shell/login/LoginDlg.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace fs = std::filesystem;

// The main window with the end of the process replaced by a count.
class TestMainFrm : public CMainFrmDlg {
public:
    // The hand-over block is named per process: test processes run side by side.
    TestMainFrm() : CMainFrmDlg(nullptr, HandOverName()) {}
    static std::wstring HandOverName() { return L"WifiLogOnInfo-test-" + std::to_wstring(::getpid()); }
    static inline int ended = 0;
    // Added to the flow link's sequence numbers, as if that many queries had
    // gone before.
    static inline int flowSequenceShift = 0;
    int QueryFlowData(const std::string& deviceId, const void* body, int length) override {
        const int sequence = CMainFrmDlg::QueryFlowData(deviceId, body, length);
        return sequence < 0 ? sequence : sequence + flowSequenceShift;
    }

protected:
    void EndProcess() override { ++ended; }
};

class MainFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        dravlink::SetReconnectInterval(50);
        folder = fs::temp_directory_path() / ("mainfrm-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Language");
        fs::create_directories(folder / "Info");
        fs::copy_file(fs::path(NORVANE_SOURCE_DIR) / "resources/Language/SvrLanguage.ini",
                      folder / "Language/SvrLanguage.ini", fs::copy_options::overwrite_existing);
        win::SetProgramFolder(win::Utf8ToWide(folder.string()) + L"/");
        SetLangIniPath(L"");
        SetLangIndex(0);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SKIN_ARCHIVE_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
        ASSERT_TRUE(sim.Start(Fleet()));

        main = new TestMainFrm;
        ASSERT_TRUE(main->Create(nullptr, L"Norvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_WINDOWEDGE, 0, 0,
                                 1280, 800));
        main->ShowWindow(false, false);
        login.ShowLogin(nullptr, main, FALSE);
        ASSERT_NE(main->GetLoginDlg(), nullptr);
    }

    // The simulated fleet; a test may give its own.
    virtual sim::device::Scenario Fleet() { return DefaultFleet(); }

    void TearDown() override {
        if (main && win::IsWindow(main->GetHWND())) delete main;
        dui::test::PumpPending();
        sim.Stop();
        win::SetProgramFolder(L"");
        fs::remove_all(folder);
    }

    // Shows the login window and logs in through its inputs and button.
    void LoginThroughWindow(const std::wstring& password, int port = 0, const std::wstring& user = L"admin") {
        CLoginDlg* dlg = main->GetLoginDlg();
        dlg->ShowWindow(true, true);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return dui::test::Find(dlg->m_PaintManager, L"Login_EtIP") &&
                                                      dlg->m_PaintManager.GetRoot()->GetPos().right > 0; }));
        dui::test::PumpPending();
        auto set = [&](const wchar_t* name, const std::wstring& text) {
            dui::test::Find(dlg->m_PaintManager, name)->SetText(text.c_str());
        };
        set(L"Login_EtIP", L"127.0.0.1");
        set(L"Login_EtPort", std::to_wstring(port ? port : sim.Port()));
        set(L"Login_EtUserName", user);
        set(L"Login_EtPassWord", password);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"Login_BtLogin"));
    }

    void LoginAndShow(const std::wstring& user = L"admin", const std::wstring& password = L"admin123", int port = 0) {
        LoginThroughWindow(password, port, user);
        ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoggedIn == 1; }, 8000));
        main->ShowWindow(true, true);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return pMainFrmDlg == main; }));
        dui::test::PumpPending();
    }

public:
    void LoginAndShowForTest() { LoginAndShow(); }

protected:
    std::wstring ErrorText() {
        return dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_Label_Error")->GetText();
    }

    std::wstring ControlText(const wchar_t* name) { return dui::test::Find(main->m_PaintManager, name)->GetText(); }

    TreeItemData* Vehicle(VehicleMap& map, const wchar_t* name) {
        auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }

    fs::path folder;
    sim::device::DeviceSim sim;
    TestMainFrm* main = nullptr;
    CKvLogIn login;
};
