// CKvPlayBack: the main window's "Playback" page. It builds "PlayBackFrm.xml"
// with three tabs (the control bar with the video window, the recording
// download list, the picture page), the side panel (playback type, file type,
// begin and end pickers) and the per-channel timeline; keeps the playback
// settings file; owns the page's three workers (record search, download,
// download progress) and its shared collections; and dispatches every
// notification of its controls.
//
// Threads: the UI thread calls everything but the workers' bodies (search,
// DownFile, SetDownPos). Locks, each guarding its collection: m_foundLock the
// found and local recordings, m_taskLock the download tasks, m_failedLock the
// failed downloads, m_finishedLock the finished ones, m_deviceListLock the
// downloading devices. Lock order: found before task; task before failed,
// finished or device list. Workers hand every window change to the UI thread
// through the video window (MyPlayerWnd::PostToUi) and never hold a lock
// while they do.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "playback/RecordFileInfo.h"
#include "shell/Locker.h"
#include "shell/SThread.h"

class IPageHost;
class IVoiceTalkHost;
class CDravlink;
class CMyTimelineWnd;
class CPlayBackWnd;
class CPlayBackLoadFile;
class CPlayBackLoadPic;
class MyPlayerWnd;
class CKvPlayBack;

// One queued recording download.
struct DownloadFileTask {
    RecordFileInfo record;
    std::wstring localPath;
    dui::CControlUI* row = nullptr;  // the key of the task in every map
    int progress = 0;
    bool running = false;  // the vehicle's transfer was started for it
    bool noted = false;    // a resume note lies beside its local file
    std::int64_t announcedTotal = -1;  // the transfer's bytes as first announced; -1 not yet
};

// One download-progress event, queued for the progress worker.
struct DownloadProgressRecord {
    std::wstring deviceId;  // at most 63 characters
    std::wstring fileName;  // at most 1023 characters
    std::int32_t error = 0;
    std::int32_t done = 0;
    std::int32_t total = 0;
};

class SThreadSearchRecord : public SThread {
public:
    SThreadSearchRecord(CKvPlayBack* owner, int kind) : m_owner(owner), m_kind(kind) {}
    // Joined: a search inside a control call comes back when the call times
    // out, and must not outlive the object it runs on.
    ~SThreadSearchRecord() override { Stop(INFINITE); }

protected:
    void Run() override;

private:
    CKvPlayBack* m_owner;
    int m_kind;
};

class SThreadDownload : public SThread {
public:
    explicit SThreadDownload(CKvPlayBack* owner) : m_owner(owner) {}
    ~SThreadDownload() override { Stop(2000); }

protected:
    void Run() override;

private:
    CKvPlayBack* m_owner;
};

class SThreadDownload_progress : public SThread {
public:
    explicit SThreadDownload_progress(CKvPlayBack* owner) : m_owner(owner) {}
    ~SThreadDownload_progress() override { Stop(2000); }
    void Append(DownloadProgressRecord record);

protected:
    void Run() override;

private:
    CKvPlayBack* m_owner;
    std::deque<DownloadProgressRecord> m_queue;  // under Lock()
};

class CKvPlayBack : public dui::INotifyUI {
public:
    CKvPlayBack(LPCTSTR skinFile, dui::CPaintManagerUI* pm, HWND parent);
    ~CKvPlayBack() override;
    CKvPlayBack(const CKvPlayBack&) = delete;
    CKvPlayBack& operator=(const CKvPlayBack&) = delete;

    dui::CControlUI* GetRoot() const { return m_pRoot; }
    void InitWindow();
    // The main window as the page's message owner and the keeper of the local settings.
    void SetMainWindow(IPageHost* pMainFrm) { m_pMainFrm = pMainFrm; }
    // Ends voice talk before the page's sound starts.
    void SetVoiceTalkHost(IVoiceTalkHost* host) { m_pVoiceTalk = host; }
    void Notify(dui::TNotifyUI& msg) override;
    bool IsSidePanelVisible() const;
    void ToggleSidePanel();

    // Parts the page owns.
    CPlayBackWnd* GetControlBar() const { return m_pControlBar.get(); }
    CPlayBackLoadFile* GetLoadFilePage() const { return m_pLoadFile.get(); }
    CPlayBackLoadPic* GetPicturePage() const { return m_pLoadPic.get(); }
    CMyTimelineWnd* GetTimeline() const { return m_pTimeline; }
    MyPlayerWnd* GetPlayerWnd() const;
    // The playback window's control instance; null before the bar exists.
    CDravlink* Control() const;
    int GetPlaybackMode() const { return m_playbackMode; }
    const std::wstring& GetDeviceId() const { return m_deviceId; }
    const std::wstring& GetDeviceName() const { return m_deviceName; }
    dui::CListUI* GetDownloadList() const { return m_pDownloadList; }

    // Folders (5.101).
    void ChooseSaveFolder(int kind);
    void OpenDownloadFolder();

    // Search (5.102).
    void FillFileTypeCombo();
    std::int32_t SelectedRecordType() const;
    void OnSearchClick();
    void search(int kind);
    void SearchLocalFiles();
    int DownWithLastConnectData(const std::wstring& deviceId);
    void EraseFoundFiles(const std::wstring& deviceId);
    void ClearFoundFiles();
    bool GetLocalFileInfo(LocalFileEntry& entry);
    std::vector<RecordFileInfo> FoundFiles(const std::wstring& deviceId);
    bool IsSearching() const { return m_stopSearch.load() || (m_pSearchThread && m_pSearchThread->StartedThreads() > 0 && m_searching.load()); }

    // Playback actions (5.103).
    void OpenLocalFile();
    void ToggleSound();
    void TogglePause();
    void Play();
    void Stop();
    void Slower();
    void Faster();
    void Snapshot();
    void ToggleFullScreen();
    void PlayLocalPath(const std::wstring& path);
    void PlayRowFile(const std::wstring& path);
    void PlayLocalRange();
    void PlayNextQueued();
    void SeekLocalList(int sliderValue);
    int FastStep() const { return m_fastStep; }
    int SlowStep() const { return m_slowStep; }

    // Downloads (5.104).
    void OnDownloadClick();
    bool AddDownFileToMap(const std::wstring& deviceId, const std::wstring& deviceName, const RecordFileInfo& record);
    void DownFile();
    // Has the download worker look for a task to start (any thread).
    void WakeDownloads();
    void QueueDownloadProgress(const std::wstring& device, const std::wstring& file, std::int32_t error,
                               std::int32_t done, std::int32_t total);
    void SetDownPos(std::int32_t total, const std::wstring& deviceId, const std::wstring& fileName, std::int32_t done,
                    std::int32_t error);
    // Queues a failed row again; a row still queued is left to its turn, and
    // a running one (a transfer that stalled) is ended and started again.
    void Redownload(dui::CControlUI* row);
    void DeleteCheckedDownloads();
    void DeleteSelectedDownload();
    void OnDbClickFileMsg(dui::TNotifyUI& msg);
    // "itemrclick" on a download row: its menu (CMenuWnd1) at the mouse.
    void popUpRightMenu(dui::TNotifyUI& msg);
    dui::CControlUI* GetListCurSelElementUI();
    static void SetRowState(dui::CContainerUI* operation, bool done);
    // For tests and the download list: counts of the collections.
    std::size_t QueuedTaskCount();
    std::size_t FailedCount();
    std::size_t FinishedCount();
    bool IsDeviceDownloading(const std::wstring& deviceId);

    // Export (5.105).
    void ExportFoundFiles();
    // Writes the found recordings of the page's device to `path`; false when
    // there are none or the workbook cannot be written.
    bool ExportFoundFilesTo(const std::wstring& path);

private:
    friend class CKvPlayBackDialogBuilderCallbackEx;

    void SelectTab(int tab);
    void SideControlsForTab(int tab);
    void DownloadTabSetup();
    void OnPlaybackTypeSelected();
    void OnTreeItemClick(dui::TNotifyUI& msg);
    void SetSoundImages(bool soundOn);
    void SetPauseImages(bool paused);
    void StopWhatPlays();
    // The playback sound takes the program's sound (voice talk ends first)
    // or gives it up.
    void TakeSound();
    void ReleaseSound();
    void ShowMessage(const wchar_t* textId);
    void PostToUi(std::function<void()> work);
    bool RowAlive(dui::CControlUI* row);
    // A row whose task is queued or running: a running one is ended and
    // waits for its turn again; false when the row has no such task.
    bool RestartQueuedRow(dui::CControlUI* row);
    // Removes the row with its queued, running or failed task (and, when
    // `finishedToo`, its finished entry); false when it held none.
    bool RemoveDownloadRow(dui::CControlUI* row, bool finishedToo);
    void ApplyRowProgress(dui::CControlUI* row, int percent, std::int32_t error, std::wstring text, bool finished);
    void StopWorkers();
    std::wstring SelectedTreeDeviceId();
    bool PlaybackTypeIsLocal() const;

    bool m_initialised = false;
    bool m_soundOn = true;
    Locker m_deviceListLock;
    std::list<std::wstring> m_downloadingDevices;
    dui::CControlUI* m_pScheduleLabel = nullptr;
    dui::CControlUI* m_pPicScheduleLabel = nullptr;
    int m_paused = 0;
    std::wstring m_deviceName;
    int m_channelCount = 0;
    std::atomic<bool> m_stopSearch{false};
    std::atomic<bool> m_searching{false};
    std::unique_ptr<SThreadSearchRecord> m_pSearchThread;
    std::map<std::wstring, std::vector<RecordFileInfo>> m_foundFiles;
    std::map<int, std::vector<LocalFileEntry>> m_localFiles;
    Locker m_foundLock;
    std::map<std::int32_t, LocalFileEntry> m_localPlayQueue;
    dui::CControlUI* m_pRoot = nullptr;
    bool m_rv41 = false;
    std::map<std::wstring, std::map<dui::CControlUI*, DownloadFileTask>> m_downloadTasks;
    Locker m_taskLock;
    std::map<dui::CControlUI*, DownloadFileTask> m_failedDownloads;
    Locker m_failedLock;
    std::map<dui::CControlUI*, std::wstring> m_finishedDownloads;
    Locker m_finishedLock;
    HWND m_hParent;
    dui::CPaintManagerUI* m_pPM;
    int m_fastStep = 1;
    int m_slowStep = 1;
    dui::CDateTimeUI* m_pBeginPicker = nullptr;
    dui::CDateTimeUI* m_pEndPicker = nullptr;
    std::wstring m_deviceId;
    IPageHost* m_pMainFrm = nullptr;
    IVoiceTalkHost* m_pVoiceTalk = nullptr;
    dui::CControlUI* m_pPicSearchButton = nullptr;
    dui::CControlUI* m_pPicDownloadButton = nullptr;
    dui::CTabLayoutUI* m_pTabLayout = nullptr;
    dui::COptionUI* m_pOptions[3] = {};
    dui::CControlUI* m_pPlayButton = nullptr;
    dui::CControlUI* m_pSearchButton = nullptr;
    dui::CControlUI* m_pDownloadButton = nullptr;
    dui::CControlUI* m_pExportButton = nullptr;
    dui::CComboUI* m_pFileTypeCombo = nullptr;
    dui::CComboUI* m_pPlaybackTypeCombo = nullptr;
    dui::CListUI* m_pDownloadList = nullptr;
    int m_playbackMode = 0;
    std::unique_ptr<CPlayBackWnd> m_pControlBar;
    std::unique_ptr<CPlayBackLoadFile> m_pLoadFile;
    std::unique_ptr<CPlayBackLoadPic> m_pLoadPic;
    CMyTimelineWnd* m_pTimeline = nullptr;  // owned; its host control holds only its window
    int m_shortConnection = 0;
    // Workers: progress before download, so the download worker goes first.
    std::unique_ptr<SThreadDownload_progress> m_pProgressThread;
    std::unique_ptr<SThreadDownload> m_pDownloadThread;
};

class CKvPlayBackDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    explicit CKvPlayBackDialogBuilderCallbackEx(CKvPlayBack* page) : m_pPage(page) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CKvPlayBack* m_pPage;
};

// What the timeline frame's double-click does: the page plays from the cursor.
void TimelineDoubleClick(void* page);
