// The main window's device status events and its side of the alarm
// linkage: snapshots and linked recordings into the client's folders, the
// flashing vehicle icon and the linkage workers' operations on the UI thread.
#include <ctime>
#include <filesystem>
#include <memory>

#include "devconfig/AlarmLinkage.h"
#include "devconfig/KvConfig.h"
#include "mainwnd/MainFrmAlarmInfo.h"
#include "mainwnd/MainFrmDeviceInfo.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/MainFrmStateInfo.h"
#include "mainwnd/preview/DeviceAlarmThread.h"
#include "shell/control/DeviceStatusText.h"
#include "mainwnd/preview/KvPreview.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/control/Dravlink.h"
#include "win/Clock.h"
#include "win/Format.h"
#include "win/Path.h"
#include "win/Window.h"

using dui::TreeListNode;

namespace {

constexpr const wchar_t* kCarAlarm = L"{x 1}{i mainfrm_car_Alarm.png 1 0}{x 1}";
constexpr const wchar_t* kChannelRecord = L"{x 1}{i mainfrm_channel_Record.png 1 0}{x 1}";
constexpr const wchar_t* kChannelOpen = L"{x 1}{i mainfrm_channel_Open.png 1 0}{x 1}";

// An unknown id gives an empty name, which the caller takes as the sign to drop the event. Looking
// it up with find leaves the map without a new empty entry.
std::wstring VehicleNameOfId(const std::wstring& deviceId) {
    auto it = DeviceNameMap.find(deviceId);
    return it == DeviceNameMap.end() ? std::wstring() : it->second;
}

// Creates the last level of a folder when it is not a directory yet.
void CreateFolder(const std::wstring& windowsPath) {
    // The error code form does not throw for a file system error, and the result is ignored.
    // Parents are not created, so callers make the levels from the outside in.
    std::error_code ec;
    std::filesystem::create_directory(win::MapPath(windowsPath), ec);
}

std::wstring WithoutTrailingSlash(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// Local wall-clock time counted as seconds since 1970.
std::uint32_t LocalNowSeconds() {
    // The local fields are read back as if they were UTC, which adds the zone's offset. At UTC+8 a
    // clock value of 0 gives 28800.
    const std::time_t now = static_cast<std::time_t>(win::GetClock().UnixSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint32_t>(timegm(&local));
}

}  // namespace

// ---- Device status events ------------------------------------------------------------

void CMainFrmDlg::OnDeviceStatus(const wchar_t* text) {
    // The tree lock is taken in short blocks and released before the preview and the panels are
    // called, so those work on copies. A null text or an unknown device ends the call.
    if (!text) return;
    const DeviceStatusText status = ParseDeviceStatusText(text);
    const std::wstring name = VehicleNameOfId(status.deviceId);
    if (name.empty()) return;
    bool newType = false;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(name);
        // The storage part of the status counts only for device types 2 and 4. A vehicle that is
        // not in the main map leaves this false.
        if (it != m_mainVehicles.end()) newType = it->second.device.devType == 2 || it->second.device.devType == 4;
    }
    const bool storage = status.hasStorage && newType;
    ParsedAlarm base;
    if (storage) {
        CLockerGuard lock(m_treeLock);
        // Each map holds its own device record, so the flags are written to both. The order of the
        // storage entries is fixed: first SD, second SD, external store, hard disk. The SD count
        // for the alarms comes from the main map.
        for (VehicleMap* map : {&m_mainVehicles, &m_multiVehicles}) {
            auto it = map->find(name);
            if (it == map->end()) continue;
            DeviceInfoRecord& d = it->second.device;
            StorageFlagsOf(status.storage[0], d.sd1Flags);
            StorageFlagsOf(status.storage[1], d.sd2Flags);
            StorageFlagsOf(status.storage[2], d.outStoreFlags);
            StorageFlagsOf(status.storage[3], d.hddFlags);
            if (map == &m_mainVehicles) base.sdCount = d.sdCount;
        }
    }
    TreeItemData copy;
    {
        CLockerGuard lock(m_treeLock);
        // Looked up afresh, since the lock was released in between and the vehicle may have been
        // removed.
        auto it = m_mainVehicles.find(name);
        if (it == m_mainVehicles.end()) return;
        TreeItemData& data = it->second;
        for (const DeviceStatusChannel& channel : status.channels) {
            // The first index out of range ends the loop, so later entries are not read either.
            // With 8 channels, index 7 is the last one accepted.
            if (channel.index < 0 || static_cast<size_t>(channel.index) >= data.channels.size()) break;
            ChannelEntry& entry = data.channels[static_cast<size_t>(channel.index)];
            entry.videoLost = channel.videoLost;
            entry.recording = channel.recording;
            entry.statusValue = static_cast<std::uint32_t>(status.secondValue);
            // Keeps the low byte of the shared value: 0x1FF is stored as 0xFF. An event without a
            // usable channel leaves the old flag.
            data.device.channelFlag = static_cast<BYTE>(status.secondValue & 0xFF);
        }
        copy = data;
    }
    if (storage && m_pPreview) {
        CopyText(base.deviceId, status.deviceId);
        base.alarmTime = LocalNowSeconds();
        for (const StorageAlarmCall& call : StorageAlarmCalls(status.storage)) {
            // Each call starts from a fresh copy of the base, so the state and id of a raised
            // alarm do not carry over to one that has ended.
            ParsedAlarm alarm = base;
            alarm.alarmType = call.alarmType;
            if (call.raised) {
                alarm.alarmState = 1;
                alarm.alarmId = call.alarmId;
            }
            m_pPreview->OnDeviceAlarmText(alarm);
        }
    }

    // The panels show the selected node, so they are refreshed only when that node is this vehicle
    // or one of its channels.
    const int sel = m_pTree ? m_pTree->GetCurSel() : -1;
    TreeListNode* node = sel >= 0 ? dui::CTreeListUI::NodeOf(m_pTree->GetItemAt(sel)) : nullptr;
    if (!node) return;
    if (node->kind == dui::TREENODE_CHANNEL && node->parent && node->parent->text == name) {
        const size_t index = static_cast<size_t>(node->value);
        // A negative node value turns into a huge index here and fails the range test, so it shows
        // a default entry instead of reading outside the list.
        const ChannelEntry entry = index < copy.channels.size() ? copy.channels[index] : ChannelEntry();
        if (m_pStateInfo)
            m_pStateInfo->ShowChannel(name, node->value, static_cast<int>(entry.videoLost),
                                      static_cast<int>(entry.recording));
    } else if (node->kind == dui::TREENODE_VEHICLE && node->text == name) {
        if (newType && m_pDeviceInfo) m_pDeviceInfo->ShowDevice(copy.device);
        if (m_pAlarmInfo) m_pAlarmInfo->ShowVehicle(name);
    }
}

// ---- Alarm linkage ---------------------------------------------------------------------

CAlarmLinkage* CMainFrmDlg::GetAlarmLinkage() const { return m_pConfig ? m_pConfig->GetAlarmLinkage() : nullptr; }

bool CMainFrmDlg::HandleLinkageMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_DEVICE_STATUS:
        OnDeviceStatus(reinterpret_cast<const wchar_t*>(wParam));
        return true;
    case WM_ALARM_LINKAGE: {
        // The name belongs to this handler from here on and is freed for every operation,
        // including unknown ones. It is null for the operations posted without a name.
        std::unique_ptr<std::wstring> name(reinterpret_cast<std::wstring*>(lParam));
        CAlarmLinkage* linkage = GetAlarmLinkage();
        switch (wParam) {
        case kLinkageStopSound:
        case kLinkageStopRecord:
        case kLinkageStopFlash:
            if (linkage) linkage->OnTodo(static_cast<int>(wParam), name ? *name : std::wstring());
            break;
        case kLinkageFlashTick:
            if (linkage) linkage->FlashTick();
            break;
        case kLinkageShowLabel:
        case kLinkageHideLabel:
            if (m_pLabelSchedule) m_pLabelSchedule->SetVisible(wParam == kLinkageShowLabel);
            break;
        default:
            break;
        }
        return true;
    }
    default:
        return false;
    }
}

void CMainFrmDlg::PostAlarmLinkage(int operation, const std::wstring& vehicleName) {
    // Operations numbered up to kLinkageStopFlash carry a name, so the numeric order of these
    // constants matters: a new operation that needs the name must not lie above it.
    std::wstring* name = operation <= kLinkageStopFlash ? new std::wstring(vehicleName) : nullptr;
    // After a successful post the receiving handler frees the name. Without a window, or when the
    // post fails, no one will receive it and it is deleted here; deleting null does nothing.
    if (!m_hWnd || !win::PostMessage(m_hWnd, WM_ALARM_LINKAGE, static_cast<WPARAM>(operation),
                                     reinterpret_cast<LPARAM>(name)))
        delete name;
}

void CMainFrmDlg::PrepareAlarmLinkFolder(const std::wstring& deviceId, int channelMask) {
    const std::wstring pictures = WithoutTrailingSlash(program::PictureFolder);
    // The outer folder has to exist first, because CreateFolder makes one level at a time.
    CreateFolder(pictures);
    const std::wstring folder = pictures + L"\\AlarmLink";
    CreateFolder(folder);
    // The folders are made even when there is no control to take the pictures. The channel mask is
    // passed on as its low 16 bits.
    if (CDravlink* control = GetPreviewControl())
        control->CaptureToFolder(deviceId, folder, static_cast<short>(channelMask));
}

void CMainFrmDlg::StartAlarmRecord(const std::wstring& deviceId, const std::wstring& vehicleName) {
    // The device id becomes a folder name, so it goes through SafePathComponent first.
    const std::wstring deviceFolder = WithoutTrailingSlash(program::RecordFolder) + L"\\" + win::SafePathComponent(deviceId);
    CreateFolder(deviceFolder);
    const std::wstring folder = deviceFolder + L"\\AlarmLink\\";
    CreateFolder(folder);
    int count = 0;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(vehicleName);
        // Without the vehicle or its tree node no recording is started, though the folders already
        // exist.
        if (it == m_mainVehicles.end() || !it->second.deviceNode) return;
        count = it->second.deviceNode->channelCount;
        // The channel nodes must be in place before the loop below can mark them as recording.
        AddChannelNodes(it->second.deviceNode);
        for (int i = 0; i < count && static_cast<size_t>(i) < it->second.channels.size(); ++i) {
            if (TreeListNode* channel = it->second.channels[static_cast<size_t>(i)].node) {
                channel->SetIcon(kChannelRecord);
                channel->recording = true;
            }
        }
    }
    CAlarmLinkage* linkage = GetAlarmLinkage();
    CDravlink* control = GetPreviewControl();
    const std::wstring safeName = win::SafePathComponent(vehicleName);
    // Starts the recordings outside the lock, using the count copied above. The clock is read for
    // each channel, so the times in the file names can differ.
    for (int i = 0; i < count; ++i) {
        const std::time_t now = static_cast<std::time_t>(win::GetClock().UnixSeconds());
        std::tm t{};
        localtime_r(&now, &t);
        // Channel index 0 of vehicle Bus7 gives a name that starts with $Bus7_01_, followed by the
        // local date, the time and .ifv. The folder already ends in a backslash, so none is added.
        const std::wstring path =
            folder + win::Format(L"$%s_%02d_%04d%02d%02d_%02d%02d%02d%s", safeName.c_str(), i + 1, t.tm_year + 1900,
                                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, L".ifv");
        // The linkage gets the same path as the control. StopAlarmRecord later names the recording
        // by that path alone.
        if (linkage) linkage->AddRecordChannel(i, vehicleName, path);
        if (control) control->StartAlarmRecord(deviceId, static_cast<short>(i), path);
    }
}

void CMainFrmDlg::StopAlarmRecord(const std::wstring& vehicleName, const std::wstring& path) {
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(vehicleName);
        if (it == m_mainVehicles.end()) return;
        for (ChannelEntry& entry : it->second.channels) {
            TreeListNode* channel = entry.node;
            if (!channel) continue;
            // The icon returns to what the channel showed without the recording: open while its
            // video is open, closed otherwise.
            channel->SetIcon(channel->videoOpen ? kChannelOpen : MAINFRM_ICON_CHANNEL_CLOSE);
            channel->recording = false;
        }
    }
    // Called after the lock has been released, so the control does not run while the tree is held.
    if (CDravlink* control = GetPreviewControl()) control->StopAlarmRecord(path);
}

void CMainFrmDlg::SetCarIcon(const std::wstring& vehicleName, int restore) {
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(vehicleName);
    if (it == m_mainVehicles.end() || !it->second.deviceNode) return;
    TreeListNode* node = it->second.deviceNode;
    // With restore 0, repeated calls make the icon flash: the first sets the alarm icon and
    // flashOn, the second finds flashOn set and puts the normal icon back. Any other restore value
    // goes straight to the normal icon, whichever phase the flashing is in.
    if (!node->flashOn && restore == 0) {
        node->flashOn = true;
        node->SetIcon(kCarAlarm);
    } else {
        node->flashOn = false;
        node->SetIcon(MAINFRM_ICON_CAR_UP);
    }
}
