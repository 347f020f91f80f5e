// The tool's start-up in-process, with the test playing Norvane's part: it
// holds "Norvane.dat" in the program folder and writes the hand-over block,
// then the tool runs its whole life (InitInstance) while a timer inside its
// message loop acts as the operator and as Norvane's show request.
#include <cstring>

#include "KvFtpFixture.h"
#include "kvftpclient/app/KvFTPClientApp.h"
#include "win/LockFile.h"

namespace {

class StartUpTest : public KvFtpTest {
protected:
    void SetUp() override {
        KvFtpTest::SetUp();
        fs::copy_file(fs::path(NORVANE_SKIN_ARCHIVE_DIR) / "Skin.tb", folder / "Skin.tb");
    }
    std::wstring InFolder(const wchar_t* name) { return win::Utf8ToWide(folder.string()) + L"\\" + name; }
    // The tool's main window once it is shown, or null.
    static CKvFTPMainDlg* ShownMainWindow() {
        HWND h = win::FindWindow(L"FTPWnd", nullptr);
        if (!h || !win::IsWindowVisible(h)) return nullptr;
        auto* wnd = reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA));
        return dynamic_cast<CKvFTPMainDlg*>(wnd);
    }
    BOOL Run() {
        CKvFTPClientApp app(HandOverName(), ShowRequestName());
        return app.InitInstance();
    }
};

TEST_F(StartUpTest, WithoutNorvaneTheToolEndsAtOnce) {
    EXPECT_FALSE(Run());
    EXPECT_TRUE(fs::exists(folder / "Norvane.dat"));
    EXPECT_EQ(Seen().connections, 0);
    win::ExclusiveFile own;
    EXPECT_TRUE(own.Open(InFolder(L"KvFTPClient.dat")));
}

TEST_F(StartUpTest, ASecondCopyEndsAtOnce) {
    win::ExclusiveFile norvane, first;
    ASSERT_TRUE(norvane.Open(InFolder(L"Norvane.dat")));
    ASSERT_TRUE(first.Open(InFolder(L"KvFTPClient.dat")));
    EXPECT_FALSE(Run());
    EXPECT_EQ(Seen().connections, 0);
}

// What the timer does, step by step, inside the tool's message loop.
struct Script {
    StartUpTest* test = nullptr;
    int step = 0;
    std::function<bool()> steps[8];
    int count = 0;
    static inline Script* current = nullptr;

    static void Tick(HWND, UINT, UINT_PTR id, DWORD) {
        Script* s = current;
        if (!s || s->step >= s->count) {
            win::KillTimer(nullptr, id);
            return;
        }
        // A step may open a modal loop in which the next steps run: the
        // script moves on before the step and back when it is not done.
        const int i = s->step++;
        if (!s->steps[i]() && s->step == i + 1) s->step = i;
    }
};

TEST_F(StartUpTest, BesideNorvaneItLogsInShowsItsWindowAndAnswersTheShowRequest) {
    win::ExclusiveFile norvane;
    ASSERT_TRUE(norvane.Open(InFolder(L"Norvane.dat")));
    WriteHandOver("admin", "admin123", "127.0.0.1", 2);
    SharedBlock request(ShowRequestName());
    ASSERT_TRUE(request.Open());
    auto requestValue = [&] {
        std::int32_t v = 0;
        std::memcpy(&v, request.Data(), sizeof v);
        return v;
    };
    CKvFTPMainDlg* main = nullptr;
    bool lockHeld = false;
    int waits = 0;

    Script script;
    Script::current = &script;
    script.steps[script.count++] = [&] {
        dlg = main = ShownMainWindow();
        return main && DeviceRows() == kFleetSize;
    };
    script.steps[script.count++] = [&] {
        win::ExclusiveFile own;
        lockHeld = !own.Open(InFolder(L"KvFTPClient.dat"));
        // Norvane asked for language 2: every text from "Lang2".
        dui::CControlUI* rulesButton = dui::test::Find(main->m_PaintManager, L"FTP_Main_Bt_Config");
        EXPECT_EQ(std::wstring(rulesButton->GetText()), L"Upload rules");
        EXPECT_EQ(std::wstring(main->GetUserNode()->text), L"admin");
        EXPECT_TRUE(dui::test::Click(main->m_PaintManager, L"FTP_Main_Close"));
        EXPECT_FALSE(win::IsWindowVisible(main->GetHWND()));
        const std::int32_t two = 2;
        std::memcpy(request.Data(), &two, sizeof two);
        return true;
    };
    script.steps[script.count++] = [&] {
        // A value other than 1 is left alone.
        if (++waits < 10) return false;
        EXPECT_FALSE(win::IsWindowVisible(main->GetHWND()));
        EXPECT_EQ(requestValue(), 2);
        const std::int32_t one = 1;
        std::memcpy(request.Data(), &one, sizeof one);
        return true;
    };
    script.steps[script.count++] = [&] {
        if (!win::IsWindowVisible(main->GetHWND())) return false;
        EXPECT_EQ(requestValue(), 0);
        // A system close of its window ends the tool.
        EXPECT_TRUE(dui::test::PressAltKey(main->m_PaintManager, VK_F4));
        return true;
    };
    win::SetTimer(nullptr, 0, 20, &Script::Tick);
    EXPECT_FALSE(Run());
    dlg = nullptr;  // the tool destroyed its window object
    Script::current = nullptr;
    EXPECT_EQ(script.step, script.count);
    EXPECT_TRUE(lockHeld);
    EXPECT_EQ(Seen().acceptedLogins, 1);
    EXPECT_EQ(win::FindWindow(L"FTPWnd", nullptr), nullptr);
    win::ExclusiveFile own;
    EXPECT_TRUE(own.Open(InFolder(L"KvFTPClient.dat")));
}

// Alt+F4 on a message box ends the whole tool, not just the box.
TEST_F(StartUpTest, AltF4OnAMessageBoxEndsTheTool) {
    win::ExclusiveFile norvane;
    ASSERT_TRUE(norvane.Open(InFolder(L"Norvane.dat")));
    CKvFTPMainDlg* main = nullptr;
    Script script;
    Script::current = &script;
    script.steps[script.count++] = [&] {
        main = ShownMainWindow();
        if (!main) return false;
        // Save without a checked device: the box comes up; the timer goes on
        // inside its modal loop.
        EXPECT_TRUE(dui::test::Click(main->m_PaintManager, L"FTPConfig_Bt_Save"));
        return true;
    };
    script.steps[script.count++] = [&] {
        HWND box = win::FindWindow(L"UIMessageDialog", nullptr);
        if (!box) return false;
        auto* dialog = dynamic_cast<kvui::CMessageDialog*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(box, GWLP_USERDATA)));
        EXPECT_TRUE(dialog && dui::test::PressAltKey(dialog->m_pm, VK_F4));
        return true;
    };
    win::SetTimer(nullptr, 0, 20, &Script::Tick);
    EXPECT_FALSE(Run());
    dlg = nullptr;
    Script::current = nullptr;
    EXPECT_EQ(script.step, script.count);
    EXPECT_EQ(win::FindWindow(L"FTPWnd", nullptr), nullptr);
}

TEST_F(StartUpTest, EveryButtonOfTheToolsMessageBoxAnswersOne) {
    for (const wchar_t* button : {L"MessageBox_OK", L"MessageBox_Cancel", L"MessageBox_Close"}) {
        SCOPED_TRACE(win::WideToUtf8(button));
        static const wchar_t* press;
        press = button;
        win::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
            auto* box = h ? dynamic_cast<kvui::CMessageDialog*>(
                                reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)))
                          : nullptr;
            if (!box) return;
            win::KillTimer(nullptr, id);
            dui::test::PumpPending();
            dui::test::Click(box->m_pm, press);
        });
        EXPECT_EQ(ShowToolMessageDialog(L"text", L"caption", nullptr, 1, 48), 1u);
    }
}

}  // namespace
