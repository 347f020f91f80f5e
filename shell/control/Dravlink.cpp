/*
 * Gives the device control an interface of typed C++ methods over calls by numeric id. Each
 * wrapper packs its arguments into Values in a fixed order, passes them with a disp id to Method
 * or Invoke, and takes the integer, text or float member out of the answer. The object owns both
 * the control and the pane window built on it, and the window handle is kept here only to tell
 * whether a window exists. A separate process-wide pointer lets code elsewhere reach one chosen
 * control.
 */
#include "control/Dravlink.h"

#include <atomic>

using dravlink::InvokeKind;
using dravlink::Value;
namespace disp = dravlink::disp;

namespace {

// A borrowed pointer. Being atomic, it can be read and replaced from different threads, but this
// does not keep the control alive. The destructor does not reset it, so its setter has to store
// null or another control before the current one is destroyed.
std::atomic<CDravlink*> g_currentControl{nullptr};

}  // namespace

// The pane window is built from a reference to the control, so m_control must be declared before
// m_window in the class: members are initialised in declaration order, whatever the order written
// here.
CDravlink::CDravlink()
    : m_control(std::make_unique<dravlink::Control>()),
      m_window(std::make_unique<dravlink::PaneWindow>(*m_control)) {}

// The window is taken down while both members still exist; afterwards they are destroyed in
// reverse order of declaration.
CDravlink::~CDravlink() { DestroyWindow(); }

BOOL CDravlink::Create(HWND parent, const RECT& rect, UINT id) {
    // One window at a time: a second call fails and leaves the existing window untouched. After a
    // failed creation the handle is null, so the call can be repeated.
    if (m_hWnd) return FALSE;
    m_hWnd = m_window->Create(parent, rect, id);
    return m_hWnd != nullptr;
}

void CDravlink::DestroyWindow() {
    // Runs without a check of m_hWnd, so Destroy is also reached from the destructor when no
    // window was ever created. Clearing the handle afterwards is what allows another Create.
    m_window->Destroy();
    m_hWnd = nullptr;
}

// The kind separates uses of one id: GetWndNum and SetWndNum both pass disp::WndNum and differ
// only in PropertyGet against PropertyPut.
Value CDravlink::Invoke(int dispid, InvokeKind kind, dravlink::Args args) {
    // A call the control refuses answers the declared type's empty value: the
    // callers expect a result and handle no error.
    return m_control->Invoke(dispid, kind, args);
}

// The answer's integer is narrowed to 16 bits, so a value outside the range of a short would not
// survive: 70000 would come back as 4464.
short CDravlink::GetWndNum() { return static_cast<short>(Invoke(disp::WndNum, InvokeKind::PropertyGet).i); }
void CDravlink::SetWndNum(short value) { Invoke(disp::WndNum, InvokeKind::PropertyPut, {Value::Short(value)}); }
short CDravlink::GetFullScreenFlag() {
    return static_cast<short>(Invoke(disp::FullScreenFlag, InvokeKind::PropertyGet).i);
}
void CDravlink::SetFullScreenFlag(short value) {
    Invoke(disp::FullScreenFlag, InvokeKind::PropertyPut, {Value::Short(value)});
}
short CDravlink::GetCurWnd() { return static_cast<short>(Invoke(disp::CurWnd, InvokeKind::PropertyGet).i); }
void CDravlink::SetCurWnd(short value) { Invoke(disp::CurWnd, InvokeKind::PropertyPut, {Value::Short(value)}); }
void CDravlink::SetSelColor(long value) {
    // Values carry 32-bit integers. The cast loses nothing where long has 32 bits, as on Windows;
    // with a 64-bit long the upper half would be cut. The same holds for every long argument
    // below.
    Invoke(disp::SelColor, InvokeKind::PropertyPut, {Value::Long(static_cast<std::int32_t>(value))});
}
void CDravlink::SetOfflineFlag(short value) {
    Invoke(disp::OfflineFlag, InvokeKind::PropertyPut, {Value::Short(value)});
}

BOOL CDravlink::LoginServer(const std::wstring& server, long port, const std::wstring& user, const std::wstring& password) {
    // Arguments are matched by position, and the port goes between the server and the user. The
    // control's integer is returned unchanged as BOOL, so callers should test for nonzero rather
    // than compare with TRUE.
    return Method(disp::LoginServer, {Value::Text(server), Value::Long(static_cast<std::int32_t>(port)), Value::Text(user), Value::Text(password)}).i;
}

void CDravlink::LogoutServer() {
    Method(disp::LogoutServer);
}

std::wstring CDravlink::GetNextDeviceInfo() {
    // No position is kept in this class, here or in the other GetNext methods; whatever decides
    // which entry comes next lies behind the call.
    return Method(disp::GetNextDeviceInfo).s;
}

long CDravlink::OpenVideo(const std::wstring& device, short channel) {
    // Has no pane argument, unlike OpenVideoInWnd, which passes the pane as a second Short after
    // the channel.
    return Method(disp::OpenVideo, {Value::Text(device), Value::Short(channel)}).i;
}

void CDravlink::CloseVideo() {
    Method(disp::CloseVideo);
}

void CDravlink::StopRecord() {
    Method(disp::StopRecord);
}

long CDravlink::StartRecord(const std::wstring& path) {
    return Method(disp::StartRecord, {Value::Text(path)}).i;
}

long CDravlink::OpenSound() {
    return Method(disp::OpenSound).i;
}

void CDravlink::CloseSound() {
    Method(disp::CloseSound);
}

long CDravlink::StartTalk(const std::wstring& device) {
    return Method(disp::StartTalk, {Value::Text(device)}).i;
}

void CDravlink::SetPlaybackMute(short mute) {
    Method(disp::SetPlaybackMute, {Value::Short(mute)});
}

void CDravlink::StopTalk(const std::wstring& device) {
    Method(disp::StopTalk, {Value::Text(device)});
}

long CDravlink::Snapshot(const std::wstring& path) {
    return Method(disp::Snapshot, {Value::Text(path)}).i;
}

long CDravlink::SearchRecordFiles(const std::wstring& device, long channel, long fileType, long start, long end) {
    // Four Longs follow each other here, so exchanging two of them would still compile and only
    // change the search. The channel is a Long in this call, while OpenVideo and PlayRemoteFile
    // pass it as a Short.
    return Method(disp::SearchRecordFiles, {Value::Text(device), Value::Long(static_cast<std::int32_t>(channel)), Value::Long(static_cast<std::int32_t>(fileType)), Value::Long(static_cast<std::int32_t>(start)), Value::Long(static_cast<std::int32_t>(end))}).i;
}

std::wstring CDravlink::GetNextRecordFile(const std::wstring& device) {
    return Method(disp::GetNextRecordFile, {Value::Text(device)}).s;
}

long CDravlink::DownloadPicture(const std::wstring& device, const std::wstring& remoteName, long offset, long size, const std::wstring& localPath) {
    // Offset and size go between the remote name and the local path; the two texts have the same
    // type, so only their position tells source from destination.
    return Method(disp::DownloadPicture, {Value::Text(device), Value::Text(remoteName), Value::Long(static_cast<std::int32_t>(offset)), Value::Long(static_cast<std::int32_t>(size)), Value::Text(localPath)}).i;
}

void CDravlink::EndFileSession(const std::wstring& device) {
    Method(disp::EndFileSession, {Value::Text(device)});
}

long CDravlink::RebootDevice(const std::wstring& device) {
    return Method(disp::RebootDevice, {Value::Text(device)}).i;
}

void CDravlink::EnableOption26(short value) {
    // The number is passed on as given and not reduced to 0 or 1, as in the other EnableOption
    // methods.
    Method(disp::EnableOption26, {Value::Short(value)});
}

void CDravlink::EnableOption27(short value) {
    Method(disp::EnableOption27, {Value::Short(value)});
}

void CDravlink::EnableOption28(short value) {
    Method(disp::EnableOption28, {Value::Short(value)});
}

void CDravlink::EnableOption29(short value) {
    Method(disp::EnableOption29, {Value::Short(value)});
}

long CDravlink::PlayLocalFile(const std::wstring& path) {
    return Method(disp::PlayLocalFile, {Value::Text(path)}).i;
}

void CDravlink::StopLocalPlay() {
    Method(disp::StopLocalPlay);
}

void CDravlink::PauseLocalPlay(short pause) {
    Method(disp::PauseLocalPlay, {Value::Short(pause)});
}

void CDravlink::LocalPlayFaster() {
    Method(disp::LocalPlayFaster);
}

void CDravlink::LocalPlaySlower() {
    Method(disp::LocalPlaySlower);
}

void CDravlink::LocalPlayNormal() {
    Method(disp::LocalPlayNormal);
}

float CDravlink::GetLocalPlayPos() {
    // Takes the float member of the answer; the other two members would not hold the position.
    return Method(disp::GetLocalPlayPos).f;
}

void CDravlink::SetLocalPlayPos(float pos) {
    // The position is neither checked nor clamped here, so keeping it within the range the control
    // expects is up to the caller.
    Method(disp::SetLocalPlayPos, {Value::Float(pos)});
}

void CDravlink::SetUIText(short index, const std::wstring& text) {
    Method(disp::SetUIText, {Value::Short(index), Value::Text(text)});
}

long CDravlink::PlayRemoteFile(const std::wstring& device, short channel, long recordType, long start, long end) {
    // The channel is a Short and the three numbers after it are Longs. The factory chosen for each
    // Value fixes the type the control receives, so it must change together with the control's
    // declaration.
    return Method(disp::PlayRemoteFile, {Value::Text(device), Value::Short(channel), Value::Long(static_cast<std::int32_t>(recordType)), Value::Long(static_cast<std::int32_t>(start)), Value::Long(static_cast<std::int32_t>(end))}).i;
}

void CDravlink::StopRemotePlay() {
    Method(disp::StopRemotePlay);
}

long CDravlink::PauseRemotePlay(short pause) {
    // Returns the control's result, which PauseLocalPlay discards; a caller can notice a failed
    // pause only for remote playback.
    return Method(disp::PauseRemotePlay, {Value::Short(pause)}).i;
}

float CDravlink::GetRemotePlayPos() {
    return Method(disp::GetRemotePlayPos).f;
}

long CDravlink::SetRemotePlayPos(float pos) {
    return Method(disp::SetRemotePlayPos, {Value::Float(pos)}).i;
}

long CDravlink::SetDeviceParam(const std::wstring& device, const std::wstring& key, const std::wstring& text) {
    return Method(disp::SetDeviceParam, {Value::Text(device), Value::Text(key), Value::Text(text)}).i;
}

std::wstring CDravlink::GetDeviceParam(const std::wstring& device, const std::wstring& query) {
    return Method(disp::GetDeviceParam, {Value::Text(device), Value::Text(query)}).s;
}

std::wstring CDravlink::GetNextGroupInfo() {
    return Method(disp::GetNextGroupInfo).s;
}

void CDravlink::EnableOption69(short value) {
    Method(disp::EnableOption69, {Value::Short(value)});
}

void CDravlink::EnableOption71(short value) {
    Method(disp::EnableOption71, {Value::Short(value)});
}

long CDravlink::SearchDeviceLog(const std::wstring& device, long zero, long kind, long start, long end) {
    // The argument called zero is forwarded like the rest and not forced to 0, so the caller
    // decides its value. SearchDeviceLog2 takes neither this argument nor the kind.
    return Method(disp::SearchDeviceLog, {Value::Text(device), Value::Long(static_cast<std::int32_t>(zero)), Value::Long(static_cast<std::int32_t>(kind)), Value::Long(static_cast<std::int32_t>(start)), Value::Long(static_cast<std::int32_t>(end))}).i;
}

std::wstring CDravlink::GetNextDeviceLog(const std::wstring& device) {
    return Method(disp::GetNextDeviceLog, {Value::Text(device)}).s;
}

BOOL CDravlink::FormatDisk(const std::wstring& device, short disk) {
    return Method(disp::FormatDisk, {Value::Text(device), Value::Short(disk)}).i;
}

std::wstring CDravlink::GetLocalFileInfo(const std::wstring& path, long reserved) {
    return Method(disp::GetLocalFileInfo, {Value::Text(path), Value::Long(static_cast<std::int32_t>(reserved))}).s;
}

std::wstring CDravlink::GetWndInfo(long pane) {
    return Method(disp::GetWndInfo, {Value::Long(static_cast<std::int32_t>(pane))}).s;
}

long CDravlink::GetUserGroup() {
    return Method(disp::GetUserGroup).i;
}

long CDravlink::CaptureToFolder(const std::wstring& device, const std::wstring& folder, short channelMask) {
    // The mask is 16 bits wide, which leaves room for bits 0 to 15; setting bit 15 makes the value
    // negative as a short.
    return Method(disp::CaptureToFolder, {Value::Text(device), Value::Text(folder), Value::Short(channelMask)}).i;
}

long CDravlink::RestoreFactory(const std::wstring& device) {
    return Method(disp::RestoreFactory, {Value::Text(device)}).i;
}

long CDravlink::GSensorCalibrate(const std::wstring& device) {
    return Method(disp::GSensorCalibrate, {Value::Text(device)}).i;
}

void CDravlink::CloseWnd(short pane) {
    Method(disp::CloseWnd, {Value::Short(pane)});
}

long CDravlink::StartAlarmRecord(const std::wstring& device, short channel, const std::wstring& path) {
    return Method(disp::StartAlarmRecord, {Value::Text(device), Value::Short(channel), Value::Text(path)}).i;
}

void CDravlink::StopAlarmRecord(const std::wstring& path) {
    // The path is the only thing that names the recording here, so a caller has to keep the one it
    // gave to StartAlarmRecord.
    Method(disp::StopAlarmRecord, {Value::Text(path)});
}

long CDravlink::SearchEvents(const std::wstring& device, short type, long start, long end) {
    return Method(disp::SearchEvents, {Value::Text(device), Value::Short(type), Value::Long(static_cast<std::int32_t>(start)), Value::Long(static_cast<std::int32_t>(end))}).i;
}

std::wstring CDravlink::GetNextEvent(const std::wstring& device) {
    return Method(disp::GetNextEvent, {Value::Text(device)}).s;
}

long CDravlink::StartUpgrade(const std::wstring& path, short type) {
    return Method(disp::StartUpgrade, {Value::Text(path), Value::Short(type)}).i;
}

long CDravlink::SetUpdateTask(short operation, const std::wstring& task, short count, const std::wstring& devices) {
    // The count travels separately from the device list and is not compared with it, so the caller
    // has to keep the two in step.
    return Method(disp::SetUpdateTask, {Value::Short(operation), Value::Text(task), Value::Short(count), Value::Text(devices)}).i;
}

std::wstring CDravlink::GetWebServiceAddr() {
    return Method(disp::GetWebServiceAddr).s;
}

long CDravlink::RemoteUpdateDevice(const std::wstring& device, const std::wstring& path, short type) {
    return Method(disp::RemoteUpdateDevice, {Value::Text(device), Value::Text(path), Value::Short(type)}).i;
}

long CDravlink::DownloadEventFile(const std::wstring& device, short channel, long start, long end,   const std::wstring& localPath) {
    // The start and end go before the local path; the channel is a Short, the times are Longs.
    return Method(disp::DownloadEventFile, {Value::Text(device), Value::Short(channel), Value::Long(static_cast<std::int32_t>(start)), Value::Long(static_cast<std::int32_t>(end)), Value::Text(localPath)}).i;
}

long CDravlink::EndEventSession(const std::wstring& device) {
    return Method(disp::EndEventSession, {Value::Text(device)}).i;
}

long CDravlink::SearchDeviceLog2(const std::wstring& device, long start, long end) {
    return Method(disp::SearchDeviceLog2, {Value::Text(device), Value::Long(static_cast<std::int32_t>(start)), Value::Long(static_cast<std::int32_t>(end))}).i;
}

std::wstring CDravlink::GetNextDeviceLog2(const std::wstring& device) {
    return Method(disp::GetNextDeviceLog2, {Value::Text(device)}).s;
}

long CDravlink::OpenVideoInWnd(const std::wstring& device, short channel, short pane) {
    return Method(disp::OpenVideoInWnd, {Value::Text(device), Value::Short(channel), Value::Short(pane)}).i;
}

std::wstring CDravlink::GetIOWarningConfig(const std::wstring& device, long* length) {
    // The length is received in a local 32-bit integer because LongPtr is given an int32 address,
    // a type distinct from the caller's long. Starting at 0, it reports no length if the call
    // leaves it unwritten.
    std::int32_t n = 0;
    std::wstring doc = Method(disp::GetIOWarningConfig, {Value::Text(device), Value::LongPtr(&n)}).s;
    // Copied only after the call has filled n; callers that do not need the length may pass null.
    if (length) *length = n;
    return doc;
}

long CDravlink::SetIOWarningConfig(const std::wstring& device, const std::wstring& text) {
    return Method(disp::SetIOWarningConfig, {Value::Text(device), Value::Text(text)}).i;
}

long CDravlink::DownloadRecordFile(const std::wstring& device, const std::wstring& remoteName, long fileOffset,
                                     long startOffset, long endOffset, long resumeOffset, const std::wstring& localPath) {
    // Four offsets in a row are told apart by position only: file, start, end, resume. As 32-bit
    // signed values they reach at most 2147483647, so an offset of 2 GiB or more cannot be
    // expressed.
    return Method(disp::DownloadRecordFile, {Value::Text(device), Value::Text(remoteName), Value::Long(static_cast<std::int32_t>(fileOffset)), Value::Long(static_cast<std::int32_t>(startOffset)), Value::Long(static_cast<std::int32_t>(endOffset)), Value::Long(static_cast<std::int32_t>(resumeOffset)), Value::Text(localPath)}).i;
}

long CDravlink::SetOpenOption(short option) {
    return Method(disp::SetOpenOption, {Value::Short(option)}).i;
}

long CDravlink::GetGroupCount() {
    return Method(disp::GetGroupCount).i;
}

long CDravlink::GetDeviceCount() {
    return Method(disp::GetDeviceCount).i;
}

// May return null, which is the initial value, so callers check the result before using it.
CDravlink* GetCurrentControl() { return g_currentControl.load(); }
// Replaces the pointer without destroying the previous control, whose owner remains responsible
// for it.
void SetCurrentControl(CDravlink* control) { g_currentControl.store(control); }
