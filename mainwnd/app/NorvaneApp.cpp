#include "mainwnd/app/NorvaneApp.h"

#include <memory>

#include "dui/UIlib.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/app/KvLogIn.h"
#include "mainwnd/app/KvMainFrm.h"
#include "shell/login/LoginDlg.h"
#include "shell/SystemDep.h"
#include "shell/app/CommandLineInfo.h"
#include "shell/app/SingleInstance.h"
#include "shell/settings/NativeConfigFile.h"
#include "shell/settings/PathConfigFile.h"
#include "shell/ui/MessageDialog.h"
#include "win/Path.h"
#include "win/StopSignals.h"

void CNorvaneApp::RegisterControlServer(const std::wstring& path) { ::RegisterControlServer(path); }

BOOL CNorvaneApp::InitInstance() {
    const std::wstring folder = win::ProgramFolder();
    if (!CheckSingleInstance()) return FALSE;
    RegisterControlServer(folder + L"\\Dravlink.ocx");

    dui::CPaintManagerUI::SetResourcePath((folder + L"SKin\\").c_str());
    dui::CPaintManagerUI::SetResourceZip(L"Skin.tb", false);
    // The web-view engine and COM need no set-up of their own here.
    SetLangIniPath(folder + L"Language\\SvrLanguage.ini");

    HINSTANCE instance = nullptr;
    auto mainFrm = std::make_unique<CKvMainFrm>();
    if (!mainFrm->Create(instance)) return FALSE;
    // SIGTERM and SIGINT end the program through the main window's exit.
    win::PostStopSignals(mainFrm->GetMainDlg()->GetHWND(), WM_STOP_SIGNAL);

    auto commandLine = std::make_unique<CNorvane_CommandLineInfo>();
    commandLine->ParseCommandLine(m_args);
    auto login = std::make_unique<CKvLogIn>();

    if (!commandLine->DirectLogin()) {
        // Complete "loginto" values fill the login window the operator sees.
        login->SetLoginParams(commandLine->m_strServer, commandLine->m_strPort, commandLine->m_strUser,
                              commandLine->m_strPassword);
        login->ShowLogin(instance, mainFrm->GetMainDlg(), TRUE);
        if (!program::LoggedIn) {
            mainFrm->Close();
            return FALSE;
        }
    } else {
        login->ShowLogin(instance, mainFrm->GetMainDlg(), FALSE);
        // As a login from the window: without the path settings the
        // web-service pages would have no address.
        LoadNativeConfigInfo(mainFrm->GetMainDlg());
        LoadPathConfigInfo();
        const int port = PortFromText(commandLine->m_strPort);
        if (!mainFrm->Login(commandLine->m_strServer, port, commandLine->m_strUser, commandLine->m_strPassword, 0)) {
            kvui::ShowMessageDialog(nullptr, GetLangText(L"MainFrm_StTitle").c_str(),
                                    GetLangText(L"Login_LoginServerErr").c_str(), 0, kvui::MB_ICONKIND_HAND);
            return FALSE;
        }
    }
    mainFrm->ShowAndRun(1);
    return FALSE;
}
