// The login window headless, with a fake main window: logins handed over,
// the saved-login files in their byte layout, saved passwords by tick, the
// identity and key checks, the language switch and the command-line values.
#include "tests/shell/settings/SettingsFixture.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "shell/ProgramState.h"
#include "shell/login/LoginDlg.h"
#include "shell/settings/ClientSettings.h"
#include "shell/settings/UserFile.h"
#include "win/IniFile.h"

namespace {

using settingstest::ReadFile;
using settingstest::WriteFile;

// Field order matters: FakeMainWindow::Login fills this by braces in the order of its own
// parameters, so two swapped strings would still compile.
struct LoginCall {
    std::wstring server;
    int port;
    std::wstring user, password;
    int relogin;
};

// Stands in for the main window. It records each login and reports no outcome, so a test plays the
// answer itself by calling SaveLoginInfo, ShowLoginError or EnableInputs on the window.
class FakeMainWindow : public ILoginHost {
public:
    int Login(const std::wstring& server, int port, const std::wstring& user, const std::wstring& password,
              int relogin) override {
        calls.push_back({server, port, user, password, relogin});
        return 0;
    }
    LocalSettingsRecord& NativeConfig() override { return record; }
    // The parameter hides the member of the same name, hence the this->. The pointer is not owned.
    void SetLoginDlg(CLoginDlg* dlg) override { this->dlg = dlg; }

    std::vector<LoginCall> calls;
    LocalSettingsRecord record;
    CLoginDlg* dlg = nullptr;
};

// Runs the real login window on the files under dir_. The window lives from Open to Close, and a
// test may open several in turn to see what one leaves on disk for the next.
class LoginDlgTest : public settingstest::RunFolderTest {
protected:
    void SetUp() override {
        RunFolderTest::SetUp();
        // Both values are global to the process. A LoggedIn of 1 left by an earlier test would
        // make the login button do nothing.
        program::LoggedIn = 0;
        program::LoginState = kLoginNoOutcome;
    }
    // The window goes first, while what the base fixture set up is still there.
    void TearDown() override {
        Close();
        RunFolderTest::TearDown();
    }

    // Closes any earlier window and makes a new one, which stands for a fresh start of the
    // program. Files the window should pick up must be written before this call.
    CLoginDlg& Open() {
        Close();
        dlg_ = std::make_unique<CLoginDlg>();
        dlg_->SetMainWnd(&main_);
        EXPECT_TRUE(dlg_->Create(nullptr, L"Login", WS_POPUP, 0, 0, 0, 420, 340));
        dlg_->ShowWindow(true);
        // Waits for the window to report itself shown, so that clicks and key presses do not reach
        // one that is not ready.
        EXPECT_TRUE(dui::test::PumpUntil([this] { return dlg_->IsShown(); }));
        return *dlg_;
    }
    // Does nothing without a window, so Open and TearDown can both call it freely. The messages
    // left by DestroyWindow are handled while the dialog object still exists; only then is it
    // freed.
    void Close() {
        if (!dlg_) return;
        win::DestroyWindow(dlg_->GetHWND());
        dui::test::PumpPending();
        dlg_.reset();
    }
    dui::CPaintManagerUI& Pm() { return dlg_->m_PaintManager; }
    // The name must be one in the window's layout: the control found is used without a check.
    std::wstring Text(const wchar_t* name) { return Pm().FindControl(name)->GetText(); }
    void SetText(const wchar_t* name, const std::wstring& text) { Pm().FindControl(name)->SetText(text.c_str()); }
    // The cast is unchecked, so this name has to stay that of a check box in the layout.
    dui::CCheckBoxUI* Check() { return static_cast<dui::CCheckBoxUI*>(Pm().FindControl(L"Login_ChkPassWord")); }
    dui::CComboUI* Combo(const wchar_t* name) { return static_cast<dui::CComboUI*>(Pm().FindControl(name)); }

    // A login through the window that the main window then reports as
    // successful.
    void LogIn(const std::wstring& server, const std::wstring& user, const std::wstring& password, bool save) {
        SetText(L"Login_EtIP", server);
        SetText(L"Login_EtPort", L"6605");
        SetText(L"Login_EtUserName", user);
        SetText(L"Login_EtPassWord", password);
        Check()->SetCheck(save);
        // Compared with the count after the click, so the helper also works for the second and
        // third login in one window.
        size_t before = main_.calls.size();
        ASSERT_TRUE(dui::test::Click(Pm(), L"Login_BtLogin"));
        ASSERT_EQ(main_.calls.size(), before + 1);
        // Plays the main window's success report: this call writes the login list and the password
        // file from the values now in the window.
        dlg_->SaveLoginInfo();
        // A started login leaves the login button disabled. Without this, the next LogIn on the
        // same window could not click it.
        dlg_->EnableInputs(true);
    }

    // Opens the combo's drop-down and clicks the item, as the operator does.
    bool PickItem(const wchar_t* comboName, int index) {
        // Goes through real clicks rather than selecting the item in code, so the window's own
        // reaction to a choice runs too. Returns false when the combo, its list or the item is
        // missing, or when the list does not close.
        dui::CComboUI* combo = Combo(comboName);
        if (!combo || !dui::test::Click(Pm(), comboName)) return false;
        HWND drop = combo->GetDropWindow();
        // The open list handles its pending messages before the item's position is read from it.
        dui::test::PumpPending();
        dui::CControlUI* item = combo->GetItemAt(index);
        if (!drop || !item) return false;
        RECT rc = item->GetPos();
        // Clicks the middle of the item, in the list window's own coordinates: an item from 0,20
        // to 100,40 is clicked at 50,30.
        if (!dui::test::ClickAt(drop, {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2})) return false;
        // The choice counts as made once the list window is gone.
        return dui::test::PumpUntil([&] { return !win::IsWindow(drop); });
    }

    // The text that comes before the first star in the password file. The window takes passwords
    // only from a file that starts with it.
    std::string Identity() { return cipher::IdentityText(); }
    // A login list of one login, alice's, whose password is to be kept.
    void WriteAliceLogin() {
        std::filesystem::create_directories(dir_ / "Info");
        // The 3 in issave is what a login with the box ticked writes; an unticked one writes 0.
        WriteFile(Info("UserLonginInfor.dat"),
                  "<UserLonginInfor><User UserName=\"alice\" ServerIp=\"s\" ServerPort=\"1\" issave=\"3\"/>"
                  "</UserLonginInfor>");
    }
    // Writes a password file without a user key, as earlier releases did. The plain text is the
    // identity, a star, then each password followed by a star. The default key text is the one the
    // window uses when the settings file names none.
    void WritePasswords(const std::string& plain, const std::string& key = "9e2f7c03b1d6a48",
                        const std::string& binding = cipher::IdentityBinding()) {
        cipher::SavedPasswordCipher c;
        c.SetKey(key, binding);
        cipher::Block block{};
        ASSERT_TRUE(c.Encipher(plain, block));
        WriteFile(Info("PassWordInfor.dat"), std::string(reinterpret_cast<char*>(block.data()), block.size()));
    }
    // Deciphers what the window saved, using the default key text, this machine and user, and the
    // user's key. Gives "?" when the file does not decipher, which a test can expect on purpose.
    // The file is 400 bytes however many passwords it holds.
    std::string ReadPasswords() {
        std::string bytes = ReadFile(Info("PassWordInfor.dat"));
        EXPECT_EQ(bytes.size(), 400u);
        cipher::SavedPasswordCipher c;
        c.SetKey("9e2f7c03b1d6a48", cipher::IdentityBinding(), settings::SavedPasswordUserKey());
        return c.Decipher(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).value_or("?");
    }

    // Declared before dlg_ and so destroyed after it: the window holds a pointer to this object.
    FakeMainWindow main_;
    std::unique_ptr<CLoginDlg> dlg_;
};

TEST_F(LoginDlgTest, LoginHandsTheValuesToTheMainWindow) {
    Open();
    EXPECT_EQ(win::GetProp(dlg_->GetHWND(), program::kInstanceMarkerProperty), reinterpret_cast<HANDLE>(1));
    EXPECT_FALSE(Pm().FindControl(L"Login_BtSet")->IsVisible());
    EXPECT_FALSE(Pm().FindControl(L"Login_Label_Schedule")->IsVisible());
    SetText(L"Login_EtIP", L"127.0.0.1");
    SetText(L"Login_EtPort", L"6605");
    // Clicking first gives the edit the focus, and the typed keys go there. The line break that
    // ends the password acts as Return and starts the login, so the button is not clicked here.
    ASSERT_TRUE(dui::test::Click(Pm(), L"Login_EtUserName"));
    ASSERT_TRUE(dui::test::Type(Pm(), L"admin"));
    ASSERT_TRUE(dui::test::Click(Pm(), L"Login_EtPassWord"));
    ASSERT_TRUE(dui::test::Type(Pm(), L"密码\n"));
    ASSERT_EQ(main_.calls.size(), 1u);
    EXPECT_EQ(main_.calls[0].server, L"127.0.0.1");
    EXPECT_EQ(main_.calls[0].port, 6605);
    EXPECT_EQ(main_.calls[0].user, L"admin");
    EXPECT_EQ(main_.calls[0].password, L"密码");
    EXPECT_EQ(main_.calls[0].relogin, 1);
    // While a login is pending the busy label shows and the button is disabled, which keeps a
    // second login from being started.
    EXPECT_TRUE(Pm().FindControl(L"Login_Label_Schedule")->IsVisible());
    EXPECT_FALSE(Pm().FindControl(L"Login_BtLogin")->IsEnabled());
    // Return in an edit loaded the client settings first.
    EXPECT_TRUE(std::filesystem::exists(Info("NativeConfigInfo.dat")));
    EXPECT_TRUE(std::filesystem::exists(Info("PathConfigInfo.dat")));

    // The refusal comes back from the main window.
    dlg_->ShowLoginError(L"refused");
    // Enabling the inputs hides the busy label but must leave the error text standing.
    dlg_->EnableInputs(true);
    EXPECT_EQ(Text(L"Login_Label_Error"), L"refused");
    EXPECT_FALSE(Pm().FindControl(L"Login_Label_Schedule")->IsVisible());
    EXPECT_TRUE(Pm().FindControl(L"Login_BtCancel")->IsEnabled());

    // Nothing happens once the program is logged in.
    program::LoggedIn = 1;
    // The click itself still succeeds, since the button is enabled again; it is the count staying
    // at 1 that shows the login was held back.
    ASSERT_TRUE(dui::test::Click(Pm(), L"Login_BtLogin"));
    EXPECT_EQ(main_.calls.size(), 1u);
}

TEST_F(LoginDlgTest, EmptyUserDoesNotCallTheMainWindow) {
    Open();
    SetText(L"Login_EtIP", L"127.0.0.1");
    SetText(L"Login_EtUserName", L"");
    ASSERT_TRUE(dui::test::Click(Pm(), L"Login_BtLogin"));
    EXPECT_TRUE(main_.calls.empty());
    // The refusal comes before the window goes into its busy state, so the operator can correct
    // the name and click again.
    EXPECT_TRUE(Pm().FindControl(L"Login_BtLogin")->IsEnabled());
    EXPECT_FALSE(Pm().FindControl(L"Login_Label_Schedule")->IsVisible());
}

// The list runs from newest to oldest. After alice and bob it is bob, alice; alice's second login
// moves her entry to the front with the new server instead of adding a third.
TEST_F(LoginDlgTest, SameUserTwiceKeepsOneEntryInFrontWithTheNewerServer) {
    Open();
    LogIn(L"10.0.0.1", L"alice", L"pa", true);
    LogIn(L"10.0.0.2", L"bob", L"pb", false);
    LogIn(L"10.0.0.3", L"alice", L"pa2", true);
    // Compared byte for byte, so attribute order, indents and line ends count. UserPassWord stays
    // empty even for alice, whose password goes to the other file. There the slots follow this
    // order: "pa2" and a star for her, then just a star for bob.
    EXPECT_EQ(ReadFile(Info("UserLonginInfor.dat")),
              "<UserLonginInfor>\n"
              "    <User UserName=\"alice\" ServerIp=\"10.0.0.3\" ServerPort=\"6605\" Language=\"0\" issave=\"3\" "
              "UserPassWord=\"\" />\n"
              "    <User UserName=\"bob\" ServerIp=\"10.0.0.2\" ServerPort=\"6605\" Language=\"0\" issave=\"0\" "
              "UserPassWord=\"\" />\n"
              "</UserLonginInfor>\n");
    // Bob did not tick the box: his slot stays, empty.
    EXPECT_EQ(ReadPasswords(), Identity() + "*pa2**");
}

TEST_F(LoginDlgTest, SavedLoginsFillTheNextWindow) {
    Open();
    // Bob logs in first, so alice is in front and fills the next window, while bob is item 1 of
    // the list.
    LogIn(L"10.0.0.2", L"bob", L"pb", false);
    LogIn(L"10.0.0.1", L"alice", L"pa", true);
    Open();
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"pa");
    EXPECT_TRUE(Check()->GetCheck());
    EXPECT_EQ(Text(L"Login_EtPort"), L"6605");
    ASSERT_EQ(Combo(L"Login_ComUserName")->GetCount(), 2);
    ASSERT_TRUE(PickItem(L"Login_ComUserName", 1));
    EXPECT_EQ(Text(L"Login_EtUserName"), L"bob");
    EXPECT_EQ(Text(L"Login_EtIP"), L"10.0.0.2");
    // Choosing a login without a kept password must also clear the one shown before, or alice's
    // would be sent for bob.
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"");
    EXPECT_FALSE(Check()->GetCheck());
    ASSERT_TRUE(PickItem(L"Login_ComIP", 0));
    EXPECT_EQ(Text(L"Login_EtIP"), L"10.0.0.1");
}

// A password file that is damaged, foreign or absent leaves the field empty, and the window still
// opens.
TEST_F(LoginDlgTest, PasswordFileThatDoesNotBelongHereGivesNoPassword) {
    WriteAliceLogin();
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    // The good case shows that the login list and the key are right, so the empty results after it
    // come from the changed file. The cases without "*" or with another identity do decipher, and
    // are turned down for their text.
    const Case cases[] = {
        {"good", [&] { WritePasswords(Identity() + "*pa*"); }},
        {"other identity", [&] { WritePasswords("someone-else*pa*"); }},
        {"no star", [&] { WritePasswords(Identity()); }},
        {"other key", [&] { WritePasswords(Identity() + "*pa*", "000000000000000"); }},
        {"short file", [&] { WriteFile(Info("PassWordInfor.dat"), "abc"); }},
        {"random bytes", [&] { WriteFile(Info("PassWordInfor.dat"), std::string(400, '\x5a')); }},
        {"missing", [&] { std::filesystem::remove(Info("PassWordInfor.dat")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        Open();
        // The expected text hangs on the label "good", so renaming that case changes what is
        // tested.
        EXPECT_EQ(Text(L"Login_EtPassWord"), std::string(c.what) == "good" ? L"pa" : L"");
    }
}

TEST_F(LoginDlgTest, KeyComesFromTheSettingsFile) {
    std::filesystem::create_directories(dir_ / "Info");
    WriteFile(Info("NorvaneSettings.ini"), "[Security]\nsavedPasswordKey=0123456789abcde\n");
    Open();
    LogIn(L"s", L"alice", L"pa", true);
    // ReadPasswords uses the default key text, so its failure shows that the window took the key
    // from the settings file. The next window reads the same file and gets the password back.
    EXPECT_EQ(ReadPasswords(), "?");
    Open();
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"pa");
}

// The login list, the passwords and the settings file with their key are the
// user's alone, also where an earlier release left them readable by all; the
// passwords decipher only for this machine and user.
TEST_F(LoginDlgTest, SavedLoginFilesAreReadableByTheUserOnly) {
    // With this mask a plainly created file gets mode 0644, so a 0600 found later was set on
    // purpose. The mask belongs to the whole process and is put back after the login.
    const mode_t umaskBefore = ::umask(022);
    std::filesystem::create_directories(dir_ / "Info");
    const std::string settings = "[Security]\nsavedPasswordKey=0123456789abcde\n";
    WriteFile(Info("NorvaneSettings.ini"), settings);
    WriteFile(Info("UserLonginInfor.dat"), "<UserLonginInfor/>");
    WriteFile(Info("PassWordInfor.dat"), std::string(400, '\0'));
    // The files exist with the wide mode before the window opens, so narrowing existing files is
    // tested, not only creating new ones.
    for (const char* name : {"NorvaneSettings.ini", "UserLonginInfor.dat", "PassWordInfor.dat"})
        ::chmod(Info(name).c_str(), 0644);
    Open();
    LogIn(L"s", L"alice", L"pa", true);
    ::umask(umaskBefore);
    for (const char* name : {"NorvaneSettings.ini", "UserLonginInfor.dat", "PassWordInfor.dat"}) {
        struct stat st {};
        ASSERT_EQ(::stat(Info(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // Only the mode of the settings file may change, not its text.
    EXPECT_EQ(ReadFile(Info("NorvaneSettings.ini")), settings);
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Info"))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // The key text alone, on another account, reads nothing.
    const std::string bytes = ReadFile(Info("PassWordInfor.dat"));
    cipher::SavedPasswordCipher elsewhere;
    // The key text is the right one; the uid plus one makes sure that the binding differs from
    // this user's.
    elsewhere.SetKey("0123456789abcde", "another-machine:" + std::to_string(::getuid() + 1));
    EXPECT_FALSE(elsewhere.Decipher(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    Open();
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"pa");
}

// Password files of earlier releases (the key text alone, or bound to the
// machine and user) still fill the window, and the next save writes them
// with the user's key.
TEST_F(LoginDlgTest, PasswordFilesOfEarlierReleasesAreReadAndRewrittenWithTheUserKey) {
    // The empty binding is the older form with the key text alone; the other one adds the machine
    // and user.
    for (const std::string& binding : {std::string(), cipher::IdentityBinding()}) {
        SCOPED_TRACE(binding);
        WriteAliceLogin();
        WritePasswords(Identity() + "*pa*", "9e2f7c03b1d6a48", binding);
        Open();
        EXPECT_EQ(Text(L"Login_EtPassWord"), L"pa");
        LogIn(L"s", L"alice", L"pa", true);
        // The rewritten file starts with byte 3. ReadPasswords then confirms the user's key, since
        // it deciphers with that key.
        EXPECT_EQ(ReadFile(Info("PassWordInfor.dat"))[0], '\x03');
        EXPECT_EQ(ReadPasswords(), Identity() + "*pa*");
        std::filesystem::remove(Info("PassWordInfor.dat"));
    }
}

// Every other input of the file's key is public: a copy of the password file
// opens only with the user's key file, which the first save makes in the
// user's configuration folder, readable by the user alone.
TEST_F(LoginDlgTest, CopiedPasswordFileDoesNotDecipherWithoutTheUserKeyFile) {
    // Kept so that the end of the test can restore the variable. Unset and empty are treated alike
    // here, and both end as unset.
    const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    testsupport::TempDir home;
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    const std::string keyFile = home.path() + "/norvane/saved-password.key";
    // Opened only after the variable points to the temporary home, so the key file is made there
    // and not in the real configuration folder.
    Open();
    LogIn(L"s", L"alice", L"pa", true);
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(cipher::kUserKeySize));
    ASSERT_EQ(::stat((home.path() + "/norvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A key lying in the program folder would be copied along with the password file and protect
    // nothing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().filename(), "saved-password.key") << "in the program folder";
    const std::string bytes = ReadFile(Info("PassWordInfor.dat"));
    EXPECT_EQ(ReadPasswords(), Identity() + "*pa*");

    // The key text, machine and user alone open nothing.
    cipher::SavedPasswordCipher withoutKey;
    withoutKey.SetKey("9e2f7c03b1d6a48");
    EXPECT_FALSE(withoutKey.Decipher(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // Nor does another user's key.
    cipher::SavedPasswordCipher otherKey;
    // Key text, machine and user are all correct here, so only the different user key can make
    // this fail.
    otherKey.SetKey("9e2f7c03b1d6a48", cipher::IdentityBinding(), cipher::NewUserKey());
    EXPECT_FALSE(otherKey.Decipher(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // The copy in another account: no key file there.
    const std::string key = ReadFile(keyFile);
    std::filesystem::remove(keyFile);
    Open();
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"");
    // A key file others may read is still the user's key, and made theirs alone.
    WriteFile(keyFile, key);
    ::chmod(keyFile.c_str(), 0644);
    // Opening the window is enough to narrow the mode; no new login is needed.
    Open();
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"pa");
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link in the key file's place is not followed.
    std::filesystem::remove(keyFile);
    // The link leads to the correct key. An empty password therefore shows that the link was
    // refused, not that the key was wrong.
    WriteFile(home.path() + "/elsewhere.key", key);
    std::filesystem::create_symlink(home.path() + "/elsewhere.key", keyFile);
    Open();
    EXPECT_EQ(Text(L"Login_EtPassWord"), L"");

    if (config.empty()) ::unsetenv("XDG_CONFIG_HOME");
    else ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST_F(LoginDlgTest, ChoosingEnglishWritesTheLanguageAndRelabels) {
    const std::wstring ini = folder_ + L"Language\\SvrLanguage.ini";
    // Sets the start language, so the result does not depend on what the file held. The file
    // stores a number and the program an index: 2052 goes with 0, 1028 with 1 and 1033 with 2.
    win::WritePrivateProfileString(L"LangList", L"Lang_Cur", L"2052", ini.c_str());
    Open();
    EXPECT_EQ(GetLangIndex(), 0);
    EXPECT_EQ(Text(L"Login_StIP"), L"服务器地址");
    EXPECT_EQ(Text(L"Login_StLanguage"), L"语言");
    EXPECT_EQ(Combo(L"Login_Combo")->GetCurSel(), 0);
    EXPECT_EQ(Text(L"Login_Combo_2"), L"English");
    EXPECT_EQ(Pm().FindControl(L"Login_BtMin")->GetToolTip(), L"最小化");
    ASSERT_TRUE(PickItem(L"Login_Combo", 2));
    EXPECT_EQ(GetLangIndex(), 2);
    // The same window is checked without being opened again: labels, buttons and tooltips change
    // in place.
    EXPECT_EQ(Text(L"Login_StIP"), L"Server");
    EXPECT_EQ(Text(L"Login_BtLogin"), L"Login");
    EXPECT_EQ(Pm().FindControl(L"Login_BtClose")->GetToolTip(), L"Close");
    wchar_t value[16] = {};
    // The default is empty, so a missing entry would fail the comparison.
    win::GetPrivateProfileString(L"LangList", L"Lang_Cur", L"", value, 16, ini.c_str());
    EXPECT_EQ(std::wstring(value), L"1033");
    ASSERT_TRUE(PickItem(L"Login_Combo", 1));
    win::GetPrivateProfileString(L"LangList", L"Lang_Cur", L"", value, 16, ini.c_str());
    EXPECT_EQ(std::wstring(value), L"1028");
}

TEST_F(LoginDlgTest, CancelEndsTheLoopWithoutLogin) {
    Open();
    // Set to 1 first, so that the 0 after the click is known to come from Cancel.
    program::LoggedIn = 1;
    ASSERT_TRUE(dui::test::Click(Pm(), L"Login_BtCancel"));
    EXPECT_EQ(program::LoggedIn, 0);
    MSG msg{};
    // Also takes the quit message out of the queue, where it could otherwise end the message loop
    // of a later test.
    EXPECT_TRUE(win::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(main_.calls.empty());
}

TEST_F(LoginDlgTest, CommandLineValuesFillTheWindow) {
    Open();
    // This only fills the fields. The single call counted after Return shows that no login was
    // started here.
    dlg_->SetCommandLineLogin(L"10.9.9.9", L"6605", L"demo", L"pw");
    EXPECT_EQ(Text(L"Login_EtIP"), L"10.9.9.9");
    EXPECT_EQ(Text(L"Login_EtUserName"), L"demo");
    // Enter outside an edit logs in with the client settings loaded, as the
    // button does (the loader creates the missing files).
    Pm().SetFocus(nullptr);
    ASSERT_TRUE(dui::test::PressKey(Pm(), VK_RETURN));
    ASSERT_EQ(main_.calls.size(), 1u);
    EXPECT_EQ(main_.calls[0].password, L"pw");
    EXPECT_TRUE(std::filesystem::exists(Info("NativeConfigInfo.dat")));
    EXPECT_TRUE(std::filesystem::exists(Info("PathConfigInfo.dat")));
}

}  // namespace

namespace {

// Red, green and blue of one pixel of a painted window.
struct Pixel {
    int r, g, b;
};
// Steps by the stride, as a row may be longer than its pixels. Each pixel is a 32-bit value with
// red, green and blue in the low three bytes: 0x00FF8040 gives 255, 128, 64. The position must lie
// inside the image, since it is not checked.
Pixel PixelAt(cairo_surface_t* s, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}
// Pixels inside `rc` that `match` accepts.
template <class Match>
int CountIn(cairo_surface_t* s, const RECT& rc, Match match) {
    // The right and bottom edges are left out, so neighbouring areas share no pixel and an empty
    // one counts 0.
    int n = 0;
    for (LONG y = rc.top; y < rc.bottom; ++y)
        for (LONG x = rc.left; x < rc.right; ++x) n += match(PixelAt(s, x, y)) ? 1 : 0;
    return n;
}

}  // namespace

// The window painted with the program's skin archive: the drawn tick, the
// drop arrows and the busy mark come from the images packed beside the layouts.
TEST_F(LoginDlgTest, ScreenshotShowsTheDrawnControls) {
    // Path and archive are set for the class, not for one window, and must be in place before Open
    // builds the window from them.
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SKIN_ARCHIVE_DIR).c_str());
    dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
    Open();
    SetText(L"Login_EtIP", L"127.0.0.1");
    SetText(L"Login_EtPort", L"6605");
    SetText(L"Login_EtUserName", L"admin");
    Check()->SetCheck(true);
    // Shown directly, so the busy mark is painted without a login being started.
    Pm().FindControl(L"Login_Label_Schedule")->SetVisible(true);
    dui::test::PumpPending();

    const std::string path = std::string(SCREENSHOT_DIR) + "login_window.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(Pm(), path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state rather than null, so the status has to
    // be asked for.
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    // Needs strong blue and little red: 30,120,200 passes, while white fails on its red.
    auto blue = [](Pixel p) { return p.b > 150 && p.r < 90; };
    // The sum must stay below 360, an average under 120 per colour: a grey of 119 counts and one
    // of 120 does not.
    auto dark = [](Pixel p) { return p.r + p.g + p.b < 3 * 120; };
    EXPECT_GT(CountIn(shot, Check()->GetPos(), blue), 6) << "no tick in the ticked box";
    for (const wchar_t* combo : {L"Login_ComIP", L"Login_ComUserName", L"Login_Combo"}) {
        RECT rc = Combo(combo)->GetPos();
        // Looks only at the last 22 pixels, where the arrow is: with a right edge of 300, columns
        // 278 to 299. Dark text further left would otherwise pass for an arrow.
        rc.left = rc.right - 22;
        EXPECT_GT(CountIn(shot, rc, dark), 6) << "no drop arrow on " << win::WideToUtf8(combo);
    }
    EXPECT_GT(CountIn(shot, Pm().FindControl(L"Login_Label_Schedule")->GetPos(), blue), 6) << "no busy mark";
    cairo_surface_destroy(shot);
}
