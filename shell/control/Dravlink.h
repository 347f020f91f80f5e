// CDravlink: the program's wrapper of the device control. Each operation calls
// one dispatch id of the control with fixed argument types; the wrapper keeps
// no data of its own beyond the control it hosts and that control's window.
//
// Threads: created on the UI thread; its calls may be made from workers too
// (the control serialises what must be).
#pragma once

#include <memory>
#include <string>

#include "dravlink/Control.h"
#include "dravlink/PaneWindow.h"
#include "win/WinMessages.h"

class CDravlink {
public:
    CDravlink();
    ~CDravlink();
    CDravlink(const CDravlink&) = delete;
    CDravlink& operator=(const CDravlink&) = delete;

    // Creates the control's window as a child of `parent` with control id `id`.
    BOOL Create(HWND parent, const RECT& rect, UINT id);
    void DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The hosted control; its host sets the event sink and executor here.
    dravlink::Control& GetControl() { return *m_control; }

    // Properties.
    short GetWndNum();
    void SetWndNum(short value);
    short GetFullScreenFlag();
    void SetFullScreenFlag(short value);
    short GetCurWnd();
    void SetCurWnd(short value);
    void SetSelColor(long value);
    void SetOfflineFlag(short value);

    // Methods, by dispatch id.
    BOOL LoginServer(const std::wstring& server, long port, const std::wstring& user, const std::wstring& password);
    void LogoutServer();
    std::wstring GetNextDeviceInfo();
    long OpenVideo(const std::wstring& device, short channel);
    void CloseVideo();
    void StopRecord();
    long StartRecord(const std::wstring& path);
    long OpenSound();
    void CloseSound();
    long StartTalk(const std::wstring& device);
    void SetPlaybackMute(short mute);
    void StopTalk(const std::wstring& device);
    long Snapshot(const std::wstring& path);
    long SearchRecordFiles(const std::wstring& device, long channel, long fileType, long start, long end);
    std::wstring GetNextRecordFile(const std::wstring& device);
    long DownloadPicture(const std::wstring& device, const std::wstring& remoteName, long offset, long size,
                         const std::wstring& localPath);
    void EndFileSession(const std::wstring& device);
    long RebootDevice(const std::wstring& device);
    void EnableOption26(short value);
    void EnableOption27(short value);
    void EnableOption28(short value);
    void EnableOption29(short value);
    long PlayLocalFile(const std::wstring& path);
    void StopLocalPlay();
    void PauseLocalPlay(short pause);
    void LocalPlayFaster();
    void LocalPlaySlower();
    void LocalPlayNormal();
    float GetLocalPlayPos();
    void SetLocalPlayPos(float pos);
    void SetUIText(short index, const std::wstring& text);
    long PlayRemoteFile(const std::wstring& device, short channel, long recordType, long start, long end);
    void StopRemotePlay();
    long PauseRemotePlay(short pause);
    float GetRemotePlayPos();
    long SetRemotePlayPos(float pos);
    long SetDeviceParam(const std::wstring& device, const std::wstring& key, const std::wstring& text);
    std::wstring GetDeviceParam(const std::wstring& device, const std::wstring& query);
    std::wstring GetNextGroupInfo();
    void EnableOption69(short value);
    void EnableOption71(short value);
    long SearchDeviceLog(const std::wstring& device, long zero, long kind, long start, long end);
    std::wstring GetNextDeviceLog(const std::wstring& device);
    BOOL FormatDisk(const std::wstring& device, short disk);
    std::wstring GetLocalFileInfo(const std::wstring& path, long reserved);
    std::wstring GetWndInfo(long pane);
    long GetUserGroup();
    long CaptureToFolder(const std::wstring& device, const std::wstring& folder, short channelMask);
    long RestoreFactory(const std::wstring& device);
    long GSensorCalibrate(const std::wstring& device);
    void CloseWnd(short pane);
    long StartAlarmRecord(const std::wstring& device, short channel, const std::wstring& path);
    void StopAlarmRecord(const std::wstring& path);
    long SearchEvents(const std::wstring& device, short type, long start, long end);
    std::wstring GetNextEvent(const std::wstring& device);
    long StartUpgrade(const std::wstring& path, short type);
    long SetUpdateTask(short operation, const std::wstring& task, short count, const std::wstring& devices);
    std::wstring GetWebServiceAddr();
    long RemoteUpdateDevice(const std::wstring& device, const std::wstring& path, short type);
    long DownloadEventFile(const std::wstring& device, short channel, long start, long end,
                           const std::wstring& localPath);
    long EndEventSession(const std::wstring& device);
    long SearchDeviceLog2(const std::wstring& device, long start, long end);
    std::wstring GetNextDeviceLog2(const std::wstring& device);
    long OpenVideoInWnd(const std::wstring& device, short channel, short pane);
    std::wstring GetIOWarningConfig(const std::wstring& device, long* length);
    long SetIOWarningConfig(const std::wstring& device, const std::wstring& text);
    long DownloadRecordFile(const std::wstring& device, const std::wstring& remoteName, long fileOffset,
                            long startOffset, long endOffset, long resumeOffset, const std::wstring& localPath);
    long SetOpenOption(short option);
    long GetGroupCount();
    long GetDeviceCount();

private:
    dravlink::Value Invoke(int dispid, dravlink::InvokeKind kind, dravlink::Args args = {});
    dravlink::Value Method(int dispid, dravlink::Args args = {}) {
        return Invoke(dispid, dravlink::InvokeKind::Method, std::move(args));
    }

    std::unique_ptr<dravlink::Control> m_control;
    std::unique_ptr<dravlink::PaneWindow> m_window;  // the control's panes
    HWND m_hWnd = nullptr;
};

// The program-wide current control: the preview instance, which the search,
// statistics and configuration pages use for their device calls. Null until
// the preview page builds its control host. Workers read it too.
CDravlink* GetCurrentControl();
void SetCurrentControl(CDravlink* control);

// An event argument as the control declared it, for every host of the
// control: a short or long value (0 when missing), or a text (empty when
// missing).
long EventNum(const dravlink::Args& a, std::size_t i);
const std::wstring& EventText(const dravlink::Args& a, std::size_t i);
