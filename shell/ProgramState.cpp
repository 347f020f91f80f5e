/*
 * Holds the values that the program's windows and workers share. The audio record, save folders,
 * web address and login values are each copied in and out under a mutex of their own group, so a
 * reader using the getters sees no half-written string. The main window pointer, login flags,
 * extra tree and selection hook have no lock and rely on the UI thread.
 */
#include "shell/ProgramState.h"

#include <cstdint>
#include <cstring>
#include <endian.h>
#include <mutex>

CMainFrmDlg* pMainFrmDlg = nullptr;
std::atomic<bool> LoopViewActive{false};

namespace {
std::mutex g_audioLock;
AudioStateRecord g_audio;
}  // namespace

AudioStateRecord GetAudioState() {
    std::lock_guard<std::mutex> g(g_audioLock);
    return g_audio;
}

void SetAudioState(const AudioStateRecord& record) {
    std::lock_guard<std::mutex> g(g_audioLock);
    g_audio = record;
}

void TakeAudioState(int owner, const std::wstring& deviceId) {
    std::lock_guard<std::mutex> g(g_audioLock);
    g_audio.state = owner;
    g_audio.deviceId = deviceId;
}

void ReleaseAudioState(int owner) {
    std::lock_guard<std::mutex> g(g_audioLock);
    // Test and change share one lock hold, so no take can slip between them: if playback (2) has
    // taken the sound from preview (0), a late release by preview changes nothing.
    if (g_audio.state == owner) g_audio.state = kAudioNone;
}

int ReadInstanceState(const SharedBlock& block) {
    const BYTE* view = block.Data();
    // A missing view counts as fresh, the same answer that the zeroed private buffer of an
    // unopened, unwritten block gives.
    if (!view) return kInstanceFresh;
    std::uint32_t state = 0;
    std::memcpy(&state, view, sizeof state);
    return static_cast<int>(le32toh(state));
}

void WriteInstanceState(SharedBlock& block, InstanceStateValue state) {
    // WriteText drops the NUL, so kInstanceExiting stores the single byte 2, which reads back as 2
    // while the upper bytes are zero.
    const char text[2] = {static_cast<char>(state), '\0'};
    block.WriteText(text);
}

namespace program {

int LoggedIn = 0;
int LoginState = kLoginNoOutcome;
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

namespace {
std::mutex& FolderLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void SetSaveFolders(std::wstring recordFolder, std::wstring pictureFolder) {
    // One lock hold sets both folders, but the getters lock separately, so two getter calls can
    // straddle a change.
    std::lock_guard<std::mutex> lock(FolderLock());
    RecordFolder = std::move(recordFolder);
    PictureFolder = std::move(pictureFolder);
}

std::wstring GetRecordFolder() {
    std::lock_guard<std::mutex> lock(FolderLock());
    return RecordFolder;
}

std::wstring GetPictureFolder() {
    std::lock_guard<std::mutex> lock(FolderLock());
    return PictureFolder;
}

void SetWebServiceAddress(std::wstring address) {
    std::lock_guard<std::mutex> lock(AddressLock());
    WebServiceAddress = std::move(address);
}

std::wstring GetWebServiceAddress() {
    std::lock_guard<std::mutex> lock(AddressLock());
    return WebServiceAddress;
}

namespace {
std::mutex g_loginLock;
LoginValues g_login;
}  // namespace

void SetLoginValues(const LoginValues& values) {
    std::lock_guard<std::mutex> g(g_loginLock);
    g_login = values;
}

LoginValues GetLoginValues() {
    std::lock_guard<std::mutex> g(g_loginLock);
    return g_login;
}

SharedBlock& InstanceBlock() {
    // Built on first use with its private buffer; other processes see the state only after Open
    // has succeeded.
    static SharedBlock block(L"KvNorvane");
    return block;
}

win::ExclusiveFile& InstanceLockFile() {
    static win::ExclusiveFile file;
    return file;
}

namespace {
SyncTree g_extraSyncTree;
SelectDeviceFn g_selectDevice = nullptr;
}  // namespace

void SetExtraSyncTree(SyncTree tree) { g_extraSyncTree = tree; }
SyncTree GetExtraSyncTree() { return g_extraSyncTree; }
void SetSelectDeviceHook(SelectDeviceFn fn) { g_selectDevice = fn; }
void SelectDeviceInAllTrees(const std::wstring& name, dui::CTreeListUI* source) {
    if (g_selectDevice) g_selectDevice(name, source);
}

}  // namespace program
