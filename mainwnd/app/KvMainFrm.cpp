/*
 * Takes the main window from hidden creation through login and the message loop to deletion;
 * Create has to succeed first, because Login and ShowAndRun do nothing without a window.
 */
#include "mainwnd/app/KvMainFrm.h"

#include "mainwnd/MainFrmDlg.h"
#include "shell/SystemDep.h"
#include "win/IniFile.h"
#include "win/Window.h"

int CKvMainFrm::Create(HINSTANCE instance) {
    if (m_pMainDlg) return 0;
    const int code = static_cast<int>(
        win::GetPrivateProfileInt(L"LangList", L"Lang_Cur", 2052, GetLangIniPath().c_str()));
    // Set before the window is built, as its title comes from GetLangText.
    SetLangIndex(LangIndexFromCode(code));
    auto* dlg = new CMainFrmDlg(instance);
    if (!dlg->Create(nullptr, GetLangText(L"MainFrm_StTitle").c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                     WS_EX_WINDOWEDGE)) {
        delete dlg;
        return 0;
    }
    // Stored only after success, so a failed Create leaves null and can be tried again.
    m_pMainDlg = dlg;
    m_pMainDlg->CenterWindow();
    m_pMainDlg->ShowWindow(false, false);
    return 1;
}

void CKvMainFrm::ShowAndRun(int) {
    if (!m_pMainDlg) return;
    win::ShowWindow(m_pMainDlg->GetHWND(), SW_SHOWMAXIMIZED);
    dui::CPaintManagerUI::MessageLoop();
    // The window outlives the loop; the operator's password must not, and
    // its workers must not run on while the process ends.
    m_pMainDlg->ReleaseHandOverBlock();
    m_pMainDlg->StopWorkers();
}

void CKvMainFrm::Close() {
    delete m_pMainDlg;
    m_pMainDlg = nullptr;
}

int CKvMainFrm::Login(const std::wstring& server, int port, const std::wstring& user,
                      const std::wstring& password, int relogin) {
    if (!m_pMainDlg) return 0;
    // Results other than 1 become 0: a 2 or -1 counts as refused.
    return m_pMainDlg->Login(server, port, user, password, relogin) == 1 ? 1 : 0;
}
