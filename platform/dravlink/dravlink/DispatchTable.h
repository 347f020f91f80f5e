// The control's automation interface: 5 properties and 70 methods, each with
// its dispatch id, argument types and result type.
#pragma once

#include <cstddef>
#include <span>

#include "dravlink/Value.h"

namespace dravlink {

// One row of the method table. The rows are filled by position, so the order of these fields must
// match the order of the columns there.
struct MethodInfo {
    int dispid;
    const char* name;
    // Only the first argCount entries count. Seven is just enough for the longest method,
    // DownloadRecordFile; a row with eight types would not compile until this grows.
    VT args[7];
    int argCount;
    // VT::Empty for a method without a result, such as LogoutServer.
    VT result;
};

struct PropertyInfo {
    int dispid;
    const char* name;
    VT type;
    // False for SelColor and OfflineFlag, true for the other three.
    bool canGet;
};

// Both spans view static tables sorted by rising id.
std::span<const MethodInfo> Methods();
std::span<const PropertyInfo> Properties();
// Null for an id the table lacks, such as 8, so test the result before use. The row belongs to the
// table and must not be freed.
const MethodInfo* FindMethod(int dispid);
const PropertyInfo* FindProperty(int dispid);

// Dispatch ids by name, for the typed helpers and the simulator.
namespace disp {
// These repeat the ids in the tables of DispatchTable.cpp, and neither file checks that they
// agree, so add or renumber an entry in both places. The enum is unscoped, which lets
// disp::OpenVideo pass directly as the int that FindMethod takes.
enum : int {
    WndNum = 1, FullScreenFlag = 2, CurWnd = 3, SelColor = 4, OfflineFlag = 5,
    LoginServer = 6, LogoutServer = 7, GetNextDeviceInfo = 9, OpenVideo = 10, CloseVideo = 11,
    StopRecord = 12, StartRecord = 13, OpenSound = 14, CloseSound = 15, StartTalk = 16,
    SetPlaybackMute = 17, StopTalk = 18, Snapshot = 19, SearchRecordFiles = 20,
    GetNextRecordFile = 21, DownloadPicture = 22, EndFileSession = 23, RebootDevice = 24,
    EnableOption26 = 26, EnableOption27 = 27, EnableOption28 = 28, EnableOption29 = 29,
    PlayLocalFile = 30, StopLocalPlay = 31, PauseLocalPlay = 32, LocalPlayFaster = 33,
    LocalPlaySlower = 34, LocalPlayNormal = 35, GetLocalPlayPos = 40, SetLocalPlayPos = 41,
    SetUIText = 42, PlayRemoteFile = 45, StopRemotePlay = 46, PauseRemotePlay = 47,
    GetRemotePlayPos = 52, SetRemotePlayPos = 53, SetDeviceParam = 56, GetDeviceParam = 57,
    GetNextGroupInfo = 63, EnableOption69 = 69, EnableOption71 = 71, SearchDeviceLog = 77,
    GetNextDeviceLog = 78, FormatDisk = 79, GetLocalFileInfo = 82, GetWndInfo = 83,
    GetUserGroup = 84, CaptureToFolder = 85, RestoreFactory = 87, GSensorCalibrate = 88,
    CloseWnd = 89, StartAlarmRecord = 97, StopAlarmRecord = 98, SearchEvents = 102,
    GetNextEvent = 103, StartUpgrade = 104, SetUpdateTask = 105, GetWebServiceAddr = 106,
    RemoteUpdateDevice = 107, DownloadEventFile = 111, EndEventSession = 112,
    SearchDeviceLog2 = 113, GetNextDeviceLog2 = 114, OpenVideoInWnd = 128,
    GetIOWarningConfig = 133, SetIOWarningConfig = 134, DownloadRecordFile = 135,
    SetOpenOption = 136, GetGroupCount = 137, GetDeviceCount = 138,
};
}  // namespace disp

// Event ids the control fires.
namespace ev {
// Events number separately from disp: 3 is DeviceInfo here but CurWnd there, so an event id must
// not be looked up with FindMethod or FindProperty.
enum : int {
    PlaybackEvent1 = 1, RemoteUpdate = 2, DeviceInfo = 3, DeviceStatus = 4, Gps = 5,
    AlarmText2 = 6, ServerState = 7, VideoWndRButton = 9, AlarmText = 13, VideoWndEvent = 19,
    Event21 = 21, FormatResult = 24, Event26 = 26, Event27 = 27, Event29 = 29, RecordState = 31,
    UploadProgress = 32, UpgradeState = 33, UploadError = 34, EventDownloadProgress = 35,
    EventDownloadState = 36, ZoneAlarm = 39,
};
}  // namespace ev

}  // namespace dravlink
