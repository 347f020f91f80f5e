// The login request, the server-state handler with the set-up that follows
// the first successful login, and the hand-over block of the upload tool.
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "control/Dravlink.h"
#include "mainwnd/LoginTexts.h"
#include "devconfig/KvConfig.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/preview/KvPreview.h"
#include "shell/GpsCorrection.h"
#include "shell/HandOverRecord.h"
#include "shell/SystemDep.h"
#include "shell/login/LoginDlg.h"
#include "shell/settings/PathConfigFile.h"
#include "win/Format.h"

namespace {


// Copies a text and its terminator into a 32-byte field; false when it
// does not fit.
bool PutField(BYTE* field, const std::wstring& text) {
    CodeConv conv;
    conv.codePage = 936;
    conv.ToNarrow(text.c_str());
    const size_t n = std::strlen(conv.narrow);
    // The converter cuts long texts; a cut text must not pass for the real one.
    if (n + 1 > handover::kField || text.size() >= CodeConv::kWideChars) return false;
    std::memcpy(field, conv.narrow, n + 1);
    return true;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
    if (a.size() != std::wcslen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

}  // namespace

int CMainFrmDlg::Login(const std::wstring& server, int port, const std::wstring& user,
                       const std::wstring& password, int relogin) {
    m_sServer = server;
    m_nPort = port;
    m_sUser = user;
    m_sPassword = password;
    program::SetLoginValues({server, user, password});
    if (!m_pPreview) return 0;
    return m_pPreview->LoginServer(server, port, user, password, relogin);
}

void CMainFrmDlg::OnServerState(const wchar_t* text) {
    int state = 0, error = 0;
    // A text without both numbers says nothing about the connection.
    if (!ParseServerState(text, state, error)) return;
    if (!m_pLoginDlg) return;
    const int loggedIn = program::LoggedIn;
    int& s = program::LoginState;
    if (state == 2 && error != 0 && loggedIn == 0 && s == kLoginNoOutcome) {
        s = kLoginServerRefused;
        RefuseLogin(L"Login_LoginServerErr");
    } else if (state == 4 && error != 0 && loggedIn == 0 && s == kLoginNoOutcome) {
        s = kLoginPasswordRefused;
        RefuseLogin(L"Login_LoginServerPassWordErr");
    } else if (state == 4 && error == 0 && loggedIn == 0 && s <= kLoginServerRefused) {
        AfterLoginSucceeded();
    } else if (state == 4 && error == 0 && loggedIn == 1 && s == kLoginConnectionLost) {
        s = kLoginConnected;
        SetServerIcon(true);
    } else if (state == 5 && error != 0) {
        if (loggedIn == 0) {
            if (CDravlink* control = GetPreviewControl()) {
                control->LogoutServer();
                control->SetOfflineFlag(1);
            }
            m_pLoginDlg->EnableInputs(true);
            m_pLoginDlg->ShowLoginError(GetLangText(L"Login_LoginServerErr"));
        }
        SetServerIcon(false);
        s = kLoginConnectionLost;
    }
}

void CMainFrmDlg::RefuseLogin(LPCTSTR textId) {
    if (CDravlink* control = GetPreviewControl()) {
        control->LogoutServer();
        control->SetOfflineFlag(1);
    }
    m_pLoginDlg->EnableInputs(true);
    SetServerIcon(false);
    m_pLoginDlg->ShowLoginError(GetLangText(textId));
}

void CMainFrmDlg::AfterLoginSucceeded() {
    m_pLoginDlg->EnableInputs(true);
    m_pLoginDlg->SaveLoginInfo();
    if (CDravlink* control = GetPreviewControl()) {
        control->EnableOption26(1);
        control->EnableOption28(1);
        control->EnableOption29(1);
        control->EnableOption71(1);
        control->EnableOption27(1);
    }
    if (m_pPreview) m_pPreview->PrepareControlAfterLogin();
    m_bGpsCorrection = LoadGpsCorrectionTable();
    PopulateTree();
    PopulateMultiSelectTree();
    PrepareSearchNames();
    RefreshOnlineCount();
    if (m_pConfig) m_pConfig->OnListsLoaded();
    program::LoggedIn = 1;
    m_pLoginDlg->Close(1);
    FillHandOverBlock(m_sServer, m_nPort, m_sUser, m_sPassword);
    AdoptAnnouncedWebService();
    program::LoginState = kLoginConnected;
    SetServerIcon(true);
}

// Without a web-service address of the operator's own the client uses the
// one the platform announces. It is not written to the path settings: the
// file keeps only what the operator saved, so a later announcement applies.
void CMainFrmDlg::AdoptAnnouncedWebService() {
    // The file decides, not the address in use: the client settings page may
    // have shown its fallback (login server, default port) before the login ended.
    if (HasOwnWebService()) return;
    CDravlink* control = GetPreviewControl();
    if (!control) return;
    std::wstring address;
    int announcedPort = 0;
    ParseWebServiceAddress(control->GetWebServiceAddr(), address, announcedPort);
    if (address.empty() || EqualsNoCase(address, L"0.0.0.0") || announcedPort <= 0 || announcedPort > 65535) return;
    program::SetWebServiceAddress(address + L":" + win::Format(L"%d", announcedPort));
}

void CMainFrmDlg::SetServerIcon(bool connected) {
    if (!m_pServerConnect) return;
    m_pServerConnect->SetBkImage(connected ? L"mainfrm_enable_server.png" : L"mainfrm_desable_server.png");
    m_pServerConnect->SetToolTip(
        GetLangText(connected ? L"MainFrm_Messagebox_ConnectServer" : L"MainFrm_Messagebox_ConnectError").c_str());
}

bool CMainFrmDlg::BuildHandOverRecord(const std::wstring& server, int port, const std::wstring& user,
                                      const std::wstring& password, int langIndex, BYTE (&record)[104]) {
    std::memset(record, 0, sizeof(record));
    const bool fits = PutField(record + handover::kUserAt, user) &&
                      (password.empty() || PutField(record + handover::kPasswordAt, password)) &&
                      PutField(record + handover::kServerAt, server);
    if (!fits) {
        // A cut user name, password or address would hand the upload tool a
        // wrong login: it gets an empty record instead.
        std::memset(record, 0, sizeof(record));
        return false;
    }
    handover::PutInt(record + handover::kPortAt, port);
    handover::PutInt(record + handover::kLanguageAt, langIndex);
    return true;
}

void CMainFrmDlg::ReleaseHandOverBlock() {
    if (BYTE* view = m_handOver.Data()) explicit_bzero(view, handover::kSize);
    m_handOver.Close();
}

void CMainFrmDlg::FillHandOverBlock(const std::wstring& server, int port, const std::wstring& user,
                                    const std::wstring& password) {
    BYTE record[handover::kSize];
    if (!BuildHandOverRecord(server, port, user, password, GetLangIndex(), record))
        DebugLogA("MainFrmDlg:FillHandOverBlock", "%s", "login texts too long for the hand-over record");
    if (BYTE* view = m_handOver.Data()) std::memcpy(view, record, sizeof(record));
}
