// The main window's fixture in a real GTK window: the tests of a suite share
// the GTK back end, started once on the display xvfb-run gives them.
#pragma once

#include <cstdlib>

#include "MainFrmFixture.h"
#include "dui/GtkBackend.h"

// A fixture of the main window (or one built on it) in real GTK windows.
template <class Base>
class InGtk : public Base {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        ASSERT_TRUE(dui::StartGtkBackend()) << "no display";
    }
    static void TearDownTestSuite() { dui::StopGtkBackend(); }
};

class MainFrmGtkTest : public InGtk<MainFrmTest> {
protected:

    // Logs in directly and shows the main window maximised.
    void LoginMaximised() {
        ASSERT_EQ(main->Login(L"127.0.0.1", sim.Port(), L"admin", L"admin123", 0), 1);
        ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoggedIn == 1; }, 20000));
        win::ShowWindow(main->GetHWND(), SW_SHOWMAXIMIZED);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return pMainFrmDlg == main; }));
    }
};
