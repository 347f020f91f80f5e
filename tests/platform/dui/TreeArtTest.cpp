// Markup rows of lists and trees drawn through the render interface with the
// stock skin images (icons, colours, bold, links; channel rows right of their
// vehicle), a picture of a device tree, and the 200% pictures of images.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "TestWindow.h"
#include "dui/CairoRender.h"
#include "dui/test/DuiTest.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

using testwin::TestWindow;

// In an {i} tag the two numbers are the count of equal slices in the picture and the slice to
// draw: "1 0" is the whole picture, while "tree_expand.png 2 1" below draws pixels 16 to 32 of a
// 32-pixel strip. The {x} tags are gaps, so a 16-pixel car icon takes 1 + 16 + 1 = 18 pixels of
// the row.
const wchar_t kCarUp[] = L"{x 1}{i mainfrm_car_Up.png 1 0}{x 1}";
const wchar_t kCarDown[] = L"{x 1}{i mainfrm_car_Down.png 1 0}{x 1}";
const wchar_t kGroup[] = L"{x 4}{i mainfrm_area.png 1 0}{x 5}";
const wchar_t kRoot[] = L"{x 4}{i Norvane_Tree.png 1 0}{x 5}";
const wchar_t kChClose[] = L"{x 1}{i mainfrm_channel_Close.png 1 0}{x 1}";
const wchar_t kChOpen[] = L"{x 1}{i mainfrm_channel_Open.png 1 0}{x 1}";
const wchar_t kChRecord[] = L"{x 1}{i mainfrm_channel_Record.png 1 0}{x 1}";

// The columns add up to the window: 520 less two insets of 6, two gaps of 6, and the widths 200
// and 150 leaves 146 for the third. The slider's dest of 146 depends on that sum, so a change to a
// width, inset or gap needs a new dest too. Row r0 mixes both tag styles; its angle brackets are
// written as entities because the text sits inside an XML attribute.
const wchar_t kSkin[] =
    L"<Window size=\"520,330\"><HorizontalLayout bkcolor=\"#FFF4F6F8\" inset=\"6,6,6,6\" childpadding=\"6\">"
    L"<TreeList name=\"tree\" width=\"200\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\" bordercolor=\"#FF9AA4AE\""
    L" itemselectedbkcolor=\"#FFCFE0F0\" vscrollbar=\"true\"/>"
    L"<TreeList name=\"multi\" width=\"150\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\" bordercolor=\"#FF9AA4AE\"/>"
    L"<VerticalLayout childpadding=\"8\">"
    L"<List name=\"rows\" height=\"100\" itemshowhtml=\"true\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
    L" bordercolor=\"#FF9AA4AE\" header=\"hidden\">"
    L"<ListLabelElement name=\"r0\" height=\"24\""
    L" text=\"{c #FFD03030}red{/c} {b}bold{/b} &lt;a&gt;link&lt;/a&gt;{x 4}{i mainfrm_car_Alarm.png 1 0}\"/>"
    L"<ListLabelElement name=\"r1\" height=\"24\" text=\"{i tree_expand.png 2 1}open\"/>"
    L"</List>"
    L"<Progress name=\"prog\" height=\"12\" max=\"100\" value=\"60\""
    L" bkimage=\"file='progress_back.png' corner='3,3,3,3'\""
    L" foreimage=\"file='progress_fore.png' corner='3,3,3,3'\"/>"
    L"<Slider name=\"vol\" height=\"16\" min=\"0\" max=\"100\" value=\"40\" thumbsize=\"12,16\""
    L" bkimage=\"file='slider_back.png' corner='3,2,3,2' dest='0,5,146,11'\""
    L" thumbimage=\"file='slider_thumb.png' source='0,0,12,16'\"/>"
    L"</VerticalLayout>"
    L"</HorizontalLayout></Window>";

// The fixture builds the same two trees for each test. Expected positions come from a recorded
// paint and the rows' own rectangles, not from fixed coordinates, so the tests survive a shift of
// the layout.
class TreeArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource path is static and shared by all windows, so it is set before the window
        // that loads pictures from it exists.
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(ART_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        window = std::make_unique<TestWindow>(kSkin);
        ASSERT_TRUE(window->Create(nullptr, L"tree art", UI_WNDSTYLE_FRAME, 0, 0, 0, 520, 330));
        window->ShowWindow(true);
        // The controls can be looked up only once the skin is built, so the message loop runs
        // until the window reports its initialisation.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window->windowInit; }));
        tree = Tree(L"tree");
        dui::SetScrollBarSkin(tree);
        // The main tree: groups, vehicles online and offline, channels.
        root = tree->AddNode(kRoot, L"车队(3/5)", dui::TREENODE_ROOTROW, 0);
        dui::TreeListNode* g1 = tree->AddNode(kGroup, L"5路(2/3)", dui::TREENODE_GROUP, 0, root);
        car = tree->AddNode(kCarUp, L"沪A12345", dui::TREENODE_VEHICLE, 0, g1);
        // The channels get one icon each, in the order closed, open, record, and the names chn1 to
        // chn3. The texts share the prefix "chn" and the icon files the prefix "mainfrm_channel_",
        // which lets one search serve all three rows.
        for (int ch = 0; ch < 3; ++ch) {
            const wchar_t* icon = ch == 0 ? kChClose : ch == 1 ? kChOpen : kChRecord;
            channels.push_back(tree->AddNode(icon, (L"chn" + std::to_wstring(ch + 1)).c_str(),
                                             dui::TREENODE_CHANNEL, ch, car));
        }
        tree->AddNode(kCarDown, L"沪B67890", dui::TREENODE_VEHICLE, 0, g1);
        dui::TreeListNode* g2 = tree->AddNode(kGroup, L"轮渡(1/2)", dui::TREENODE_GROUP, 0, root);
        // Every third vehicle (0, 3, 6 and 9) is offline. With both groups and the first car open
        // the tree has 20 rows; at 24 pixels each they need 480 against a height of 318, which is
        // what brings up the scroll bar the screenshot test asserts.
        for (int v = 0; v < 12; ++v) {
            tree->AddNode(v % 3 ? kCarUp : kCarDown, (L"浙C1111" + std::to_wstring(v)).c_str(),
                          dui::TREENODE_VEHICLE, 0, g2);
        }
        tree->ExpandNode(g1, true);
        tree->ExpandNode(g2, true);
        tree->ExpandNode(car, true);
        // The multi-select tree: check boxes on every node, no channels.
        dui::CTreeListUI* multi = Tree(L"multi");
        dui::TreeListNode* mroot = multi->AddNode(kRoot, L"车队", 0, 0, nullptr, TREELIST_UNCHECKED);
        // Checked and unchecked nodes are mixed so that both check-box pictures appear in the
        // recorded lines.
        dui::TreeListNode* mg = multi->AddNode(kGroup, L"5路", 1, 0, mroot, TREELIST_CHECKED);
        multi->AddNode(kCarUp, L"沪A12345", 2, 0, mg, TREELIST_CHECKED);
        multi->AddNode(kCarDown, L"沪B67890", 2, 0, mg, TREELIST_UNCHECKED);
        multi->ExpandNode(mg, true);
        // Work queued by the added rows is finished here, before a test reads positions.
        dui::test::PumpPending();
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the window may be null or
        // never created, hence both tests. Messages left by the destruction are pumped while the
        // C++ object still exists, and only then is it released. The render back end and the image
        // cache are global, so they are reset for the next test.
        if (window && win::IsWindow(*window)) win::DestroyWindow(*window);
        dui::test::PumpPending();
        window.reset();
        dui::SetRenderBackend(nullptr);
        dui::ClearSkinImageCache();
    }
    dui::CTreeListUI* Tree(LPCTSTR name) {
        // The name must be that of a TreeList in the skin: the looked-up control is used without a
        // null test and the cast is unchecked.
        return static_cast<dui::CTreeListUI*>(window->m_PaintManager.FindControl(name)->GetInterface(L"TreeList"));
    }
    // Paints the window with the recording back end and answers its lines.
    std::vector<std::wstring> Record() {
        // The recorder lives on the stack while the library holds a pointer to it, so the back end
        // has to be set to null again before this function returns.
        dui::test::RecordingRenderBackend rec;
        dui::SetRenderBackend(&rec);
        // Without the invalidation an unchanged window would have nothing to repaint and the
        // recording could come out empty.
        window->m_PaintManager.GetRoot()->Invalidate();
        win::UpdateWindow(*window);
        dui::test::PumpPending();
        dui::SetRenderBackend(nullptr);
        return rec.Take();
    }
    // Left edge of the first recorded call of `kind` inside `row` that
    // mentions `what`, or -1.
    static long LeftOf(const std::vector<std::wstring>& lines, const wchar_t* kind,
                       const std::wstring& what, const RECT& row) {
        for (const auto& l : lines) {
            // rfind with position 0 matches only at the start of the line, so "text" or "image"
            // must be the call's kind and not part of its arguments.
            if (l.rfind(kind, 0) != 0 || l.find(what) == std::wstring::npos) continue;
            long left, top, right, bottom;
            // The rectangle is read just behind the kind, as in "image (60,30,76,46)". A line that
            // does not yield all four numbers is passed over, and so is a rectangle that sticks
            // out of the row on any side.
            if (std::swscanf(l.c_str() + wcslen(kind), L" (%ld,%ld,%ld,%ld)", &left, &top, &right,
                             &bottom) == 4 &&
                top >= row.top && bottom <= row.bottom && left >= row.left && right <= row.right) {
                return left;
            }
        }
        return -1;
    }

    // The window holds the tree, and the raw pointers below lead into it; they are of no use once
    // the window is reset.
    std::unique_ptr<TestWindow> window;
    dui::CTreeListUI* tree = nullptr;
    dui::TreeListNode* root = nullptr;
    dui::TreeListNode* car = nullptr;
    std::vector<dui::TreeListNode*> channels;
};

TEST_F(TreeArtTest, MarkupRowsPaintImagesColoursBoldAndLinks) {
    // The last child of the root is the second group. In the main tree it is the only closed
    // branch, so without this step that tree would draw no expander from slice 0, which is checked
    // further down.
    tree->ExpandNode(root->children.back(), false);
    dui::test::PumpPending();
    std::vector<std::wstring> lines = Record();
    // This finds a fragment anywhere in the recording, whatever its position; places are checked
    // with LeftOf.
    auto has = [&](const std::wstring& part) {
        for (const auto& l : lines) {
            if (l.find(part) != std::wstring::npos) return true;
        }
        return false;
    };
    // A recorded text carries its colour and style flags just before its words, so each fragment
    // ties a style to the very word it must apply to: "+bold bold" is the flag followed by the
    // word "bold".
    EXPECT_TRUE(has(L"#FFD03030 red"));
    EXPECT_TRUE(has(L"+bold bold"));
    EXPECT_TRUE(has(L"#FF0000FF +underline link"));
    EXPECT_TRUE(has(L"file='mainfrm_car_Alarm.png'"));
    // A picture of two: the second 16-pixel slice.
    EXPECT_TRUE(has(L"file='tree_expand.png' source='16,0,32,16'"));
    // Icons take their file's size: the text after a 16-pixel icon starts 16
    // pixels on.
    RECT r1 = window->m_PaintManager.FindControl(L"r1")->GetPos();
    long icon = LeftOf(lines, L"image", L"tree_expand.png", r1);
    // A missing icon would give -1 and make the next line compare against 15, so the test stops
    // here instead.
    ASSERT_GE(icon, 0);
    EXPECT_EQ(LeftOf(lines, L"text", L" open", r1), icon + 16);
    // Tree rows: expander, icons and texts with their files.
    EXPECT_TRUE(has(L"file='mainfrm_treechecked_hot.png'"));
    EXPECT_TRUE(has(L"file='mainfrm_treechecked_normal.png'"));
    EXPECT_TRUE(has(L"file='tree_expand.png' source='0,0,16,16'"));
    EXPECT_TRUE(has(L"file='mainfrm_channel_Record.png'"));
    EXPECT_TRUE(has(L"file='tree_top.png' corner='2,1,2,1' fade='100'"));
}

TEST_F(TreeArtTest, ChannelRowsLieRightOfTheirVehicle) {
    std::vector<std::wstring> lines = Record();
    // The rectangle is read after the paint, so it belongs to the same layout as the recorded
    // lines.
    RECT carRow = car->row->GetPos();
    long carIcon = LeftOf(lines, L"image", L"mainfrm_car_Up.png", carRow);
    long carText = LeftOf(lines, L"text", L"沪A12345", carRow);
    ASSERT_GE(carIcon, 0);
    ASSERT_GE(carText, 0);
    for (dui::TreeListNode* ch : channels) {
        SCOPED_TRACE(ch->value);
        RECT row = ch->row->GetPos();
        long icon = LeftOf(lines, L"image", L"mainfrm_channel_", row);
        long text = LeftOf(lines, L"text", L"chn", row);
        // A channel icon or text that was not drawn gives -1 and fails here as well, because the
        // car's positions are known to be at least 0.
        EXPECT_GT(icon, carIcon);
        EXPECT_GT(text, carText);
    }
    // The hit ranges stay where the rows draw: the vehicle's expander
    // image lies inside its expander range.
    long expander = LeftOf(lines, L"image", L"tree_expand.png", carRow) - carRow.left;
    dui::TreeListRange range = tree->GetExpanderRange(car);
    // The range counts from the row's left edge, hence the subtraction above. For this third-level
    // row the indents are 6 + 24 + 24 = 54, so the image covers 54 to 70 and the range is 50 to
    // 74, four pixels wider on either side.
    EXPECT_GE(expander, range.left);
    EXPECT_LE(expander + 16, range.right);
}

TEST_F(TreeArtTest, ScreenshotOfDeviceTreesShowsTheIcons) {
    // Selecting the car's row puts the selection colour into the picture too. That colour does not
    // disturb the count below: its green of 224 is only 17 above its red of 207.
    tree->SelectItem(tree->GetItemIndex(car->row));
    // Rows beyond the tree's height: the bar shows with its images.
    ASSERT_TRUE(tree->IsVerticalScrollBarShown());
    // The directory is joined by plain concatenation, so SCREENSHOT_DIR has to end in a separator.
    std::string path = std::string(SCREENSHOT_DIR) + "device_tree.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(window->m_PaintManager, path));
    // The saved file is read back, so the check covers the picture on disk. Cairo reports a failed
    // load through the surface's status, not through a null pointer.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The online car icon is green where the row draws it.
    std::vector<std::wstring> lines = Record();
    RECT carRow = car->row->GetPos();
    long x = LeftOf(lines, L"image", L"mainfrm_car_Up.png", carRow);
    ASSERT_GE(x, 0);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(png);
    int green = 0;
    for (int dy = 0; dy < 16; ++dy) {
        for (int dx = 0; dx < 16; ++dx) {
            // The icon is expected in the vertical middle of the row: in a 24-pixel row it starts
            // (24 - 16) / 2 = 4 pixels down. The stride counts bytes, so it is added to the byte
            // pointer before the cast to pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(
                cairo_image_surface_get_data(png) +
                (carRow.top + (carRow.bottom - carRow.top - 16) / 2 + dy) * cairo_image_surface_get_stride(png));
            std::uint32_t p = row[x + dx];
            // Red sits in bits 16 to 23 and green in bits 8 to 15. A pixel counts when green leads
            // red by more than 40: 0x2E9E4F has 158 against 46 and counts, while white and greys
            // have no lead at all.
            if (((p >> 8) & 255) > ((p >> 16) & 255) + 40) ++green;
        }
    }
    cairo_surface_destroy(png);
    // Of the icon's 256 pixels more than 30 must be green, which leaves room for its other colours
    // and soft edges.
    EXPECT_GT(green, 30) << "the online car icon is not drawn";
}

TEST_F(TreeArtTest, PictureAtTwiceTheScale) {
    // The window painted on a target at scale 2, as a display at 200% shows it.
    RECT rc = window->m_PaintManager.GetRoot()->GetPos();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * rc.right, 2 * rc.bottom);
    // The device scale lets the controls paint in their usual coordinates while cairo maps each
    // unit to two pixels, so a root of 520 by 330 fills 1040 by 660.
    cairo_surface_set_device_scale(s, 2, 2);
    cairo_t* cr = cairo_create(s);
    {
        // The engine draws through cr, so the inner block ends its life before cr is destroyed.
        dui::CairoRenderEngine engine(cr);
        window->m_PaintManager.GetRoot()->DoPaint(&engine, rc);
    }
    cairo_destroy(cr);
    std::string path = std::string(SCREENSHOT_DIR) + "device_tree@2x.png";
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    // The online car shows where the row puts it, at twice the size.
    std::vector<std::wstring> lines = Record();
    RECT carRow = car->row->GetPos();
    long x = LeftOf(lines, L"image", L"mainfrm_car_Up.png", carRow);
    ASSERT_GE(x, 0);
    cairo_surface_flush(s);
    int solidGreen = 0;
    // The centring is worked out in window units first and then doubled: a 24-pixel row at 30
    // gives 2 * (30 + 4) = 68.
    int top = 2 * (carRow.top + (carRow.bottom - carRow.top - 16) / 2);
    for (int dy = 0; dy < 32; ++dy) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                     (top + dy) * cairo_image_surface_get_stride(s));
        for (int dx = 0; dx < 32; ++dx) {
            // Only the exact opaque colour counts, so blended edge pixels are left out; more than
            // 60 of the 32 by 32 pixels must have it.
            if (row[2 * x + dx] == 0xFF2E9E4Fu) ++solidGreen;
        }
    }
    cairo_surface_destroy(s);
    EXPECT_GT(solidGreen, 60);
}

// Draws `name` into a 20x20 target at `scale` and answers the centre pixel.
std::uint32_t CentreAtScale(const std::string& folder, double scale) {
    // This changes the shared resource path and does not restore it; the calling test does so at
    // its end.
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(folder).c_str());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(20 * scale), int(20 * scale));
    cairo_surface_set_device_scale(s, scale, scale);
    cairo_t* cr = cairo_create(s);
    {
        dui::CairoRenderEngine engine(cr);
        dui::TDrawImage img;
        // The source square is given in pixels of the 100% picture at either scale. Its 2 by 2
        // pixels are stretched over the whole target.
        dui::TDrawImage::Parse(L"file='dot.png' source='2,2,4,4'", &img);
        engine.DrawImage(RECT{0, 0, 20, 20}, RECT{0, 0, 20, 20}, img);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // At scale 1 the pixel read is (10, 10), at scale 2 it is (20, 20). The centre is far from the
    // edges of the stretched square.
    int c = int(10 * scale);
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                 c * cairo_image_surface_get_stride(s));
    std::uint32_t p = row[c];
    cairo_surface_destroy(s);
    return p;
}

// A file of 6x6 pixels: `inner` in the 2..4 square, `outer` elsewhere.
void WriteDot(const std::string& path, int size, std::uint32_t outer, std::uint32_t inner) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* data = cairo_image_surface_get_data(s);
    // k is the number of pixels per unit of the 6 by 6 design: a size of 12 gives k = 2 and an
    // inner square from 4 up to but not including 8. The size should be a multiple of 6, or the
    // division drops a remainder.
    int k = size / 6;
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < size; ++x) {
            row[x] = x >= 2 * k && x < 4 * k && y >= 2 * k && y < 4 * k ? inner : outer;
        }
    }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

TEST(ScaledImages, TwiceTheScaleDrawsThe200PercentPictureInTheSamePlaces) {
    // The mark goes before the extension. A dot in a directory name does not start an extension,
    // so in the third case it goes to the very end.
    EXPECT_EQ(dui::ScaledImageName(L"scroll.png"), L"scroll@2x.png");
    EXPECT_EQ(dui::ScaledImageName(L"UI\\MessageDialog\\close.png"), L"UI\\MessageDialog\\close@2x.png");
    EXPECT_EQ(dui::ScaledImageName(L"dir.v2/icon"), L"dir.v2/icon@2x");

    // The process id keeps test runs in parallel out of each other's folder, and the empty last
    // part adds the separator that the file names below rely on.
    std::string dir = std::filesystem::temp_directory_path() /
                      ("dui_scale_" + std::to_string(::getpid())) / "";
    std::filesystem::create_directories(dir);
    WriteDot(dir + "dot.png", 6, 0xFF000000, 0xFFFF0000);     // red centre
    // The two files differ in their centre colour, so the pixel read back tells which one was
    // drawn; black would mean a wrong source part.
    WriteDot(dir + "dot@2x.png", 12, 0xFF000000, 0xFF0000FF);  // blue centre
    dui::ClearSkinImageCache();
    EXPECT_EQ(CentreAtScale(dir, 1), 0xFFFF0000u);
    // The source part 2,2,4,4 is the 4,4,8,8 part of the 200% picture.
    EXPECT_EQ(CentreAtScale(dir, 2), 0xFF0000FFu);
    // Without a 200% picture the 100% one is drawn larger.
    std::filesystem::remove(dir + "dot@2x.png");
    // The cache is cleared after the removal so that the deleted picture cannot be answered from
    // memory.
    dui::ClearSkinImageCache();
    EXPECT_EQ(CentreAtScale(dir, 2), 0xFFFF0000u);
    dui::ClearSkinImageCache();
    std::filesystem::remove_all(dir);
    // The shared path still points to the folder just deleted, so it is set back for the tests
    // that follow.
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(ART_DIR).c_str());
}

TEST(ScaledImages, TheGeneratorWritesEveryImageAtBothSizes) {
    for (const char* name : {"tree_expand", "mainfrm_car_Up", "scroll", "slider_thumb", "button"}) {
        SCOPED_TRACE(name);
        std::string base = std::string(ART_DIR) + name;
        cairo_surface_t* one = cairo_image_surface_create_from_png((base + ".png").c_str());
        cairo_surface_t* two = cairo_image_surface_create_from_png((base + "@2x.png").c_str());
        // The status comes before the sizes: surfaces that failed to load report a width of 0, and
        // 0 equals 2 * 0.
        ASSERT_EQ(cairo_surface_status(one), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(two), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(two), 2 * cairo_image_surface_get_width(one));
        EXPECT_EQ(cairo_image_surface_get_height(two), 2 * cairo_image_surface_get_height(one));
        cairo_surface_destroy(one);
        cairo_surface_destroy(two);
    }
}

}  // namespace
