/*
 * Runs the login window: it offers saved or command-line values in the edits and hands what the
 * edits then hold to the main window's Login. The constructor reads the login list before any
 * control exists; InitWindow then looks up the controls, fills them and deciphers the passwords
 * onto the entries already read. DoLogin copies the edits to the members and starts a login, while
 * SaveLoginInfo copies them again and writes the list and password files. Controls work in wide
 * text, members and saved entries in code page 936, so values are converted at each crossing.
 */
#include "shell/login/LoginDlg.h"

#include "shell/SystemDep.h"
#include "shell/settings/ClientSettings.h"
#include "shell/settings/NativeConfigFile.h"
#include "shell/settings/PathConfigFile.h"
#include "shell/settings/UserFile.h"
#include "win/CodePage.h"
#include "win/IniFile.h"
#include "win/Path.h"
#include "win/Window.h"

#include <unistd.h>

#include <cwchar>

namespace {

constexpr UINT_PTR kShadowTimer = 200;

// Controls whose text is the language text of their own name.
const wchar_t* const kTextControls[] = {
    L"Login_StClientLogin", L"Login_BtLogin",        L"Login_BtCancel",   L"Login_BtSet",
    L"Login_StIP",          L"Login_StPort",         L"Login_StUserName", L"Login_StPassWord",
    L"Login_StSavePassWord",
};

// The end position is that of the last kept character, hence the + 1: for "  ab " b is 2, e is 3
// and two characters are copied. Text of blanks alone gives an empty string.
std::wstring Trim(const std::wstring& text) {
    size_t b = text.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) return {};
    size_t e = text.find_last_not_of(L" \t\r\n");
    return text.substr(b, e - b + 1);
}

// The identity text as the password file stores it.
std::string StoredIdentity() {
    // Loading and saving both take the identity from here, so the text given to AssignPasswords
    // has the same form as the one given to EncipherPasswords.
    return win::WideToCp936(Trim(win::Cp936ToWide(cipher::IdentityText())));
}

// 0 stands for no usable port. "8080" gives 8080, "8080x" also 8080 because strtol stops at the
// first non-digit, and "", "abc", "-1" and "70000" all give 0. A number too large for long is
// clamped by strtol and so falls out of range too.
int PortNumber(const std::string& text) {
    long v = std::strtol(text.c_str(), nullptr, 10);
    return v < 0 || v > 65535 ? 0 : static_cast<int>(v);
}

}  // namespace

CLoginDlg::CLoginDlg() {
    // Must come first, because LoadLoginInfo builds the list's path from this folder.
    m_infoFolder = settings::InfoFolder();
    LoadLoginInfo();
}

CLoginDlg::~CLoginDlg() = default;

// Only members are set here; InitWindow shows them later. When the list can't be read, the members
// keep the values they had.
void CLoginDlg::LoadLoginInfo() {
    std::string text;
    SavedLogin last;
    // The first element always makes an entry, so an empty list read nothing.
    if (!settings::ReadSettingsText(m_infoFolder + L"\\" + kLoginListFile, text) ||
        !m_logins.Parse(text, &last) || m_logins.Entries().empty()) {
        return;
    }
    m_user = last.UserName;
    m_password = last.Password;
    m_server = last.ServerIp;
    m_port = last.ServerPort;
    m_lastIsSave = last.issave;
}

void CLoginDlg::InitWindow() {
    auto& pm = m_PaintManager;
    // The casts are unchecked, so the layout must give each name a control of the type it is cast
    // to. A name the layout lacks leaves a null pointer, which is why later uses test before they
    // call.
    m_pBtClose = static_cast<dui::CButtonUI*>(pm.FindControl(L"Login_BtClose"));
    m_pBtMin = static_cast<dui::CButtonUI*>(pm.FindControl(L"Login_BtMin"));
    m_pBtLogin = static_cast<dui::CButtonUI*>(pm.FindControl(L"Login_BtLogin"));
    m_pBtCancel = static_cast<dui::CButtonUI*>(pm.FindControl(L"Login_BtCancel"));
    m_pBtSet = static_cast<dui::CButtonUI*>(pm.FindControl(L"Login_BtSet"));
    m_pEtIP = static_cast<dui::CEditUI*>(pm.FindControl(L"Login_EtIP"));
    m_pEtPort = static_cast<dui::CEditUI*>(pm.FindControl(L"Login_EtPort"));
    m_pEtUserName = static_cast<dui::CEditUI*>(pm.FindControl(L"Login_EtUserName"));
    m_pEtPassWord = static_cast<dui::CEditUI*>(pm.FindControl(L"Login_EtPassWord"));
    m_pComIP = static_cast<dui::CComboUI*>(pm.FindControl(L"Login_ComIP"));
    m_pComUserName = static_cast<dui::CComboUI*>(pm.FindControl(L"Login_ComUserName"));
    m_pChkPassWord = static_cast<dui::CCheckBoxUI*>(pm.FindControl(L"Login_ChkPassWord"));
    m_pCombo = static_cast<dui::CComboUI*>(pm.FindControl(L"Login_Combo"));
    m_pSchedule = static_cast<dui::CLabelUI*>(pm.FindControl(L"Login_Label_Schedule"));
    m_pError = static_cast<dui::CLabelUI*>(pm.FindControl(L"Login_Label_Error"));

    if (m_pBtSet) m_pBtSet->SetVisible(false);
    if (m_pSchedule) m_pSchedule->SetVisible(false);
    if (m_pEtPort) m_pEtPort->SetText(win::Cp936ToWide(m_port).c_str());
    // Items are added in entry order with none skipped, because OnUserSelected uses the index
    // chosen in the user combo directly as an index into Entries().
    for (const SavedLogin& login : m_logins.Entries()) {
        if (m_pComIP) m_pComIP->AddItem(L"", win::Cp936ToWide(login.ServerIp).c_str());
        if (m_pComUserName) m_pComUserName->AddItem(L"", win::Cp936ToWide(login.UserName).c_str());
    }
    LoadSavedPasswords();
    // Without a stored language the code falls back to 2052, the one OnLanguageSelected writes for
    // index 0.
    int code = static_cast<int>(win::GetPrivateProfileInt(L"LangList", L"Lang_Cur", 2052,
                                                         GetLangIniPath().c_str()));
    SetLangIndex(LangIndexFromCode(code));
    if (m_pCombo) m_pCombo->SelectItem(GetLangIndex(), false, false);
    // The texts follow the language the file names.
    SetTexts();
    // Comes last so that command-line values replace the saved port and password put into the
    // edits above.
    ApplyCommandLineLogin();
}

void CLoginDlg::SetTexts() {
    auto& pm = m_PaintManager;
    for (const wchar_t* name : kTextControls) {
        if (dui::CControlUI* c = pm.FindControl(name)) c->SetText(GetLangText(name).c_str());
    }
    // Handled apart from kTextControls because the control name and its text key differ in the
    // case of one letter.
    if (dui::CControlUI* c = pm.FindControl(L"Login_StLanguage")) {
        c->SetText(GetLangText(L"Login_Stlanguage").c_str());
    }
    if (m_pBtClose) m_pBtClose->SetToolTip(GetLangText(L"Login_BtClose").c_str());
    if (m_pBtMin) m_pBtMin->SetToolTip(GetLangText(L"MainFrm_BtMin").c_str());
    for (int i = 0; i < 3; ++i) {
        std::wstring item = L"Login_Combo_" + std::to_wstring(i);
        if (dui::CControlUI* c = pm.FindControl(item.c_str())) {
            c->SetText(GetLangText(L"Lang" + std::to_wstring(i), L"List").c_str());
        }
    }
    // Before the window exists there is no title to set; afterwards a language change renames the
    // window as well.
    if (m_hWnd) win::SetWindowText(m_hWnd, GetLangText(L"Login_StClientLogin").c_str());
}

void CLoginDlg::LoadSavedPasswords() {
    std::string bytes;
    if (!settings::ReadSettingsText(m_infoFolder + L"\\" + kPasswordFile, bytes)) {
        if (m_pEtPassWord) m_pEtPassWord->SetText(L"");
        return;
    }
    cipher::SavedPasswordCipher cipher;
    // Deciphering works only with the inputs used when the file was written, so a change to one of
    // them here needs the same change on the saving side.
    cipher.SetKey(settings::SavedPasswordKey(), cipher::IdentityBinding(), settings::SavedPasswordUserKey());
    auto plain = cipher.Decipher(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The order of the tests matters: plain may be dereferenced only once it is known to hold a
    // value. On success the entries carry their passwords, which OnUserSelected later shows.
    if (!plain || !m_logins.AssignPasswords(*plain, StoredIdentity())) {
        // Damaged, foreign or written on another machine or account.
        if (m_pEtPassWord) m_pEtPassWord->SetText(L"");
        return;
    }
    if (m_logins.Entries().empty()) return;
    const SavedLogin& first = m_logins.Entries().front();
    m_password = first.Password;
    if (m_pEtPassWord) m_pEtPassWord->SetText(win::Cp936ToWide(m_password).c_str());
    // The box is only ever ticked here; for an entry that keeps no password it stays as it was.
    if (first.KeepsPassword()) SetCheck(true);
}

// Reads the edits again instead of relying on what DoLogin stored, so the edits must still hold
// the login to be saved.
void CLoginDlg::SaveLoginInfo() {
    if (!m_pEtUserName) return;
    m_user = win::WideToCp936(m_pEtUserName->GetText());
    m_password = m_pEtPassWord ? win::WideToCp936(m_pEtPassWord->GetText()) : std::string();
    m_server = m_pEtIP ? win::WideToCp936(m_pEtIP->GetText()) : std::string();
    m_port = m_pEtPort ? win::WideToCp936(m_pEtPort->GetText()) : std::string();
    SavedLogin login;
    login.UserName = m_user;
    login.Password = m_password;
    login.ServerIp = m_server;
    login.ServerPort = m_port;
    login.issave = m_pChkPassWord && m_pChkPassWord->GetCheck() ? 3 : 0;
    login.Language = GetLangIndex();
    // Has to precede both writes below, since the list file and the password file are each made
    // from m_logins.
    m_logins.PutFirst(login);
    // Write failures are ignored: the login itself has succeeded. The login
    // list, the passwords and the key's settings file are the user's alone.
    settings::WriteSecretSettingsText(m_infoFolder + L"\\" + kLoginListFile, m_logins.Format(GetLangIndex()));
    SaveSavedPasswords();
    settings::ProtectSettingsFile();
}

void CLoginDlg::SaveSavedPasswords() {
    if (m_logins.Entries().empty()) return;
    const std::wstring file = m_infoFolder + L"\\" + kPasswordFile;
    // Without the user's key the passwords could not be kept from a copy of
    // the file: none are kept, and no older file is left to be matched
    // against the new list.
    const std::string userKey = settings::MakeSavedPasswordUserKey();
    cipher::Block block{};
    // With no user key, enciphering is not attempted; either failure leads to the removal of the
    // old file.
    if (userKey.empty() || !EncipherPasswords(m_logins, settings::SavedPasswordKey(), userKey, StoredIdentity(), block)) {
        ::unlink(win::MapPath(file).c_str());
        return;
    }
    // The explicit size is needed because enciphered bytes may include zeros, at which a string
    // built from the pointer alone would end.
    settings::WriteSecretSettingsText(file, std::string(reinterpret_cast<const char*>(block.data()), block.size()));
}

// Switches all three buttons or none. The login button's state also serves as the mark of a
// running login, which DoLogin tests.
void CLoginDlg::EnableInputs(bool enable) {
    if (!m_pBtClose || !m_pBtLogin || !m_pBtCancel) return;
    m_pBtClose->SetEnabled(enable);
    m_pBtLogin->SetEnabled(enable);
    m_pBtCancel->SetEnabled(enable);
}

// Leaves the buttons as they are; allowing another try takes a separate EnableInputs(true).
void CLoginDlg::ShowLoginError(const std::wstring& text) {
    if (m_pSchedule) m_pSchedule->SetVisible(false);
    if (m_pError) m_pError->SetText(text.c_str());
}

// The values are kept as well as applied, so a call made before the controls exist still takes
// effect when InitWindow applies them.
void CLoginDlg::SetCommandLineLogin(const std::wstring& server, const std::wstring& port,
                                    const std::wstring& user, const std::wstring& password) {
    m_cmdServer = server;
    m_cmdPort = port;
    m_cmdUser = user;
    m_cmdPassword = password;
    ApplyCommandLineLogin();
}

// Complete command-line values fill the edits, so a login window started
// with them offers that login.
void CLoginDlg::ApplyCommandLineLogin() {
    // The password is not among the required values: if it is empty, the password edit is cleared
    // along with the rest being filled.
    if (m_cmdServer.empty() || m_cmdPort.empty() || m_cmdUser.empty()) return;
    if (!m_pEtIP || !m_pEtPort || !m_pEtUserName || !m_pEtPassWord) return;
    m_pEtIP->SetText(m_cmdServer.c_str());
    m_pEtPort->SetText(m_cmdPort.c_str());
    m_pEtUserName->SetText(m_cmdUser.c_str());
    m_pEtPassWord->SetText(m_cmdPassword.c_str());
}

void CLoginDlg::DoLogin(bool loadSettings) {
    // Loaded ahead of the checks below, so the settings are refreshed even when no login is
    // started.
    if (loadSettings && m_pMainWnd) {
        LoadNativeConfigInfo(m_pMainWnd);
        LoadPathConfigInfo();
    }
    // A disabled login button means an attempt is already under way, so a second click or Return
    // does not start another.
    if (program::LoggedIn || !m_pBtLogin || !m_pBtLogin->IsEnabled()) return;
    program::LoginState = kLoginNoOutcome;
    EnableInputs(false);
    if (m_pError) m_pError->SetText(L"");
    m_server = m_pEtIP ? win::WideToCp936(m_pEtIP->GetText()) : std::string();
    m_port = m_pEtPort ? win::WideToCp936(m_pEtPort->GetText()) : std::string();
    m_user = m_pEtUserName ? win::WideToCp936(m_pEtUserName->GetText()) : std::string();
    m_password = m_pEtPassWord ? win::WideToCp936(m_pEtPassWord->GetText()) : std::string();
    // The buttons were disabled above and must be enabled again here, or the check on the login
    // button would block every later attempt.
    if (m_user.empty()) {
        EnableInputs(true);
        return;
    }
    if (m_pSchedule) m_pSchedule->SetVisible(true);
    if (m_pMainWnd) {
        m_pMainWnd->Login(win::Cp936ToWide(m_server), PortNumber(m_port), win::Cp936ToWide(m_user),
                          win::Cp936ToWide(m_password), 1);
    }
}

void CLoginDlg::SetCheck(bool checked) {
    if (m_pChkPassWord) m_pChkPassWord->SetCheck(checked);
}

// The index must be set before SetTexts, which looks texts up in the current language. The stored
// value is the code, not the index: choosing 2 writes "1033", which InitWindow turns back into an
// index at the next start.
void CLoginDlg::OnLanguageSelected(int index) {
    if (index < 0 || index > 2) return;
    SetLangIndex(index);
    SetTexts();
    static const wchar_t* const kCodes[] = {L"2052", L"1028", L"1033"};
    win::WritePrivateProfileString(L"LangList", L"Lang_Cur", kCodes[index], GetLangIniPath().c_str());
}

void CLoginDlg::OnUserSelected(int index) {
    const auto& entries = m_logins.Entries();
    // The negative test comes before the cast, as a combo without a selection may give -1, which
    // would become a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
    const SavedLogin& login = entries[static_cast<size_t>(index)];
    if (m_pEtIP) m_pEtIP->SetText(win::Cp936ToWide(login.ServerIp).c_str());
    if (m_pEtPort) m_pEtPort->SetText(win::Cp936ToWide(login.ServerPort).c_str());
    if (m_pEtUserName) m_pEtUserName->SetText(win::Cp936ToWide(login.UserName).c_str());
    if (m_pEtPassWord) m_pEtPassWord->SetText(win::Cp936ToWide(login.Password).c_str());
    SetCheck(login.KeepsPassword());
}

void CLoginDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"Login_BtLogin") {
            DoLogin(true);
        } else if (name == L"Login_BtCancel" || name == L"Login_BtClose") {
            // PostQuitMessage only queues the quit, so the state is cleared first for whatever
            // runs after the message loop.
            program::LoggedIn = 0;
            win::PostQuitMessage(0);
        } else if (name == L"Login_BtMin") {
            win::ShowWindow(m_hWnd, SW_MINIMIZE);
        }
    } else if (msg.sType == DUI_MSGTYPE_RETURN) {
        DoLogin(true);
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        int index = static_cast<int>(msg.wParam);
        if (name == L"Login_Combo") {
            OnLanguageSelected(m_pCombo ? m_pCombo->GetCurSel() : index);
        } else if (!m_bShown) {
            // Until the first show has been completed, selections in the server and user combos
            // are ignored, so filling the window can't overwrite its edits. The language combo is
            // handled above this test and works at once.
            return;
        } else if (name == L"Login_ComIP" && m_pComIP && m_pEtIP) {
            m_pEtIP->SetText(m_pComIP->GetText().c_str());
        } else if (name == L"Login_ComUserName" && m_pComUserName) {
            OnUserSelected(m_pComUserName->GetCurSel());
        }
    }
}

// The layout and "windowinit" come from the base; the login window also
// carries the program's instance marker.
LRESULT CLoginDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    // The marker is set only on a window whose creation succeeded. Its value is 1 because GetProp
    // answers null for a missing property.
    if (result == 0) win::SetProp(m_hWnd, program::kInstanceMarkerProperty, reinterpret_cast<HANDLE>(1));
    return result;
}

// One key press starts a login by one path: with the focus in an edit through Notify, otherwise
// directly from here.
LRESULT CLoginDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam != VK_RETURN) return WindowImplBase::ResponseDefaultKeyEvent(wParam);
    // Return in an edit reaches the edit, which notifies "return".
    dui::CControlUI* focus = m_PaintManager.GetFocus();
    if (focus && focus->GetInterface(L"Edit")) return FALSE;
    // The settings load here too: a login without them has no web-service
    // address, and every search would fail.
    DoLogin(true);
    return TRUE;
}

LRESULT CLoginDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SHOWWINDOW && wParam && !m_bShown) {
        // WM_SHOWWINDOW arrives before the window is visible, so the shadow is left to a short
        // timer that fires once the show has been handled.
        win::SetTimer(m_hWnd, kShadowTimer, 1, nullptr);
    } else if (uMsg == WM_TIMER && wParam == kShadowTimer) {
        // A window timer repeats until killed; this one is needed for a single tick.
        win::KillTimer(m_hWnd, kShadowTimer);
        if (!m_bShown) {
            m_shadow.Create(&m_PaintManager);
            m_shadow.SetSize(4);
            m_shadow.SetPosition(1, 1);
            m_shadow.ShowShadow(true);
            // Besides keeping a later show from creating a second shadow, this lets Notify act on
            // the server and user combos.
            m_bShown = true;
        }
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
