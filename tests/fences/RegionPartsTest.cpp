// The fence page's parts on their own: the grid windows by grid number, the
// notice window and its self-hiding, the busy flags, the dispatch bridge and
// the page's message queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dui/SystemDialogs.h"
#include "dui/test/DuiTest.h"
#include "fences/JsImpl.h"
#include "fences/KvRegion.h"
#include "fences/RegionListCtrlWnd.h"
#include "fences/RegionMessages.h"
#include "fences/UIProcessThread.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace fs = std::filesystem;

namespace {

// Kept at file level because the window procedure is a plain function and cannot reach the
// fixture. SetUp empties it, so a test sees only the messages its own windows caused.
std::vector<UINT> g_ownerMessages;

// Notes the two double-click messages and still hands every message on, so the owner otherwise
// behaves as an ordinary window.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_FENCE_GRID_VEHICLES_DBLCLK || m == WM_FENCE_GRID_FENCES_DBLCLK) g_ownerMessages.push_back(m);
    return win::DefWindowProc(h, m, w, l);
}

class RegionPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        // A program folder with the language file and the grids' bitmap.
        folder = fs::temp_directory_path() / ("regionparts-" + std::to_string(::getpid()));
        // The process id in the folder's name keeps test processes running side by side apart.
        // Both subfolders must exist before the copies below, since copy_file does not create
        // them.
        fs::create_directories(folder / "Language");
        fs::create_directories(folder / "Skin");
        fs::copy_file(fs::path(NORVANE_SOURCE_DIR) / "resources/Language/SvrLanguage.ini",
                      folder / "Language/SvrLanguage.ini", fs::copy_options::overwrite_existing);
        // The bitmap comes from the run directory, not the source tree, so NORVANE_RUN_DIR must be
        // set and hold Skin/checkboxes.bmp before these tests start.
        fs::copy_file(fs::path(std::getenv("NORVANE_RUN_DIR")) / "Skin/checkboxes.bmp", folder / "Skin/checkboxes.bmp",
                      fs::copy_options::overwrite_existing);
        win::SetProgramFolder(win::Utf8ToWide(folder.string()) + L"/");
        SetLangIniPath(L"");
        // The tests compare headings with English literals such as "Fence name", so they depend on
        // this language index; TearDown puts 0 back for whatever runs next in the process.
        SetLangIndex(2);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        win::EnsureClass(L"RegionPartsOwner", &OwnerProc);
        owner = win::CreateWindowEx(0, L"RegionPartsOwner", L"owner", WS_POPUP | WS_VISIBLE, 50, 50, 900, 600, nullptr,
                                    nullptr, nullptr, nullptr);
        g_ownerMessages.clear();
    }
    void TearDown() override {
        // The window goes first and its remaining messages are pumped while the language and
        // program folder are still in place; only then are those reset and the files removed.
        win::DestroyWindow(owner);
        dui::test::PumpPending();
        SetLangIndex(0);
        win::SetProgramFolder(L"");
        fs::remove_all(folder);
    }
    fs::path folder;
    HWND owner = nullptr;
};

TEST_F(RegionPartsTest, GridWindowsTakeTheirNumbersAndCoverTheirClientArea) {
    // A grid number means nothing without its window class: 5005 gives ten columns in the add
    // window but no list in the manage window, and 5001 the other way round.
    struct Case {
        bool add;
        int grid;
        int columns;       // 0: no list
        const wchar_t* first;
        int firstWidth;
        int headerImage;
    } cases[] = {
        {false, 5001, 1, L"Vehicle", 500, -1},       {false, 5002, 12, L"Fence name", 120, 1},
        {false, 5003, 3, L"Fence name", 400, 1},     {false, 5004, 10, L"Vehicle", 120, 1},
        {false, 5000, 0, L"", 0, -1},                {false, 5005, 0, L"", 0, -1},
        {true, 5005, 10, L"Vehicle", 120, 1},        {true, 5001, 0, L"", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        std::unique_ptr<RegionListCtrlWnd> wnd;
        if (c.add) {
            wnd = std::make_unique<RegionListCtrlAddWnd>(owner);
            // The manage window takes its number in the constructor, the add window through this
            // call. It comes before Create because the list is expected to be there as soon as
            // Create returns.
            wnd->SetGridNumber(c.grid);
        } else {
            wnd = std::make_unique<RegionListCtrlManageWnd>(owner, c.grid);
        }
        ASSERT_TRUE(wnd->Create(owner, L"grid", WS_CHILD | WS_VISIBLE, 0, RECT{40, 40, 400, 500}));
        gridctrl::CXListCtrl* list = wnd->GetListCtrl();
        if (c.columns == 0) {
            // For a number the class does not serve, Create still succeeds and the list stays
            // null, so callers have to check GetListCtrl before using it.
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetDlgCtrlID(), static_cast<UINT>(c.grid));
        EXPECT_EQ(list->GetColumnCount(), c.columns);
        EXPECT_EQ(list->GetColumnHeading(0), c.first);
        EXPECT_EQ(list->GetColumnWidth(0), c.firstWidth);
        EXPECT_EQ(list->GetHeaderImage(0), c.headerImage);
        EXPECT_EQ(list->GetExtendedStyle(), 0x21u);
        RECT rc{};
        win::GetClientRect(list->GetSafeHwnd(), &rc);
        // The window was created from x 40 to x 400, so a list that fills it is 400 - 40 = 360
        // wide.
        EXPECT_EQ(rc.right, 360);
        // The new size matches neither old dimension, so both checks below fail if the list does
        // not follow its parent when that is resized.
        win::MoveWindow(wnd->GetHWND(), 0, 0, 700, 300, TRUE);
        dui::test::PumpPending();
        win::GetClientRect(list->GetSafeHwnd(), &rc);
        EXPECT_EQ(rc.right, 700);
        EXPECT_EQ(rc.bottom, 300);
    }
    // Add and manage grids carry the same rule columns.
    RegionListCtrlAddWnd add(owner);
    // No SetGridNumber here: an add window left at its default number must also build the rule
    // columns, up to index 9, the tenth.
    ASSERT_TRUE(add.Create(owner, L"grid", WS_CHILD | WS_VISIBLE, 0, RECT{0, 0, 900, 400}));
    EXPECT_EQ(add.GetListCtrl()->GetColumnHeading(9), L"Stop time (s)");
    EXPECT_EQ(add.GetListCtrl()->GetColumnWidth(9), 80);
}

TEST_F(RegionPartsTest, DoubleClicksInTheVehicleAndFenceListsReachTheOwner) {
    // Grid 5003 is double-clicked like the others, but only two messages are expected at the end,
    // so a grid that starts or stops notifying the owner breaks the test.
    for (int grid : {5001, 5002, 5003}) {
        RegionListCtrlManageWnd wnd(owner, grid);
        ASSERT_TRUE(wnd.Create(owner, L"grid", WS_CHILD | WS_VISIBLE, 0, RECT{0, 0, 600, 300}));
        gridctrl::CXListCtrl* list = wnd.GetListCtrl();
        list->InsertItem(0, L"Bus-101");
        dui::test::PumpPending();
        RECT rc{};
        ASSERT_TRUE(list->GetCellRect(0, 0, rc));
        // The cell rectangle is in the list's client coordinates, while the injected mouse works
        // in screen coordinates, hence the conversion after stepping 40 right and 5 down into the
        // cell.
        POINT at{rc.left + 40, rc.top + 5};
        win::ClientToScreen(list->GetSafeHwnd(), &at);
        // This is the order Windows delivers for a double click: the second press arrives as the
        // double-click message, not as another button-down.
        for (auto action : {win::MouseAction::kDown, win::MouseAction::kUp, win::MouseAction::kDoubleClick,
                            win::MouseAction::kUp})
            ASSERT_TRUE(win::InjectMouse(action, win::MouseButton::kLeft, at, 0));
        dui::test::PumpPending();
    }
    // The numbers are written out rather than named, so changing the value of either message
    // constant is noticed here.
    EXPECT_EQ(g_ownerMessages, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(RegionPartsTest, NoticeStaysOrHidesItselfAndBusyFlagsAreTakenOnce) {
    CUIProcessThread notice;
    ASSERT_TRUE(notice.IsReady());
    notice.Start(1);
    CShowProcessDlg* dlg = notice.Window();
    ASSERT_NE(dlg, nullptr);
    HWND h = dlg->GetHWND();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return dlg->NoticeText() == GetLangText(L"Region_MsgCurProcess"); }));
    EXPECT_FALSE(win::IsWindowVisible(h));  // hidden after its first layout
    EXPECT_EQ(win::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, static_cast<LONG>(WS_EX_TOOLWINDOW));
    EXPECT_EQ(win::GetClassName(h), L"RegionManage");

    // Shown without hide-after-wait: stays.
    notice.ShowNotice(L"Adding the fence...", true, false, true);
    // The condition never holds, so this simply pumps for the full 2200 ms. That is longer than
    // the self-hiding delay of about 1.6 s, so a notice still visible afterwards really stays.
    dui::test::PumpUntil([] { return false; }, 2200);
    EXPECT_TRUE(win::IsWindowVisible(h));
    EXPECT_EQ(dlg->Opacity(), 80);
    // Opacity is set in percent but reaches the window on a scale of 255: 80 * 255 / 100 = 204.
    EXPECT_EQ(dui::GetWindowOpacity(h), 204);
    EXPECT_EQ(std::wstring(dlg->m_PaintManager.FindControl(L"uiprocess_text")->GetText()), L"Adding the fence...");

    // From a worker, with hide-after-wait: shown, then hidden about 1.6 s later.
    std::thread([&] { notice.ShowNotice(L"The fence was added.", true, true, true); }).join();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return dlg->NoticeText() == L"The fence was added."; }));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindowVisible(h); }, 10000));

    // Shown briefly again with the same text; the close button hides at once.
    notice.ShowBriefly();
    // Wait for the window to appear before waiting for it to vanish. It is hidden at this point,
    // so the second wait alone would pass at once.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(h); }));
    EXPECT_EQ(dlg->NoticeText(), L"The fence was added.");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindowVisible(h); }, 5000));
    notice.ShowNotice(L"x", true, false, false);
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"uiprocess_btnclose"));
    EXPECT_FALSE(win::IsWindowVisible(h));
    notice.ShowNotice(L"", false, false, false);
    EXPECT_FALSE(notice.IsShowing());

    // Busy flags: one taker at a time.
    EXPECT_EQ(GetFenceBusyText(), GetLangText(L"Region_MsgCurOper"));
    ASSERT_TRUE(TakeFenceFlag(FenceBusyFlag));
    // The same thread is refused too: a flag is not recursive, and whoever took it must give it
    // back exactly once.
    EXPECT_FALSE(TakeFenceFlag(FenceBusyFlag));
    ASSERT_TRUE(TakeFenceFlag(FenceAddBusyFlag));
    // The busy text follows the flags: while the add flag is held it names the adding of a fence,
    // otherwise it is the general text checked above.
    EXPECT_EQ(GetFenceBusyText(), GetLangText(L"Region_MsgCurAddEf"));
    GiveBackFenceFlag(FenceAddBusyFlag);
    GiveBackFenceFlag(FenceBusyFlag);
    int taken = 0;
    std::vector<std::thread> racers;
    std::mutex m;
    // No racer gives the flag back, so however the threads are scheduled exactly one take may
    // succeed. The mutex keeps the count right even if several did, and the joins make the later
    // read sound.
    for (int i = 0; i < 8; ++i)
        racers.emplace_back([&] {
            if (TakeFenceFlag(FenceBusyFlag)) {
                std::lock_guard<std::mutex> lock(m);
                ++taken;
            }
        });
    for (std::thread& t : racers) t.join();
    EXPECT_EQ(taken, 1);
    GiveBackFenceFlag(FenceBusyFlag);
}

// A bridge owner that records what the page's external object forwards.
class RecordingJs : public CJsImpl {
public:
    // A call without arguments arrives as a null pointer, which must not be turned into a
    // std::string; the test expects it recorded as "insert:null".
    void InsertRegionData(const char* text) override { calls.push_back(std::string("insert:") + (text ? text : "null")); }
    void CB_CarAddress(const char* a, const char* b) override { calls.push_back(std::string("address:") + a + "|" + b); }
    void CB_Close() override { calls.push_back("close"); }
    void CB_CustomFunctionWithParams(double a, double b) override {
        calls.push_back("params:" + std::to_string(static_cast<int>(a)) + "," + std::to_string(static_cast<int>(b)));
    }
    std::vector<std::string> calls;
};

TEST(DispatchBridge, NamesIdsAndCallsReachTheOwner) {
    RecordingJs js;
    CImpIDispatch* d = js.Dispatch();
    // Starts out non-null so that the check below proves a refused QueryInterface clears the
    // pointer.
    void* out = &js;
    EXPECT_EQ(d->QueryInterface(JsInterface::Unknown, &out), kJsNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(d->QueryInterface(JsInterface::Dispatch, &out), kJsOk);
    EXPECT_EQ(out, d);
    // A successful QueryInterface leaves the count at 1, and d is still used after Release has
    // returned 0: the count does not decide how long the bridge lives.
    EXPECT_EQ(d->RefCount(), 1);
    EXPECT_EQ(d->Release(), 0);
    EXPECT_EQ(d->GetTypeInfoCount(nullptr), kJsNotImplemented);

    std::int32_t ids[2] = {0, 0};
    // One name with room for two ids: the id found is written to both slots, not just the first.
    EXPECT_EQ(d->GetIDsOfNames({L"InsertRegionData"}, ids, 2), kJsOk);
    EXPECT_EQ(ids[0], 9);
    EXPECT_EQ(ids[1], 9);
    EXPECT_EQ(d->GetIDsOfNames({L"insertregiondata"}, ids, 1), kJsUnknownName);  // exact names only
    EXPECT_EQ(ids[0], -1);
    EXPECT_EQ(d->GetIDsOfNames({L"VGXFrameInterval"}, ids, 1), kJsOk);
    EXPECT_EQ(ids[0], 8);

    JsValue result;
    EXPECT_EQ(d->Invoke(8, kJsPropertyGet, {}, &result), kJsOk);
    EXPECT_EQ(result.kind, JsValue::Empty);  // id 8 answers nothing
    EXPECT_EQ(d->Invoke(1, kJsPropertyGet, {}, &result), kJsOk);
    EXPECT_EQ(result.kind, JsValue::Bool);
    EXPECT_TRUE(result.flag);
    // Arguments arrive last first; the owner gets them as the script wrote them.
    d->Invoke(9, kJsMethod, {JsValue::Of(std::wstring(L"121.5,31.25,500"))}, nullptr);
    // The script's call was (first, second); the array holds it reversed, so the owner must record
    // "first|second".
    d->Invoke(10, kJsMethod, {JsValue::Of(std::wstring(L"second")), JsValue::Of(std::wstring(L"first"))}, nullptr);
    // The last element is the first parameter, and its text "7" is converted to a number, which
    // gives "params:7,2".
    d->Invoke(4, kJsMethod, {JsValue::Of(2.0), JsValue::Of(std::wstring(L"7"))}, nullptr);
    d->Invoke(2, kJsMethod, {}, nullptr);
    // An unknown id is answered with success and reaches no owner method, so it leaves no entry in
    // the list below.
    EXPECT_EQ(d->Invoke(77, kJsMethod, {}, nullptr), kJsOk);
    d->Invoke(9, kJsMethod, {}, nullptr);
    EXPECT_EQ(js.calls, (std::vector<std::string>{"insert:121.5,31.25,500", "address:first|second", "params:7,2",
                                                   "close", "insert:null"}));
    // After detaching, the bridge may still be called, but nothing is forwarded: the count stays
    // at the five calls recorded so far.
    d->DetachOwner();
    d->Invoke(2, kJsMethod, {}, nullptr);
    EXPECT_EQ(js.calls.size(), 5u);
}

// A queue that records the drawn shapes its thread takes.
class RecordingQueue : public SThreadRegionMsg {
public:
    // The queue's thread calls OnRegionDrawn, which uses this class's mutex and vector. It has to
    // be stopped here, because by the time the base destructor runs both members and the override
    // are gone.
    ~RecordingQueue() override { StopQueue(); }
    // Returns a copy made under the lock, so the test can compare it while the queue's thread
    // keeps adding.
    std::vector<std::string> Taken() {
        std::lock_guard<std::mutex> lock(m);
        return taken;
    }

protected:
    void OnRegionDrawn(const char* text) override {
        std::lock_guard<std::mutex> lock(m);
        taken.push_back(text);
    }

private:
    std::mutex m;
    std::vector<std::string> taken;
};

TEST(RegionMessageQueue, TakesDrawnShapesInOrderOnItsThread) {
    RecordingQueue queue;
    // A null message is accepted and leaves no trace in the result.
    queue.Push(nullptr);
    for (const char* text : {"1,2,3", "4,5,6"}) {
        // Push takes the message over: the test never deletes it and must not touch it afterwards.
        auto* msg = new RegionMsg;
        msg->kind = 1;
        msg->text = text;
        queue.Push(msg);
    }
    auto* other = new RegionMsg;  // not a drawn shape: freed unread
    other->text = "x";
    queue.Push(other);
    // One thread takes them in order: once the last shape is in, the other was passed over.
    auto* last = new RegionMsg;
    last->kind = 1;
    last->text = "7,8,9";
    queue.Push(last);
    // The deadline only bounds a failing run. If a shape never arrives, the comparison below fails
    // and shows what was taken.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queue.Taken().size() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queue.Taken(), (std::vector<std::string>{"1,2,3", "4,5,6", "7,8,9"}));
}

}  // namespace
