// Program-wide values of Norvane that the login window, the settings pages,
// the main window and the pages share. Each lives for the process.
//
// Threads: UI thread only, except where a line says otherwise.
#pragma once

#include "shell/SharedBlock.h"
#include "win/LockFile.h"

#include <atomic>
#include <string>

class CMainFrmDlg;
namespace dui {
class CTreeListUI;
class INotifyUI;
}  // namespace dui

// The main window, from its initialisation on.
extern CMainFrmDlg* pMainFrmDlg;

// The local-settings record: nine integers in this order.
struct LocalSettingsRecord {
    int CheckConvertgps = 1;
    int CheckJPG = 1;
    int bRemoteSnap = 1;
    int RemoteSnap = 5;
    int MapType = 0;
    int MPHKM = 0;
    int CheckShutdownView = 0;
    int ShutdownView = 1;
    int VideoSlowTime = 2;
};

// Who owns the sound output: nothing, the preview sound of one pane, voice
// talk with one device, or the playback page's sound.
enum AudioOwner { kAudioNone = -1, kAudioPreview = 0, kAudioTalk = 1, kAudioPlayback = 2 };
struct AudioStateRecord {
    int state = kAudioNone;
    std::wstring deviceId;  // the preview sound's or the talk's device
    int soundPane = 0;      // the pane whose sound plays
};
// Any thread; each call copies the record under a lock.
AudioStateRecord GetAudioState();
void SetAudioState(const AudioStateRecord& record);
// Takes the sound for `owner` and its device; the sound pane is kept. Any thread.
void TakeAudioState(int owner, const std::wstring& deviceId);
// Gives up the sound: state none, device and pane kept, only while `owner`
// still holds it (another owner may have taken it meanwhile). Any thread.
void ReleaseAudioState(int owner);

// Set while loop view cycles live video; manual video actions are refused meanwhile.
extern std::atomic<bool> LoopViewActive;

// The instance state of block "KvNorvane".
enum InstanceStateValue {
    kInstanceFresh = 0,    // no instance has written the block
    kInstanceRunning = 1,
    kInstanceExiting = 2,  // the operator confirmed the exit
};
// The state is read as the 32-bit little-endian integer at offset 0 and
// written as one byte there, so the three bytes above stay zero.
int ReadInstanceState(const SharedBlock& block);
void WriteInstanceState(SharedBlock& block, InstanceStateValue state);

// Login outcome as the server-state handler sees it.
enum LoginStateValue {
    kLoginNoOutcome = 0,
    kLoginPasswordRefused = 1,
    kLoginServerRefused = 2,
    kLoginConnected = 3,
    kLoginConnectionLost = 4,
};

namespace program {

// 1 once the first login succeeded; the login window clears it on cancel.
extern int LoggedIn;
extern int LoginState;

// The one store of the last login request's server address, user name and
// password: the main window's login writes it; the flow link (on its own
// threads), the path settings page and the power-cut confirmation read it.
// Any thread; each call copies the values under a lock.
struct LoginValues {
    std::wstring server;  // dotted IPv4 address
    std::wstring user;
    std::wstring password;
};
void SetLoginValues(const LoginValues& values);
LoginValues GetLoginValues();

// Client path settings: folders for recordings and pictures, and the
// web service as "host:port".
extern std::wstring RecordFolder;
extern std::wstring PictureFolder;
// Both folders under their lock: workers (the remote snapshots) take their
// copy with the getters while the path settings may set new ones. Writers
// use the setter; the UI thread may read the values themselves.
void SetSaveFolders(std::wstring recordFolder, std::wstring pictureFolder);
std::wstring GetRecordFolder();
std::wstring GetPictureFolder();
extern std::wstring WebServiceAddress;
// WebServiceAddress under its lock: workers take their copy with the getter
// while the UI thread may set a new one. Writers use the setter.
void SetWebServiceAddress(std::wstring address);
std::wstring GetWebServiceAddress();

// The main window's handle, set and cleared with pMainFrmDlg; read by code
// that cannot see the main window's class (any thread).
extern std::atomic<HWND> MainWindow;

// Speed shown in miles per hour when set.
extern bool SpeedInMiles;

// Default web-service port shown by the path settings page.
inline constexpr const wchar_t* kDefaultWebServicePort = L"8089";

// Name and value of the window property that marks this program's windows
// for the single-instance test.
inline constexpr const wchar_t* kInstanceMarkerProperty =
    L"0x0e7648d8, 0x1984, 0x4faf, 0x81, 0xd4, 0x83, 0xe3, 0x68, 0xc0, 0x6f, 0x7e";

// Instance state block "KvNorvane".
SharedBlock& InstanceBlock();

// The lock file "Norvane.dat", held open from start-up until the main
// window's destructor closes it.
win::ExclusiveFile& InstanceLockFile();

// The main window's selection sync of the device trees reaches one tree
// outside the main window: the batch update's device tree, registered by its
// window when it initialises (null when none). UI thread.
struct SyncTree {
    dui::CTreeListUI* tree = nullptr;
    dui::INotifyUI* owner = nullptr;  // hears the sync's item click
};
void SetExtraSyncTree(SyncTree tree);
SyncTree GetExtraSyncTree();
// What a click on a vehicle of that tree calls: the main window's
// SelectDeviceInTrees, set by the main window (nothing before). UI thread.
using SelectDeviceFn = void (*)(const std::wstring& name, dui::CTreeListUI* source);
void SetSelectDeviceHook(SelectDeviceFn fn);
void SelectDeviceInAllTrees(const std::wstring& name, dui::CTreeListUI* source);
// The wParam of an item click that the sync sends, not the operator.
constexpr unsigned long kSyncItemClick = 1;

}  // namespace program
