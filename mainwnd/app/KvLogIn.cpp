/*
 * Builds the login window at most once and gets login values to it in either order: values set
 * early wait in m_pendingParams until ShowLogin hands them over, later ones go straight to the
 * window.
 */
#include "mainwnd/app/KvLogIn.h"

#include "mainwnd/MainFrmDlg.h"
#include "shell/SystemDep.h"
#include "shell/login/LoginDlg.h"
#include "win/Window.h"

// The window goes first, while its dialog object still exists; m_pLoginDlg frees the object after
// this body.
CKvLogIn::~CKvLogIn() {
    if (m_pLoginDlg && m_pLoginDlg->GetHWND() && win::IsWindow(m_pLoginDlg->GetHWND()))
        win::DestroyWindow(m_pLoginDlg->GetHWND());
}

void CKvLogIn::ShowLogin(HINSTANCE, CMainFrmDlg* mainDlg, BOOL modal) {
    if (m_pLoginDlg) return;
    m_pMainDlg = mainDlg;
    m_pLoginDlg = std::make_unique<CLoginDlg>();
    m_pLoginDlg->SetMainWnd(mainDlg);
    m_pLoginDlg->Create(nullptr, GetLangText(L"Login_StClientLogin").c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        0);
    m_pLoginDlg->CenterWindow();
    if (mainDlg) mainDlg->SetLoginDlg(m_pLoginDlg.get());
    // Must come before ShowModal, which returns only once the login window has closed.
    if (m_pendingParams) {
        const Params p = *m_pendingParams;
        m_pendingParams.reset();
        m_pLoginDlg->SetCommandLineLogin(p.server, p.port, p.user, p.password);
    }
    if (modal) {
        m_pLoginDlg->ShowModal();
    } else {
        m_pLoginDlg->ShowWindow(false, false);
    }
}

void CKvLogIn::SetLoginParams(const std::wstring& server, const std::wstring& port, const std::wstring& user,
                              const std::wstring& password) {
    if (m_pLoginDlg)
        m_pLoginDlg->SetCommandLineLogin(server, port, user, password);
    else
        m_pendingParams = std::make_unique<Params>(Params{server, port, user, password});
}
