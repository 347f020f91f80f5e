#include "kvftpclient/app/KvFTPClientApp.h"

#include <memory>

#include "dui/UIlib.h"
#include "kvftpclient/KvFTPMainDlg.h"
#include "kvftpclient/KvFTPMessageIds.h"
#include "win/LockFile.h"
#include "win/Path.h"
#include "win/StopSignals.h"

namespace {

// Held open for the life of the process: Norvane sees the running tool.
win::ExclusiveFile& ToolLockFile() {
    static win::ExclusiveFile file;
    return file;
}

}  // namespace

CKvFTPClientApp::CKvFTPClientApp()
    : CKvFTPClientApp(CKvFTPMainDlg::kHandOverBlockName, CKvFTPMainDlg::kShowRequestBlockName) {}

CKvFTPClientApp::CKvFTPClientApp(std::wstring handOverName, std::wstring showRequestName)
    : m_handOverName(std::move(handOverName)), m_showRequestName(std::move(showRequestName)) {}

BOOL CKvFTPClientApp::InitInstance() {
    // The program folder ends in a separator; the doubled one collapses.
    const std::wstring folder = win::ProgramFolder();
    if (!ToolLockFile().Open(folder + L"\\KvFTPClient.dat")) return FALSE;
    {
        // Norvane holds its lock file while it runs: a file this process can
        // open means there is no Norvane to serve.
        win::ExclusiveFile norvane;
        if (norvane.Open(folder + L"\\Norvane.dat")) {
            ToolLockFile().Close();
            return FALSE;
        }
    }
    dui::CPaintManagerUI::SetResourcePath((folder + L"SKin\\").c_str());
    dui::CPaintManagerUI::SetResourceZip(L"Skin.tb", false);

    auto dlg = std::make_unique<CKvFTPMainDlg>(m_handOverName, m_showRequestName);
    dlg->ConnectServer();
    if (dlg->Create(nullptr, L"FTPWnd", 5, WS_EX_WINDOWEDGE)) {
        // A stop signal ends the loop, so that the window and its shared
        // blocks go as at a system close.
        win::PostStopSignals(dlg->GetHWND(), WM_KVFTP_STOP_SIGNAL);
        dlg->CenterWindow();
        dlg->ShowWindow(true);
        dlg->EnableShadow();
        dui::CPaintManagerUI::MessageLoop();
    }
    dlg.reset();
    ToolLockFile().Close();
    return FALSE;
}
