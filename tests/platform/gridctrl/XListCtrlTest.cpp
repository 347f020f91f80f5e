// The grid control holds its cells by kind for its callers, takes clicks,
// keys and typing through the window layer's input path (check boxes, the
// drop-down list, edit and time cells, scrolling, double clicks), draws with
// cairo, and reads and writes the bitmaps of its header images.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "dui/test/DuiTest.h"
#include "gridctrl/XListCtrl.h"
#include "win/Window.h"

namespace {

using gridctrl::CellKind;
using gridctrl::CXListCtrl;

// Filled by HostProc and emptied in SetUp, so each test counts its own notifications. The pair is
// the control's id and the row.
std::vector<std::pair<WPARAM, LPARAM>> g_dblclks;

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == gridctrl::WM_XLIST_DBLCLK) {
        g_dblclks.emplace_back(w, l);
        return 0;
    }
    return win::DefWindowProc(h, m, w, l);
}

// Each test gets a new grid in its own popup parent. Clicks and typing go in through the window
// layer rather than by calls to the grid's handlers.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        win::EnsureClass(L"GridTestHost", &HostProc);
        parent = win::CreateWindowEx(0, L"GridTestHost", L"host", WS_POPUP | WS_VISIBLE, 100, 100, 500, 300, nullptr,
                                     nullptr, nullptr, nullptr);
        grid = std::make_unique<CXListCtrl>();
        // The id 5005 comes back as the first value of the double-click notification.
        ASSERT_TRUE(grid->Create(0x50000001, RECT{0, 0, 500, 300}, parent, 5005));
        // Inserting at the current count appends. Four columns of 110 take 440 of the 500 pixels,
        // so every column is in view without sideways scrolling.
        for (const wchar_t* h : {L"Vehicle", L"Alarm", L"Start", L"Speed"}) grid->InsertColumn(grid->GetColumnCount(), h, 0, 110);
        g_dblclks.clear();
    }
    void TearDown() override {
        // The grid object goes while its parent window still exists; the pump then handles what
        // the destruction left in the queue.
        grid.reset();
        win::DestroyWindow(parent);
        dui::test::PumpPending();
    }
    // One row of each cell kind.
    int AddRow(const std::wstring& name) {
        // Inserting at the item count appends, and the returned index is used for all the cells of
        // the row.
        const int row = grid->InsertItem(grid->GetItemCount(), name);
        grid->SetCheckbox(row, 0, 0);
        grid->SetComboBox(row, 1, true, &kinds, 100, 0, false);
        grid->SetItemText(row, 2, L"00:00:00");
        grid->SetCalendar(row, 2);
        grid->SetItemText(row, 3, L"1");
        grid->SetEdit(row, 3);
        return row;
    }
    // Clicks halfway down a cell, at its middle or, with dx of 0 or more, that far from its left
    // edge. Check boxes are hit with dx = 8. The row is scrolled into view before its rectangle is
    // asked for, since scrolling moves the cells; without a rectangle nothing is clicked.
    bool Click(int row, int column, int dx = -1) {
        grid->EnsureVisible(row);
        RECT rc{};
        if (!grid->GetCellRect(row, column, rc)) return false;
        return dui::test::ClickAt(grid->GetSafeHwnd(),
                                  POINT{dx >= 0 ? rc.left + dx : (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }
    bool Type(const std::wstring& text) {
        // The helper wants a paint manager, but the grid is no dui window, so an empty one is
        // passed.
        dui::CPaintManagerUI unused;
        return dui::test::Type(unused, text);
    }

    // The order matters to the tests: index 0, "enter", is the initial choice and index 2 is
    // "both".
    const std::vector<std::wstring> kinds{L"enter", L"leave", L"both"};
    HWND parent = nullptr;
    std::unique_ptr<CXListCtrl> grid;
};

TEST_F(GridTest, HoldsCellsByKind) {
    // A second Create on a grid that already has its window is refused.
    EXPECT_FALSE(grid->Create(0, RECT{}, parent, 1));  // one window per control
    EXPECT_EQ(grid->GetDlgCtrlID(), 5005u);
    EXPECT_EQ(win::GetParent(grid->GetSafeHwnd()), parent);
    const int a = AddRow(L"Bus-101");
    const int b = AddRow(L"Bus-105");
    EXPECT_EQ(grid->GetItemCount(), 2);
    EXPECT_EQ(grid->GetCell(a, 0)->kind, CellKind::CheckBox);
    EXPECT_EQ(grid->GetItemText(b, 1), L"enter");
    EXPECT_EQ(grid->GetCell(a, 2)->kind, CellKind::Calendar);
    EXPECT_EQ(grid->GetCell(a, 3)->kind, CellKind::Edit);
    EXPECT_EQ(grid->GetItemCheckedState(a, 0), 0);
    EXPECT_TRUE(grid->SetItemCheckedState(a, 0, 1));
    EXPECT_EQ(grid->GetItemCheckedState(a, 0), 1);
    // -1 marks a row or column that does not exist, distinct from 0 for an unticked box.
    EXPECT_EQ(grid->GetItemCheckedState(a, 9), -1);
    EXPECT_EQ(grid->GetItemCheckedState(7, 0), -1);
    EXPECT_FALSE(grid->SetItemText(7, 0, L"x"));
    EXPECT_EQ(grid->GetItemText(7, 0), L"");

    const std::vector<std::wstring> unsorted{L"c", L"a", L"b"};
    // The chosen index counts in the list as passed, before sorting: 2 means "b" in c, a, b,
    // although "c" stands at 2 once sorted.
    grid->SetComboBox(b, 1, false, &unsorted, 50, 2, true);
    EXPECT_EQ(grid->GetCell(b, 1)->items, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(grid->GetItemText(b, 1), L"b");
    EXPECT_FALSE(grid->GetCell(b, 1)->enabled);

    // The new column goes in at 1, so the former column 1 with its cells moves to 2.
    grid->InsertColumn(1, L"Inserted", 0, 60);  // every row gets a cell there
    EXPECT_EQ(grid->GetItemText(a, 2), L"enter");
    EXPECT_TRUE(grid->SetColumnWidth(1, 90));
    EXPECT_EQ(grid->GetColumnWidth(1), 90);
    EXPECT_EQ(grid->GetColumnHeading(1), L"Inserted");
    // Later rows move up: the second bus becomes row 0, and row 3 is then out of range.
    EXPECT_TRUE(grid->DeleteItem(a));
    EXPECT_EQ(grid->GetItemText(0, 0), L"Bus-105");
    EXPECT_FALSE(grid->DeleteItem(3));
    grid->DeleteAllItems();
    EXPECT_EQ(grid->GetItemCount(), 0);

    // Without columns there is no cell to hold the text, so the insertion is refused with -1.
    CXListCtrl empty;
    EXPECT_EQ(empty.InsertItem(0, L"no columns"), -1);
}

TEST_F(GridTest, ClicksAndTypingEditTheCells) {
    // Thirty rows are more than the window shows, which the End key and wheel checks below rely
    // on.
    for (int i = 0; i < 30; ++i) AddRow(L"Bus-" + std::to_wstring(100 + i));
    dui::test::PumpPending();

    ASSERT_TRUE(Click(0, 0, 8));
    EXPECT_EQ(grid->GetItemCheckedState(0, 0), 1);
    ASSERT_TRUE(Click(0, 0, 8));
    EXPECT_EQ(grid->GetItemCheckedState(0, 0), 0);

    // The drop-down list opens under its cell; a click picks an item.
    ASSERT_TRUE(Click(1, 1));
    ASSERT_TRUE(grid->IsDropListOpen());
    RECT item{};
    // Item 2 is "both". Its rectangle is in the grid's client coordinates, like the cell
    // rectangles.
    ASSERT_TRUE(grid->GetDropItemRect(2, item));
    ASSERT_TRUE(dui::test::ClickAt(grid->GetSafeHwnd(), POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
    EXPECT_FALSE(grid->IsDropListOpen());
    EXPECT_EQ(grid->GetItemText(1, 1), L"both");
    ASSERT_TRUE(Click(1, 1));
    dui::CPaintManagerUI none;
    // Esc closes the list and leaves the choice made before.
    ASSERT_TRUE(dui::test::PressKey(none, VK_ESCAPE));
    EXPECT_FALSE(grid->IsDropListOpen());
    EXPECT_EQ(grid->GetItemText(1, 1), L"both");

    // Edit cells: typing, Backspace, Return keeps; Esc drops; a click elsewhere keeps.
    ASSERT_TRUE(Click(2, 3));
    ASSERT_TRUE(grid->IsEditing());
    // The cell holds "1": the first Backspace empties it, "120x" is typed and the second Backspace
    // removes the x. Had the x been refused, that Backspace would have left "12".
    ASSERT_TRUE(Type(L"\b120x\b\n"));
    EXPECT_EQ(grid->GetItemText(2, 3), L"120");
    ASSERT_TRUE(Click(2, 3));
    ASSERT_TRUE(Type(L"999"));
    ASSERT_TRUE(dui::test::PressKey(none, VK_ESCAPE));
    EXPECT_EQ(grid->GetItemText(2, 3), L"120");
    ASSERT_TRUE(Click(3, 3));
    ASSERT_TRUE(Type(L"5"));
    // The 5 was added behind the existing "1", and a click on another row's check box ends the
    // editing and keeps "15".
    ASSERT_TRUE(Click(4, 0, 8));
    EXPECT_EQ(grid->GetItemText(3, 3), L"15");

    // Time cells take digits and colons and keep only a time of day.
    struct Case {
        const wchar_t* typed;
        const wchar_t* kept;
    } times[] = {{L"7:5:3", L"07:05:03"}, {L"25:00:00", L"00:00:00"}, {L"1a2:3b0:0c", L"12:30:00"}, {L"", L"00:00:00"}};
    for (const Case& c : times) {
        grid->SetItemText(5, 2, L"00:00:00");
        ASSERT_TRUE(Click(5, 2));
        // Eight Backspaces clear the eight characters of 00:00:00 that each round starts from; the
        // final newline is the Return that ends the editing.
        ASSERT_TRUE(Type(std::wstring(8, L'\b') + c.typed + L"\n"));
        EXPECT_EQ(grid->GetItemText(5, 2), c.kept) << c.typed;
    }

    // Keys move the selection; Space ticks the selected row; the wheel scrolls.
    ASSERT_TRUE(Click(6, 1));
    // The click on column 1 selected row 6 but also opened its drop-down list. Esc closes it, so
    // that the Down key moves the selection and not a choice in the list.
    ASSERT_TRUE(dui::test::PressKey(none, VK_ESCAPE));
    ASSERT_TRUE(dui::test::PressKey(none, VK_DOWN));
    EXPECT_EQ(grid->GetSelectedRow(), 7);
    ASSERT_TRUE(dui::test::PressKey(none, VK_SPACE));
    EXPECT_EQ(grid->GetItemCheckedState(7, 0), 1);
    // The last of thirty rows has index 29, and selecting it scrolls the top row away from 0.
    ASSERT_TRUE(dui::test::PressKey(none, VK_END));
    EXPECT_EQ(grid->GetSelectedRow(), 29);
    EXPECT_GT(grid->GetTopIndex(), 0);
    const int top = grid->GetTopIndex();
    RECT rc{};
    ASSERT_TRUE(grid->GetCellRect(top, 0, rc));
    // Injected mouse input takes screen coordinates, so the point inside the top row is converted
    // first. 120 is one wheel notch away from the user, which scrolls up three rows.
    win::InjectMouse(win::MouseAction::kWheel, win::MouseButton::kNone, [&] {
        POINT p{rc.left + 5, rc.top + 5};
        win::ClientToScreen(grid->GetSafeHwnd(), &p);
        return p;
    }(), 120);
    dui::test::PumpPending();
    EXPECT_EQ(grid->GetTopIndex(), top - 3);

    // A double click tells the parent which row.
    ASSERT_TRUE(grid->GetCellRect(grid->GetTopIndex(), 1, rc));
    POINT at{rc.left + 3, rc.top + 3};
    win::ClientToScreen(grid->GetSafeHwnd(), &at);
    // Windows reports a double click as down, up, double click, up. The whole sequence must give a
    // single notification.
    for (auto action : {win::MouseAction::kDown, win::MouseAction::kUp, win::MouseAction::kDoubleClick,
                        win::MouseAction::kUp})
        ASSERT_TRUE(win::InjectMouse(action, win::MouseButton::kLeft, at, 0));
    dui::test::PumpPending();
    ASSERT_EQ(g_dblclks.size(), 1u);
    EXPECT_EQ(g_dblclks[0].first, 5005u);
    EXPECT_EQ(g_dblclks[0].second, grid->GetTopIndex());
}

// The pixels of `colour` (0xRRGGBB, a little tolerance) in a picture.
int Pixels(cairo_surface_t* s, unsigned colour) {
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(s);
    int n = 0;
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            // The stride counts bytes and may be larger than four times the width, so it is added
            // before the cast to 32-bit pixels.
            const auto p = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x];
            bool near = true;
            // Compares the three colour bytes and ignores the top byte. A channel may differ by at
            // most 9: 0x35 still matches 0x2C, 0x36 does not.
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(static_cast<int>((p >> (8 * k)) & 255) - static_cast<int>((colour >> (8 * k)) & 255)) < 10;
            n += near;
        }
    return n;
}

TEST_F(GridTest, DrawsTicksHeaderImagesAndTheOpenList) {
    AddRow(L"Bus-101");
    AddRow(L"Bus-105");
    grid->SetItemCheckedState(1, 0, 1);
    grid->SetExtendedStyle(gridctrl::LVS_EX_FULLROWSELECT | gridctrl::LVS_EX_GRIDLINES);
    gridctrl::Bitmap bmp;
    // The folder comes from the environment, so the variable must be set for the run: std::string
    // cannot be built from a null pointer.
    ASSERT_TRUE(gridctrl::ReadBmpFile(std::string(std::getenv("NORVANE_RUN_DIR")) + "/Skin/checkboxes.bmp", bmp));
    auto images = std::make_shared<gridctrl::ImageList>();
    // Three images of 16 x 16 are cut from one strip 48 wide. Add returns the index of the first
    // new image, and the mask colour 0xFF00FF becomes transparent.
    ASSERT_TRUE(images->Create(16, 16, 3, 1));
    ASSERT_EQ(images->Add(bmp, 0xFF00FF), 0);
    grid->SetHeaderImageList(images);
    // Image 2 is the ticked box, so the header adds to the ticked pixels counted below.
    grid->SetHeaderImage(0, 2);

    // Paints the grid into a picture of its own, without a screen. The caller owns the returned
    // surface and must destroy it.
    auto draw = [&] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 500, 300);
        cairo_t* cr = cairo_create(s);
        grid->Paint(cr, 500, 300);
        cairo_destroy(cr);
        return s;
    };
    cairo_surface_t* s = draw();
    const int ticked = Pixels(s, 0x2C6AAE);
    EXPECT_GT(ticked, 40) << "the ticked box and the header's ticked image";
    EXPECT_GT(Pixels(s, 0xDCE9F7), 500) << "the selected row";
    cairo_surface_destroy(s);

    RECT rc{};
    ASSERT_TRUE(grid->GetCellRect(0, 1, rc));
    // A click at the middle of the combo cell opens its list, which the next picture must show.
    ASSERT_TRUE(dui::test::ClickAt(grid->GetSafeHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    s = draw();
    EXPECT_GT(Pixels(s, 0x3C7FC6), 100) << "the open list's frame";
    cairo_surface_destroy(s);
}

TEST(GridBitmaps, WrittenAndReadBackAndDamagedFilesRefused) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("gridbmp-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    gridctrl::Bitmap bmp;
    bmp.width = 5;  // rows padded to 16 bytes
    bmp.height = 3;
    // Every pixel has its own value with unequal channels, so swapped rows, columns or colour
    // bytes would show in the comparison.
    for (int i = 0; i < 15; ++i) bmp.pixels.push_back(static_cast<std::uint32_t>(i * 0x010203));
    const std::string path = (dir / "a.bmp").string();
    ASSERT_TRUE(gridctrl::WriteBmpFile(path, bmp));
    // Headers of 14 and 40 bytes make 54. A row of 5 x 3 = 15 bytes is padded to 16, so the file
    // has 102 bytes.
    EXPECT_EQ(fs::file_size(path), 54u + 16 * 3);
    gridctrl::Bitmap back;
    ASSERT_TRUE(gridctrl::ReadBmpFile(path, back));
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.pixels, bmp.pixels);

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Returns a copy with a single byte changed, leaving the good bytes for the next case.
    auto with = [&](size_t at, char value) {
        std::string b = bytes;
        b[at] = value;
        return b;
    };
    gridctrl::Bitmap out;
    // In order: pixel rows cut short, a wrong signature, 8 bits per pixel, a compression method,
    // zero width, a height with its sign bit set (0x80000003), and no bytes at all.
    for (const std::string& bad : {bytes.substr(0, 60), with(0, 'X'), with(28, 8), with(30, 1), with(18, 0),
                                   with(25, static_cast<char>(0x80)), std::string()}) {
        EXPECT_FALSE(gridctrl::ReadBmp(bad, out));
        // A refused file must leave an empty bitmap, not a half-filled one.
        EXPECT_EQ(out.width, 0);
    }
    // Top-down rows read the same.
    std::string topDown = bytes;
    // A negative height marks rows stored from the top down. It is written over bytes 22 to 25,
    // lowest byte first.
    const std::uint32_t negative = static_cast<std::uint32_t>(-3);
    for (int i = 0; i < 4; ++i) topDown[22 + i] = static_cast<char>((negative >> (8 * i)) & 255);
    ASSERT_TRUE(gridctrl::ReadBmp(topDown, out));
    // The file still has the bottom row first. Read as top-down, that row becomes the first one,
    // and it begins at pixel 2 x 5 = 10.
    EXPECT_EQ(out.pixels[0], bmp.pixels[10]);
    EXPECT_FALSE(gridctrl::ReadBmpFile((dir / "none.bmp").string(), out));
    fs::remove_all(dir);

    // The build's check-box bitmap: an empty image, an unticked and a ticked box.
    ASSERT_TRUE(gridctrl::ReadBmpFile(std::string(std::getenv("NORVANE_RUN_DIR")) + "/Skin/checkboxes.bmp", out));
    EXPECT_EQ(out.width, 48);
    EXPECT_EQ(out.height, 16);
    gridctrl::ImageList list;
    ASSERT_TRUE(list.Create(16, 16, 3, 1));
    EXPECT_EQ(list.Add(out, 0xFF00FF), 0);
    ASSERT_EQ(list.GetImageCount(), 3);
    // An index past the last image gives null.
    EXPECT_EQ(list.Image(3), nullptr);
    // Counts the pixels whose alpha byte is not 0, that is, those the mask colour did not make
    // transparent.
    auto opaque = [](cairo_surface_t* s) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                n += (reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                             y * cairo_image_surface_get_stride(s))[x] >> 24) != 0;
        return n;
    };
    EXPECT_EQ(opaque(list.Image(0)), 0);
    EXPECT_GT(opaque(list.Image(1)), 150);
    EXPECT_GT(Pixels(list.Image(2), 0x2C6AAE), 5);
    gridctrl::ImageList wrong;
    // A bitmap 16 high cannot supply images 20 high, so Add fails with -1.
    ASSERT_TRUE(wrong.Create(20, 20, 1, 1));
    EXPECT_EQ(wrong.Add(out, 0xFF00FF), -1);
}

}  // namespace
