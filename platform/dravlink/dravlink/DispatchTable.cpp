/*
 * Holds the control's properties and methods as two constant tables and answers lookups in them by
 * dispatch id. The span getters hand out a whole table, while the Find functions scan one from the
 * top and give the address of the matching row, or null. The tables are fixed at compile time, so
 * they need no set-up call and no lock, and a row's address stays valid as long as the program
 * runs.
 */
#include "dravlink/DispatchTable.h"

namespace dravlink {
namespace {

// Short names that keep a method to one row. E serves only as a result, for a method that returns
// no value; P occurs once, as the second argument of GetIOWarningConfig.
constexpr VT E = VT::Empty, S = VT::I2, L = VT::I4, F = VT::R4, B = VT::Bool, T = VT::Text,
             P = VT::PI4;

// Property ids end at 5 and method ids start at 6, so one number never names both a property and a
// method.
constexpr PropertyInfo kProperties[] = {
    {1, "WndNum", S, true},
    {2, "FullScreenFlag", S, true},
    {3, "CurWnd", S, true},
    {4, "SelColor", L, false},
    {5, "OfflineFlag", S, false},
};

// The number after the braces must equal the count of types inside them, because the compiler
// doesn't compare the two: DownloadRecordFile lists seven types and says 7. Shorter rows leave the
// rest of args value-initialised. The ids have gaps, such as 8 and 25, so an id can't be used as
// an index into the table.
constexpr MethodInfo kMethods[] = {
    {6, "LoginServer", {T, L, T, T}, 4, B},
    {7, "LogoutServer", {}, 0, E},
    {9, "GetNextDeviceInfo", {}, 0, T},
    {10, "OpenVideo", {T, S}, 2, L},
    {11, "CloseVideo", {}, 0, E},
    {12, "StopRecord", {}, 0, E},
    {13, "StartRecord", {T}, 1, L},
    {14, "OpenSound", {}, 0, L},
    {15, "CloseSound", {}, 0, E},
    {16, "StartTalk", {T}, 1, L},
    {17, "SetPlaybackMute", {S}, 1, E},
    {18, "StopTalk", {T}, 1, E},
    {19, "Snapshot", {T}, 1, L},
    {20, "SearchRecordFiles", {T, L, L, L, L}, 5, L},
    {21, "GetNextRecordFile", {T}, 1, T},
    {22, "DownloadPicture", {T, T, L, L, T}, 5, L},
    {23, "EndFileSession", {T}, 1, E},
    {24, "RebootDevice", {T}, 1, L},
    {26, "EnableOption26", {S}, 1, E},
    {27, "EnableOption27", {S}, 1, E},
    {28, "EnableOption28", {S}, 1, E},
    {29, "EnableOption29", {S}, 1, E},
    {30, "PlayLocalFile", {T}, 1, L},
    {31, "StopLocalPlay", {}, 0, E},
    {32, "PauseLocalPlay", {S}, 1, E},
    {33, "LocalPlayFaster", {}, 0, E},
    {34, "LocalPlaySlower", {}, 0, E},
    {35, "LocalPlayNormal", {}, 0, E},
    {40, "GetLocalPlayPos", {}, 0, F},
    {41, "SetLocalPlayPos", {F}, 1, E},
    {42, "SetUIText", {S, T}, 2, E},
    {45, "PlayRemoteFile", {T, S, L, L, L}, 5, L},
    {46, "StopRemotePlay", {}, 0, E},
    {47, "PauseRemotePlay", {S}, 1, L},
    {52, "GetRemotePlayPos", {}, 0, F},
    {53, "SetRemotePlayPos", {F}, 1, L},
    {56, "SetDeviceParam", {T, T, T}, 3, L},
    {57, "GetDeviceParam", {T, T}, 2, T},
    {63, "GetNextGroupInfo", {}, 0, T},
    {69, "EnableOption69", {S}, 1, E},
    {71, "EnableOption71", {S}, 1, E},
    {77, "SearchDeviceLog", {T, L, L, L, L}, 5, L},
    {78, "GetNextDeviceLog", {T}, 1, T},
    {79, "FormatDisk", {T, S}, 2, B},
    {82, "GetLocalFileInfo", {T, L}, 2, T},
    {83, "GetWndInfo", {L}, 1, T},
    {84, "GetUserGroup", {}, 0, L},
    {85, "CaptureToFolder", {T, T, S}, 3, L},
    {87, "RestoreFactory", {T}, 1, L},
    {88, "GSensorCalibrate", {T}, 1, L},
    {89, "CloseWnd", {S}, 1, E},
    {97, "StartAlarmRecord", {T, S, T}, 3, L},
    {98, "StopAlarmRecord", {T}, 1, E},
    {102, "SearchEvents", {T, S, L, L}, 4, L},
    {103, "GetNextEvent", {T}, 1, T},
    {104, "StartUpgrade", {T, S}, 2, L},
    {105, "SetUpdateTask", {S, T, S, T}, 4, L},
    {106, "GetWebServiceAddr", {}, 0, T},
    {107, "RemoteUpdateDevice", {T, T, S}, 3, L},
    {111, "DownloadEventFile", {T, S, L, L, T}, 5, L},
    {112, "EndEventSession", {T}, 1, L},
    {113, "SearchDeviceLog2", {T, L, L}, 3, L},
    {114, "GetNextDeviceLog2", {T}, 1, T},
    {128, "OpenVideoInWnd", {T, S, S}, 3, L},
    {133, "GetIOWarningConfig", {T, P}, 2, T},
    {134, "SetIOWarningConfig", {T, T}, 2, L},
    {135, "DownloadRecordFile", {T, T, L, L, L, L, T}, 7, L},
    {136, "SetOpenOption", {S}, 1, L},
    {137, "GetGroupCount", {}, 0, L},
    {138, "GetDeviceCount", {}, 0, L},
};

}  // namespace

std::span<const MethodInfo> Methods() { return kMethods; }
std::span<const PropertyInfo> Properties() { return kProperties; }

// Looks at methods alone: FindMethod(3) is null although 3 is the property CurWnd, so a caller
// that takes either kind has to ask FindProperty too.
const MethodInfo* FindMethod(int dispid) {
    for (const MethodInfo& m : kMethods)
        if (m.dispid == dispid) return &m;
    return nullptr;
}

const PropertyInfo* FindProperty(int dispid) {
    for (const PropertyInfo& p : kProperties)
        if (p.dispid == dispid) return &p;
    return nullptr;
}

}  // namespace dravlink
