// The live-preview page in Norvane's main window against the simulated
// platform: a logged-in window with the device tree's groups open, and the
// operator's actions on it through the real input path (double and right
// clicks on tree rows and video panes, menu items, buttons).
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "MainFrmFixture.h"
#include "control/Dravlink.h"
#include "dravlink/PaneLayout.h"
#include "mainwnd/preview/KvPreview.h"
#include "media/SoundIn.h"
#include "media/SoundOut.h"
#include "shell/ui/PopupWnd.h"
#include "win/Clock.h"

// Pumps the UI thread on real time, never moving an installed manual clock.
inline bool PumpRealUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        dui::test::PumpPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dui::test::PumpPending();
    return done();
}

class PreviewTest : public MainFrmTest {
protected:
    // Sound goes to a capture instead of the sound card, and the microphone
    // of voice talk is a tone.
    void SetUp() override {
        media::SetSoundSinkFactory([c = sound] { return std::make_unique<media::CaptureSoundSink>(c); });
        media::SetSoundSourceFactory([] { return std::make_unique<media::ToneSoundSource>(1000); });
        MainFrmTest::SetUp();
    }
    void TearDown() override {
        MainFrmTest::TearDown();
        media::SetSoundSinkFactory({});
        media::SetSoundSourceFactory({});
    }
    std::size_t SoundBlocks() {
        std::lock_guard<std::mutex> lock(sound->mutex);
        return sound->blocks.size();
    }
    std::shared_ptr<media::SoundCapture> sound = std::make_shared<media::SoundCapture>();

    void LoginAndOpenTree() {
        LoginAndShow();
        for (auto& [name, group] : main->MainGroups()) main->GetMainTree()->ExpandNode(group.groupNode, true);
        dui::test::PumpPending();
    }

    CKvPreview* Page() { return main->GetPreview(); }
    CDravlink* Ctl() { return main->GetPreviewControl(); }
    dui::CPaintManagerUI& Pm() { return main->m_PaintManager; }

    TreeListNode* VehicleNode(const std::wstring& name) {
        CLockerGuard lock(main->TreeLock());
        TreeItemData* data = Vehicle(main->MainVehicles(), name.c_str());
        return data ? data->deviceNode : nullptr;
    }
    // Made now when the vehicle has not been opened yet.
    TreeListNode* ChannelNode(const std::wstring& name, int channel) {
        main->EnsureChannelNodes(name);
        CLockerGuard lock(main->TreeLock());
        TreeItemData* data = Vehicle(main->MainVehicles(), name.c_str());
        if (!data || channel >= static_cast<int>(data->channels.size())) return nullptr;
        return data->channels[static_cast<size_t>(channel)].node;
    }

    // The centre of a node's row, shown and scrolled into view, in the main
    // window's client coordinates.
    POINT RowCentre(TreeListNode* node) {
        dui::CTreeListUI* tree = main->GetMainTree();
        // From the top down: a row is made when its branch first opens.
        std::vector<TreeListNode*> up;
        for (TreeListNode* p = node->parent; p; p = p->parent) up.insert(up.begin(), p);
        for (TreeListNode* p : up)
            if (p->row && !p->expanded) tree->ExpandNode(p, true);
        // The rows take their places when the window lays out.
        PumpRealUntil([] { return false; }, 30);
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        PumpRealUntil([] { return false; }, 30);
        const RECT rc = node->row->GetPos();
        // Right of the expander and the icon: on the row's text.
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    bool DoubleClickRow(TreeListNode* node) {
        const POINT pt = RowCentre(node);
        const bool ok = dui::test::DoubleClickAt(main->GetHWND(), pt);
        dui::test::PumpPending();
        return ok;
    }
    bool RightClickRow(TreeListNode* node) {
        const POINT pt = RowCentre(node);
        const bool ok = dui::test::RightClickAt(main->GetHWND(), pt);
        dui::test::PumpPending();
        return ok;
    }

    // A click with either button in pane `pane` of the control's window.
    bool ClickPane(int pane, bool right = false) {
        RECT client{};
        win::GetClientRect(Ctl()->GetSafeHwnd(), &client);
        const RECT rc = dravlink::PaneRects(Ctl()->GetWndNum(), client)[static_cast<size_t>(pane)];
        const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        const bool ok = right ? dui::test::RightClickAt(Ctl()->GetSafeHwnd(), pt)
                              : dui::test::ClickAt(Ctl()->GetSafeHwnd(), pt);
        dui::test::PumpPending();
        return ok;
    }

    std::wstring PaneText(int pane) { return Ctl()->GetWndInfo(pane); }
    bool WaitDecoded(int pane, std::uint64_t pictures = 3) {
        return dui::test::PumpUntil([&] { return Ctl()->GetControl().PaneStats(pane).decoded >= pictures; }, 20000);
    }
    // Opens a channel in `pane` with a double click on its tree row.
    void OpenByDoubleClick(const std::wstring& name, int channel, int pane) {
        Ctl()->SetCurWnd(static_cast<short>(pane));
        TreeListNode* node = ChannelNode(name, channel);
        ASSERT_NE(node, nullptr) << win::WideToUtf8(name);
        ASSERT_TRUE(DoubleClickRow(node));
        ASSERT_TRUE(node->videoOpen) << win::WideToUtf8(name);
        ASSERT_EQ(node->paneIndex, pane);
    }

    // The menu window that is open now, or null.
    kvui::CKvMenuWnd* OpenMenu() {
        HWND h = win::FindWindow(L"MenuWnd", nullptr);
        if (!h || !win::IsWindowVisible(h)) return nullptr;
        return dynamic_cast<kvui::CKvMenuWnd*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
    }
    // Clicks an item of the open menu; the page hears of it once its
    // notification is handled.
    bool ChooseMenuItem(const wchar_t* item) {
        kvui::CKvMenuWnd* menu = OpenMenu();
        if (!menu) return false;
        dui::test::PumpPending();
        const bool ok = dui::test::Click(menu->m_pm, item);
        dui::test::PumpUntil([&] { return !OpenMenu(); }, 2000);
        dui::test::PumpPending();
        return ok;
    }
    bool MenuItemEnabled(const wchar_t* name) {
        kvui::CKvMenuWnd* menu = OpenMenu();
        dui::CControlUI* c = menu ? menu->m_pm.FindControl(name) : nullptr;
        return c && c->IsEnabled();
    }
    std::wstring MenuText(const wchar_t* name) {
        kvui::CKvMenuWnd* menu = OpenMenu();
        dui::CControlUI* c = menu ? menu->m_pm.FindControl(name) : nullptr;
        return c ? std::wstring(c->GetText()) : std::wstring(L"<missing>");
    }
    void CloseMenu() {
        if (kvui::CKvMenuWnd* menu = OpenMenu()) menu->Close();
        dui::test::PumpPending();
    }

    static std::wstring Icon(TreeListNode* node) { return node ? std::wstring(node->icon) : std::wstring(); }
};

// The preview fixture whose program clock the test installs and moves.
class PreviewClockTest : public PreviewTest {
protected:
    static win::ManualClock& Clock() {
        // Starts where the system clock is, so ticks taken before it stay in
        // order; never destroyed: threads of the process may still wait on it.
        static win::ManualClock& clock = *new win::ManualClock(win::GetTickCount64());
        return clock;
    }
    void TearDown() override {
        PreviewTest::TearDown();
        win::SetClock(nullptr);
    }
};

// A clock whose calendar time the test sets; its timing is the system's.
class WallTimeClock : public win::Clock {
public:
    std::uint64_t NowMs() override { return real_.NowMs(); }
    void SleepMs(std::uint64_t ms) override { real_.SleepMs(ms); }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadlineMs,
                   const std::function<bool()>& ready) override {
        return real_.WaitUntil(lock, cv, deadlineMs, ready);
    }
    std::int64_t UnixSeconds() override { return seconds_.load(); }
    // Local calendar time.
    void SetLocal(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
        tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second, tm.tm_isdst = -1;
        seconds_ = static_cast<std::int64_t>(std::mktime(&tm));
    }

private:
    win::SystemClock real_;
    std::atomic<std::int64_t> seconds_{0};
};
