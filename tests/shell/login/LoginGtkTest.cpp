// The login window on a real display under Xvfb, with the program's skin
// archive: where its combo drop-downs open (under their combo, inside the
// window and the work area) and that each drop-down has a border.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "dui/GtkBackend.h"
#include "shell/login/LoginDlg.h"
#include "tests/shell/settings/SettingsFixture.h"

namespace {

// A real login window is opened at two screen positions, and each of its three combos is clicked
// so that the drop-down's place and border can be checked in a screenshot. The suite starts the
// GTK backend once; each test then sets the skin, and Open builds the dialog with a stub host
// whose Login just returns 0. Both ScreenRect overloads give screen coordinates, which makes
// windows, controls and screenshot pixels comparable. Mapping and drawing happen in the event
// loop, so events must be pumped between an action and its check.
class NoMainWindow : public ILoginHost {
public:
    int Login(const std::wstring&, int, const std::wstring&, const std::wstring&, int) override { return 0; }
    LocalSettingsRecord& NativeConfig() override { return record; }
    void SetLoginDlg(CLoginDlg*) override {}
    LocalSettingsRecord record;
};

RECT ScreenRect(HWND hwnd) {
    RECT rc{};
    win::GetWindowRect(hwnd, &rc);
    return rc;
}

// GetPos is relative to the paint window, so both corners go through ClientToScreen before the
// result is compared with a window's rectangle.
RECT ScreenRect(dui::CControlUI* c) {
    RECT rc = c->GetPos();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    win::ClientToScreen(c->GetManager()->GetPaintWindow(), &tl);
    win::ClientToScreen(c->GetManager()->GetPaintWindow(), &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

// 0xRRGGBB of a screen pixel in a screenshot.
guint32 PixelAt(GdkPixbuf* shot, LONG x, LONG y) {
    // Rows may be padded, so y steps by the row stride and x by the channel count: with 3
    // channels, x = 10 starts 30 bytes into its row. The point must lie inside the picture.
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                      x * gdk_pixbuf_get_n_channels(shot);
    return (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
}

class LoginGtkTest : public settingstest::RunFolderTest {
protected:
    static void SetUpTestSuite() {
        // GTK reads this variable while it initializes, so it has to be set before the backend
        // starts; it keeps the accessibility bridge from loading.
        setenv("NO_AT_BRIDGE", "1", 1);
        ASSERT_TRUE(dui::StartGtkBackend()) << "no display";
    }
    static void TearDownTestSuite() { dui::StopGtkBackend(); }

    void SetUp() override {
        RunFolderTest::SetUp();
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SKIN_ARCHIVE_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
    }
    void TearDown() override {
        // A failed ASSERT can leave the window open. It is destroyed first and the queue is pumped
        // while the dialog object still exists; only then is the object freed.
        if (dlg_ && win::IsWindow(dlg_->GetHWND())) win::DestroyWindow(dlg_->GetHWND());
        dui::test::PumpPending();
        dlg_.reset();
        RunFolderTest::TearDown();
    }

    // The login window at `x`, `y` (screen), shown and drawn.
    CLoginDlg& Open(int x, int y) {
        dlg_ = std::make_unique<CLoginDlg>();
        dlg_->SetMainWnd(&main_);
        EXPECT_TRUE(dlg_->Create(nullptr, L"Login", WS_POPUP, 0, x, y, 420, 340));
        dlg_->ShowWindow(true);
        // The dialog's own shown state is not enough: the native widget must also be mapped before
        // its place on the screen means anything.
        EXPECT_TRUE(dui::test::PumpUntil([this] {
            auto* w = static_cast<GtkWidget*>(dui::NativeWidgetOf(dlg_->GetHWND()));
            return dlg_->IsShown() && w && gtk_widget_get_mapped(w);
        }));
        for (const wchar_t* name : {L"Login_ComIP", L"Login_ComUserName"}) {
            dui::CComboUI* combo = Combo(name);
            combo->AddItem(L"", L"192.168.100.200");
            combo->AddItem(L"", L"fleet-operator-long-name");
        }
        // The condition never holds, so this just runs the event loop for the given time and lets
        // the window draw.
        dui::test::PumpUntil([] { return false; }, 200);
        return *dlg_;
    }
    dui::CPaintManagerUI& Pm() { return dlg_->m_PaintManager; }
    dui::CComboUI* Combo(const wchar_t* name) { return static_cast<dui::CComboUI*>(Pm().FindControl(name)); }

    std::unique_ptr<CLoginDlg> dlg_;
    // Members are destroyed in reverse order, so this host would go before the dialog that was
    // given its address if TearDown did not reset dlg_ first.
    NoMainWindow main_;
};

// Each drop-down opens right under its combo and stays inside the login
// window (the narrow drop buttons' lists end at their button's right edge,
// under the edit they fill) and the work area, and shows a border.
TEST_F(LoginGtkTest, DropDownsOpenUnderTheirComboInsideTheWindowWithABorder) {
    win::SetScreen({0, 0, 1600, 1000}, {0, 0, 1600, 1000});
    struct Place {
        int x, y;
        // The second place puts the 420 by 340 window near the corner: it ends at x = 1600 and y =
        // 990 on a 1600 by 1000 screen, leaving 10 pixels below it.
        const char* png;
    } places[] = {{590, 300, "login_dropdown_"}, {1180, 650, "login_dropdown_corner_"}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.png);
        Open(place.x, place.y);
        const RECT window = ScreenRect(dlg_->GetHWND());
        for (const wchar_t* name : {L"Login_ComIP", L"Login_ComUserName", L"Login_Combo"}) {
            SCOPED_TRACE(win::WideToUtf8(name));
            dui::CComboUI* combo = Combo(name);
            ASSERT_TRUE(dui::test::Click(Pm(), name));
            HWND drop = combo->GetDropWindow();
            ASSERT_NE(drop, nullptr);
            auto* native = static_cast<GtkWidget*>(dui::NativeWidgetOf(drop));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return native && gtk_widget_get_mapped(native); }));
            dui::test::PumpUntil([] { return false; }, 300);

            const RECT d = ScreenRect(drop), c = ScreenRect(combo);
            // The list may open below the combo or, where there is no room, above it; either way
            // the edges must touch exactly.
            EXPECT_TRUE(d.top == c.bottom || d.bottom == c.top) << "not beside its combo";
            EXPECT_GE(d.left, window.left);
            EXPECT_LE(d.right, window.right);
            EXPECT_LE(d.bottom, 1000);
            // A list wider than its combo is aligned right, others left. A button from 300 to 320
            // with a list 150 wide gives a list from 170 to 320.
            if (d.right - d.left > c.right - c.left) {
                EXPECT_EQ(d.right, c.right) << "a wide list ends at its button";
            } else {
                EXPECT_EQ(d.left, c.left);
            }
            GdkWindow* gdk = gtk_widget_get_window(native);
            int gx = 0, gy = 0;
            // GDK is asked as well, to show that the native window really is where GetWindowRect
            // reports it.
            gdk_window_get_origin(gdk, &gx, &gy);
            EXPECT_EQ(gx, d.left);
            EXPECT_EQ(gy, d.top);

            // The picture starts at 0, 0 of the root window, so screen coordinates index it
            // directly.
            GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, 1600, 1000);
            ASSERT_NE(shot, nullptr);
            const std::string png = std::string(SCREENSHOT_DIR) + place.png + win::WideToUtf8(name) + ".png";
            gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
            // Right and bottom are exclusive, so the last column and row of the border are at
            // right - 1 and bottom - 1.
            const LONG midY = (d.top + d.bottom) / 2;
            EXPECT_NE(PixelAt(shot, d.left, midY), 0xFFFFFFu) << "no left border";
            EXPECT_EQ(PixelAt(shot, d.left, midY), PixelAt(shot, d.right - 1, midY));
            EXPECT_NE(PixelAt(shot, (d.left + d.right) / 2, d.bottom - 1), 0xFFFFFFu) << "no bottom border";
            g_object_unref(shot);
            ASSERT_TRUE(dui::test::PressKey(Pm(), VK_ESCAPE));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return !combo->IsDropped(); }));
        }
        // Same order as in TearDown; the next place then starts with a new dialog.
        win::DestroyWindow(dlg_->GetHWND());
        dui::test::PumpPending();
        dlg_.reset();
    }
}

}  // namespace
