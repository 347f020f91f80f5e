// The main window's fixture in a real GTK window: the tests of a suite share
// the GTK back end, started once on the display xvfb-run gives them.
#pragma once

#include <cairo.h>

#include <cstdlib>
#include <string>

#include "MainFrmFixture.h"
#include "dui/GtkBackend.h"
#include "tests/support/ScreenshotCheck.h"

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

    // The window's picture saved at `path` once it shows more than a blank
    // (the window draws from GTK's main loop); null if it never did. The
    // caller destroys it.
    static cairo_surface_t* WaitForScreenshot(dui::CPaintManagerUI& pm, const std::string& path) {
        for (int attempt = 0; attempt < 30; ++attempt) {
            dui::test::PumpUntil([] { return false; }, 300);
            if (!dui::test::SaveScreenshot(pm, path)) continue;
            cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
            if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS && testsupport::ColourCount(shot) >= 20)
                return shot;
            cairo_surface_destroy(shot);
        }
        return nullptr;
    }
};
