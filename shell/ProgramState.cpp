#include "shell/ProgramState.h"

#include <mutex>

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
std::atomic<HWND> MainWindow{nullptr};

namespace {
std::mutex& AddressLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void SetWebServiceAddress(std::wstring address) {
    std::lock_guard<std::mutex> lock(AddressLock());
    WebServiceAddress = std::move(address);
}

std::wstring GetWebServiceAddress() {
    std::lock_guard<std::mutex> lock(AddressLock());
    return WebServiceAddress;
}

SharedBlock& InstanceBlock() {
    static SharedBlock block(L"KvNorvane");
    return block;
}

win::ExclusiveFile& InstanceLockFile() {
    static win::ExclusiveFile file;
    return file;
}

}  // namespace program
