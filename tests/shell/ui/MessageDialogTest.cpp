// The message box: answers by button, modal and modeless, buttons shown,
// icon pictures and the width that fits the text.
#include <gtest/gtest.h>

#include <string>

#include "dui/test/DuiTest.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

using kvui::CMessageDialog;

// Tests the message box in both its forms. A modal call blocks until the box is answered, so
// RunModal first starts a timer; its callback PressInBox runs in the box's own message loop, notes
// what the box shows in globals and presses a button. A modeless box is opened and pumped by the
// test itself and answers with a message to a Listener window. OpenBox finds the box in both cases
// by its window class.
class MessageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
        SetLangIndex(2);
        dui::CPaintManagerUI::SetResourcePath(
            win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
    }
    void TearDown() override {
        dui::test::PumpPending();
        win::SetProgramFolder(L"");
        SetLangIndex(0);
    }
};

// The window's user data holds a pointer to its C++ object. Returns null while no box is open,
// which the tests also use to see that one has gone.
CMessageDialog* OpenBox() {
    HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
    if (!h) return nullptr;
    return dynamic_cast<CMessageDialog*>(
        reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
}

// What the timer inside the modal loop does to the open box.
const wchar_t* g_press = nullptr;
bool g_cancelShown = false;
std::wstring g_okText;
int g_width = 0;

void PressInBox(HWND, UINT, UINT_PTR id, DWORD) {
    CMessageDialog* box = OpenBox();
    if (!box) return;
    // Until the box exists the callback returns early and the timer keeps firing. It is stopped
    // before messages are pumped, or it could run again inside PumpPending and press twice.
    win::KillTimer(nullptr, id);
    dui::test::PumpPending();
    dui::CControlUI* cancel = box->m_pm.FindControl(L"MessageBox_Cancel");
    g_cancelShown = cancel && cancel->IsVisible();
    g_okText = box->m_pm.FindControl(L"MessageBox_OK")->GetText();
    RECT rc{};
    win::GetWindowRect(*box, &rc);
    g_width = rc.right - rc.left;
    // Comes last because the press ends the box; its texts and size must be read before.
    dui::test::Click(box->m_pm, g_press);
}

UINT RunModal(const wchar_t* press, int buttons, const wchar_t* text = L"Delete the vehicle?") {
    g_press = press;
    // Without a window the system chooses the timer's id and hands it to the callback, which needs
    // it to stop the timer.
    win::SetTimer(nullptr, 0, 10, &PressInBox);
    return kvui::ShowMessageDialog(nullptr, L"Message", text, buttons, kvui::MB_ICONKIND_QUESTION);
}

TEST_F(MessageDialogTest, ModalBoxAnswersByButton) {
    // The answer is 1 for OK and 2 for Cancel; the Close button counts as Cancel even when no
    // Cancel button is shown.
    EXPECT_EQ(RunModal(L"MessageBox_OK", 1), 1u);
    EXPECT_TRUE(g_cancelShown);
    EXPECT_EQ(g_okText, L"OK");
    EXPECT_EQ(g_width, 360);
    EXPECT_EQ(RunModal(L"MessageBox_Cancel", 1), 2u);
    EXPECT_EQ(RunModal(L"MessageBox_Close", 0), 2u);
    EXPECT_FALSE(g_cancelShown);
    // An unsupported button kind returns 0 without opening a box, so no timer is needed to answer
    // it.
    EXPECT_EQ(kvui::ShowMessageDialog(nullptr, L"c", L"t", 5, 16), 0u);
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(MessageDialogTest, LongTextWidensTheBox) {
    std::wstring longText(120, L'x');  // 720 pixels in the headless metrics
    EXPECT_EQ(RunModal(L"MessageBox_OK", 0, longText.c_str()), 1u);
    // Room is 360 - 10 - 111 - 15 = 224 pixels: the box grows by the rest.
    EXPECT_EQ(g_width, 360 + (720 - 224));
    // Lines of their own: the widest line counts, not the whole text.
    const std::wstring lines = std::wstring(30, L'x') + L"\n" + longText + L"\n" + std::wstring(60, L'x');
    // At 6 pixels a character the lines are 180, 720 and 360 wide; 720 alone decides, giving 856
    // again.
    EXPECT_EQ(RunModal(L"MessageBox_OK", 0, lines.c_str()), 1u);
    EXPECT_EQ(g_width, 360 + (720 - 224));
}

TEST_F(MessageDialogTest, IconKindsPickTheirPictures) {
    EXPECT_STREQ(CMessageDialog::IconImage(16), CMessageDialog::IconImage(64));
    EXPECT_STRNE(CMessageDialog::IconImage(32), CMessageDialog::IconImage(48));
    // An unknown kind gives an empty string, not null.
    EXPECT_STREQ(CMessageDialog::IconImage(7), L"");
}

// A window that records the box's answers.
class Listener : public dui::CWindowWnd {
public:
    UINT lastMsg = 0;
    WPARAM lastW = 0;
    LPARAM lastL = 0;

protected:
    LPCTSTR GetWindowClassName() const override { return L"BoxListener"; }
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == kvui::WM_MESSAGEDIALOG_OK || msg == kvui::WM_MESSAGEDIALOG_CANCEL) {
            lastMsg = msg;
            lastW = w;
            lastL = l;
            return 0;
        }
        return dui::CWindowWnd::HandleMessage(msg, w, l);
    }
};

TEST_F(MessageDialogTest, ModelessBoxAnswersByMessageAndFreesItself) {
    Listener listener;
    ASSERT_TRUE(listener.Create(nullptr, L"listener", WS_POPUP, 0, 0, 0, 10, 10));
    for (const auto& [button, msg] :
         {std::pair{L"MessageBox_OK", kvui::WM_MESSAGEDIALOG_OK},
          std::pair{L"MessageBox_Cancel", kvui::WM_MESSAGEDIALOG_CANCEL},
          std::pair{L"MessageBox_Close", kvui::WM_MESSAGEDIALOG_CANCEL}}) {
        // Not deleted here: the box frees itself after closing, so the pointer must not be used
        // once OpenBox returns null.
        auto* box = new CMessageDialog;
        box->SetNotifyWindow(&listener, 77);
        ASSERT_TRUE(box->ShowModeless(L"Video", L"Close the video?", 1, kvui::MB_ICONKIND_ASTERISK));
        ASSERT_TRUE(dui::test::PumpUntil([] { return OpenBox() != nullptr; }));
        // The shadow comes with the first show: 4 pixels around, shifted by 1.
        ASSERT_TRUE(dui::test::PumpUntil([box] { return box->IsShadowCreated(); }));
        dui::test::PumpPending();
        RECT w{}, sh{};
        win::GetWindowRect(*box, &w);
        win::GetWindowRect(box->shadow.GetHWND(), &sh);
        // 4 pixels out and 1 back give 3 on the left; 4 on both sides add 8 to the width.
        EXPECT_EQ(sh.left, w.left - 3);
        EXPECT_EQ(box->shadow.Bitmap().width, w.right - w.left + 8);
        EXPECT_TRUE(win::IsWindowVisible(box->shadow.GetHWND()));
        ASSERT_TRUE(dui::test::Click(box->m_pm, button));
        ASSERT_TRUE(dui::test::PumpUntil([] { return OpenBox() == nullptr; }));
        EXPECT_EQ(listener.lastMsg, msg);
        EXPECT_EQ(listener.lastW, reinterpret_cast<WPARAM>(&listener));
        EXPECT_EQ(listener.lastL, 77);
    }
    // The window must go before the local object that handles its messages.
    win::DestroyWindow(listener);
}

}  // namespace
