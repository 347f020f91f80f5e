#include "shell/ProgramState.h"

CMainFrmDlg* pMainFrmDlg = nullptr;

namespace program {

int LoggedIn = 0;
int LoginState = kLoginNoOutcome;
std::wstring LoginUserName;
std::wstring LoginPassword;
std::wstring LoginServerAddress;
std::wstring RecordFolder;
std::wstring PictureFolder;
std::wstring WebServiceAddress;
bool SpeedInMiles = false;

SharedBlock& InstanceBlock() {
    static SharedBlock block(L"KvNorvane");
    return block;
}

win::ExclusiveFile& InstanceLockFile() {
    static win::ExclusiveFile file;
    return file;
}

}  // namespace program
