// The device control's host dialog on a real display under Xvfb: the dialog
// and the control's window inside it are widgets of the main window that
// follow their windows' places and visibility, and leave with them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "control/AxControl.h"
#include "dui/GtkBackend.h"
#include "dui/test/DuiTest.h"
#include "win/Window.h"

namespace {

GtkWidget* Native(HWND hwnd) { return static_cast<GtkWidget*>(dui::NativeWidgetOf(hwnd)); }

bool PlacedAt(GtkWidget* w, int x, int y, int width, int height) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    return gtk_widget_get_mapped(w) && a.x == x && a.y == y && a.width == width && a.height == height;
}

TEST(AxControlGtk, HostDialogAndControlAreWidgetsOfTheMainWindow) {
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(dui::StartGtkBackend()) << "no display";
    win::EnsureClass(L"AxGtkMain", win::DefWindowProc);
    HWND main = win::CreateWindowEx(0, L"AxGtkMain", L"main", WS_POPUP | WS_VISIBLE, 100, 50, 800, 600,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main);
    {
        CAxControl ax(CAxControl::IDD, main);
        ASSERT_TRUE(ax.Create(CAxControl::IDD, main));
        HWND dialog = ax.GetSafeHwnd();
        HWND control = ax.GetControl().GetSafeHwnd();
        ASSERT_NE(control, nullptr);
        ASSERT_NE(Native(dialog), nullptr);
        ASSERT_NE(Native(control), nullptr);
        EXPECT_EQ(gtk_widget_get_toplevel(Native(dialog)), Native(main));
        EXPECT_EQ(gtk_widget_get_toplevel(Native(control)), Native(main));

        // The main window places the dialog; the control covers it.
        win::MoveWindow(dialog, 10, 20, 640, 400, TRUE);
        EXPECT_TRUE(dui::test::PumpUntil([&] { return PlacedAt(Native(dialog), 10, 20, 640, 400); }));
        EXPECT_TRUE(dui::test::PumpUntil([&] { return PlacedAt(Native(control), 10, 20, 640, 400); }));

        // Hiding the dialog hides the control inside it.
        win::ShowWindow(dialog, SW_HIDE);
        EXPECT_TRUE(dui::test::PumpUntil([&] { return !gtk_widget_get_visible(Native(control)); }));
        win::ShowWindow(dialog, SW_SHOW);
        EXPECT_TRUE(dui::test::PumpUntil([&] { return PlacedAt(Native(control), 10, 20, 640, 400); }));
    }
    // Gone with the dialog: only the main window's own widgets are left.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(Native(main)));
    GList* layers = gtk_container_get_children(GTK_CONTAINER(overlay));
    GtkWidget* fixed = GTK_WIDGET(g_list_last(layers)->data);
    g_list_free(layers);
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    EXPECT_EQ(g_list_length(children), 0u);
    g_list_free(children);
    win::DestroyWindow(main);
    dui::test::PumpPending();
    dui::StopGtkBackend();
}

}  // namespace
