// CKvPreview: the live-preview page. It builds the host of the device
// control's preview instance (the video panes), the live map and the tab
// layout of the eight live alarm panels, dispatches the page's notifications
// and switches its layouts (full screen, side panel, lower panel, tab headers).
// It owns the alarm worker, the alarm router and the live map with its
// geocoding view and pool.
//
// Files: KvPreview.cpp (page, layouts, rows), KvPreviewPanes.cpp (video
// panes and their actions), KvPreviewVoice.cpp (voice talk),
// KvPreviewIdle.cpp (close-video prompt), PreviewMenus.cpp (the menus),
// KvPreviewAlarms.cpp (alarm router and panels), KvPreviewMap.cpp (live map).
//
// Threads: UI thread only, except RequestGps (the GPS worker's thread),
// ToggleVoiceTalkOf and EndVoiceTalk (the voice worker) and CheckIdlePanes
// (the close-video worker). The page lock guards the idle-pane table; the
// voice lock the talk state. No lock is held while the page waits for the UI
// thread or for a control call.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "preview/CloseVideoThread.h"
#include "preview/DeviceAlarmThread.h"
#include "preview/PaneInfo.h"
#include "shell/DeviceRecords.h"
#include "shell/Locker.h"
#include "shell/ProgramState.h"

class CAxControl;
class CDravlink;
class CMainFrmDlg;
class CPreviewAlarm;
class CPreviewAlarmRows;
class CPreviewAlarmGPS;
class CPreviewAlarmTrack;
class CPreviewAlarmSet;
class CLoopViewDlg;
struct AlarmRow;
struct dashship_alarm_notice_t;
class CPreviewGeo;
class SVoipThread;
namespace kvui {
class CMessageDialog;
}
namespace kvweb {
class CPreviewMapDlg;
class CWkeWebkitUI;
}  // namespace kvweb

// The alarm head of a vehicle as the map shows it: the first five fields of
// its TreeItemData, written by the alarm router.
struct AlarmHead {
    std::int32_t headFlag = 0;  // first byte 1 while the last alarm is raised
    std::int32_t headValue = 0;
    std::wstring shortText;
    std::wstring longText;
    std::int32_t tailValue = 0;
};
AlarmHead AlarmHeadOf(const TreeItemData& data);

class CKvPreview : public dui::CContainerUI {
public:
    // Tab pages of the alarm panels, in the tab layout's order.
    enum AlarmPanel { kGps, kExigence, kTyre, kOverspeed, kTrack, kOnOffLine, kOther, kHdd, kPanelCount };

    CKvPreview(LPCTSTR skinFile, HWND owner, dui::CPaintManagerUI* pm);
    ~CKvPreview() override;
    CKvPreview(const CKvPreview&) = delete;
    CKvPreview& operator=(const CKvPreview&) = delete;

    // Builds the skin with the page's control factory and the alarm panels;
    // false when the skin cannot be built. The main window adds GetRoot()
    // to its page container, which then owns it.
    bool BuildPage();
    dui::CControlUI* GetRoot() const { return m_pRoot; }

    // From the main window's initialisation, after the login.
    void Init(CMainFrmDlg* pMainFrm);
    void AttachMainWindow(CMainFrmDlg* pMainFrm);
    CMainFrmDlg* GetMainWindow() const { return m_pMainFrm; }

    // The control's texts and options after the first successful login,
    // then the group and device lists.
    void PrepareControlAfterLogin();
    // Appends every group of the control to GroupList.
    void GetGroupInfo();
    // Appends every device of the control to DeviceList, DeviceMap and DeviceNameMap.
    void GetDeviceInfo();

    // Stops and joins the page's workers (close-video, voice, alarm, map feed).
    void StopWorkers();

    // Copies the main window's local settings.
    void ApplyNativeConfig();
    const LocalSettingsRecord& GetLocalSettings() const { return m_settings; }

    // The page's share of the main window's notifications.
    void Notify(dui::TNotifyUI& msg);

    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_bFullScreen; }
    void OnBtLeft();
    void OnBtRight();
    void RestoreLayout();
    void HideLowerPanel(bool hide);
    // Header i (0..7) shown as selected; other indexes change nothing.
    void SelectTabHeader(int index);
    void SetControlVisible(bool visible, LPCTSTR name);

    // The "LASTGPS" text of a device; any thread.
    std::wstring RequestGps(const std::wstring& deviceId);
    // Queues a script on the live map when it exists.
    void RunMapScript(const std::wstring& script);
    // WM_CREATE_GEO_VIEW: the geocoding views, once.
    void CreateGetGEOWebView();
    CPreviewGeo* GetGeo() const { return m_pGeo; }

    // Posted row of the GPS panel; the panel's list owns it.
    void InsertGpsAlarmElement(dui::CControlUI* element);
    // A posted row of the panel that `message` names (the panels' add-row
    // messages) goes to that panel, which takes it; false for other messages.
    bool InsertPostedElement(UINT message, dui::CControlUI* element);

    // ---- alarms (KvPreviewAlarms.cpp) ----
    // The alarm router: text, vehicle store, linkage, panel and tab colour.
    void OnDeviceAlarmText(ParsedAlarm alarm);
    // A zone alarm of a boat as a row of the Other panel.
    void ShowZoneAlarmNotice(const dashship_alarm_notice_t& notice);
    CDeviceAlarmThread& GetAlarmThread() { return m_alarmThread; }
    CPreviewAlarmSet* GetAlarmSet() const { return m_pAlarmSet; }
    // Whether a tab button is shown in the page's tab row (whichever page
    // the main window shows).
    bool IsTabShown(LPCTSTR button) const;

    // ---- live map (KvPreviewMap.cpp) ----
    void LoadMapPage();
    bool IsMapLoaded() const { return m_bMapLoaded; }
    void ClearMapLoaded() { m_bMapLoaded = false; }
    // Queues the marker move (and the information bubble with showInfo);
    // true when the fix had a map longitude.
    bool MoveCarOnMap(const std::wstring& name, const std::wstring& second, const GpsDisplayInfo& point,
                      const GpsStatusRecord& fix, const AlarmHead& head, bool showInfo);
    bool MoveFollowedCar(const std::wstring& name, const std::wstring& second, const GpsDisplayInfo& point,
                         const GpsStatusRecord& fix, const AlarmHead& head);
    // A valid fix of a vehicle for the GPS panel and, while shown, the track panel.
    void OnGpsRow(const std::wstring& name, const std::wstring& position, const GpsStatusRecord& fix,
                  GpsDisplayInfo point);
    const std::wstring& GetInfoVehicle() const { return m_infoVehicle; }
    // Address requests: on the geocoder's point view, or through its pool.
    void SetDeviceInfoToJS(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int row,
                           std::uint64_t request);
    void SetDeviceInfoToJS1(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int row);
    void SetDeviceInfoToJS1ByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                                  int row);
    // The preview map dialog's answer: a vehicle's position text (code page 936).
    void GeocodeByLine(const char* vehicleName, const char* position);
    // The page's native function "clickCar" ("getgeo" is the geocoder's).
    static void js_clickCar(const std::vector<std::wstring>& args);
    std::uint64_t RequesterId() const { return m_requesterId; }
    // An online/offline row: to the OnOffLine panel while its tab is shown,
    // else to the Other panel; the tab turns red unless selected.
    void AddOnOffLineRow(const std::wstring& name, const std::wstring& time, const std::wstring& state);

    // Logs in through the control: 0 without a control or for a re-login,
    // else the control's answer (TRUE when the request was accepted).
    BOOL LoginServer(const std::wstring& server, long port, const std::wstring& user,
                     const std::wstring& password, BOOL relogin);

    // ---- Video panes and their actions (run on the UI thread) ----
    // A double click on a channel: closes it when it plays, else opens it in
    // the selected pane.
    void ToggleChannelVideo(TreeListNode* node);
    // Closes the channel's pane; the caller untracks the pane itself.
    void CloseChannelVideo(TreeListNode* node);
    void ClosePreviewOfSelectedPane();
    void CloseAllPanes();
    void OpenAllVideoOfVehicle(TreeListNode* vehicle);
    void CloseAllVideoOfVehicle(TreeListNode* vehicle);
    // Starts or stops recording the selected pane: 0 done, 1 nothing done.
    int StartManualRecord();
    // The control's answer (0 success), or 1 when nothing was done.
    long Snapshot();
    void SnapshotWithMessage();
    void ToggleSound();
    void GetSelectedPaneState(PaneState& out);
    // The control's selected pane, or -1 without a control.
    int SelectedPane();
    // The pane menu at a screen point.
    void ShowPaneMenu(int x, int y);

    // ---- Voice talk (KvPreviewVoice.cpp) ----
    // Talk with the tree's selected vehicle: starts, switches or ends it on
    // the voice worker (the button and the tree menu).
    void ToggleVoiceTalk(dui::CTreeListUI* tree);
    // What a toggle acts on, read from the tree on the UI thread.
    struct VoiceTalkTarget {
        TreeListNode* node = nullptr;
        std::wstring deviceId;
        int state = 0;
    };
    // A request to the voice worker: a toggle, or the end of the talk that runs.
    struct VoiceRequest {
        bool toggle = true;
        VoiceTalkTarget target;
    };
    // Ends the talk that runs once the requests before have run (the main
    // window's StopVoiceTalk, before a pane's or the playback page's sound).
    void StopVoiceTalk();
    // Requests queued or running on the voice worker.
    size_t PendingVoiceRequests();
    // The worker's side: the control calls and the talk state of a request.
    void ToggleVoiceTalkOf(const VoiceTalkTarget& target);
    void EndVoiceTalk();
    // Shows the talk state on the tree and the voice button.
    void ShowVoiceTalk();
    // The talking vehicle node, or null; any thread.
    TreeListNode* GetTalkingNode();

    // ---- Close-video prompt ----
    void TrackOpenedPane(TreeListNode* node);
    void UntrackPane(int pane);
    // The close-video worker's check; asks and closes through the main window.
    void CheckIdlePanes(DWORD limitMs);
    void OnCloseVideoAsk(kvui::CMessageDialog* prompt, int pane);
    void OnCloseVideoKeep(int pane);
    // The prompt's Cancel or close box (`expected` null), or the worker's
    // request to close an unanswered prompt's pane (`expected` that prompt).
    void OnCloseVideoClose(int pane, kvui::CMessageDialog* expected = nullptr);
    // Watched panes: pane -> open tick and whether a prompt is out (tests).
    std::map<int, std::pair<DWORD, bool>> IdlePanes();

    CDravlink* GetControl() const { return m_pControl; }
    // The loop-view window, once the operator has opened it.
    CLoopViewDlg* GetLoopViewDlg() const { return m_pLoopView; }
    void ShowLoopView();
    CAxControl* GetControlHost() const { return m_pAxControl; }
    kvweb::CPreviewMapDlg* GetMapDlg() const { return m_pMapDlg; }
    kvweb::CWkeWebkitUI* GetMapView() const { return m_pMapView; }
    CPreviewAlarm* GetPanel(int panel) const { return m_panels[panel]; }
    // A panel of three texts (Exigence, Tyre, Overspeed, OnOffLine, Other, Hdd), else null.
    CPreviewAlarmRows* GetRowsPanel(int panel) const;
    CPreviewAlarmGPS* GetGpsPanel() const;
    CPreviewAlarmTrack* GetTrackPanel() const;
    dui::CTabLayoutUI* GetTabLayout() const { return m_pTabLayout; }
    HWND GetOwnerWindow() const { return m_hOwner; }
    dui::CPaintManagerUI* GetPaintManager() const { return m_pPM; }

private:
    friend class CKvPreviewDialogBuilderCallbackEx;

    dui::CControlUI* FindInWindow(LPCTSTR name) const;
    // The main window the map's native functions reach (null: none).
    static void SetMapMainWindow(CMainFrmDlg* pMainFrm);
    static CMainFrmDlg* MapMainWindow();
    // The alarm and map share of the notifications; true when handled.
    bool NotifyAlarmsAndMap(dui::TNotifyUI& msg);
    void ShowAlarmSet();
    // Colours a tab button red unless it is the selected tab.
    void MarkTabUnseen(dui::CControlUI* tab);
    void OnSelectTab(dui::CControlUI* sender);
    void OnClick(dui::TNotifyUI& msg);
    void SetWndNum(short count);

    // The live-video share of Notify: the tree's double click and menu, the
    // pane menu and the pane buttons; true when handled.
    bool NotifyLiveVideo(dui::TNotifyUI& msg);
    dui::CTreeListUI* DeviceTree() const;
    // The selected pane's state text, or empty without a control.
    std::wstring SelectedPaneText(short* pane = nullptr);
    void MarkChannelClosed(TreeListNode* node);
    bool RefuseDuringLoopView();
    void QueueVoiceRequest(const VoiceRequest& request);
    void SetTalking(TreeListNode* node, const std::wstring& deviceId);
    void SetVoiceButton(bool talking);
    // Closes a prompt on the UI thread: its window, or the object when it has none.
    static void ClosePrompt(kvui::CMessageDialog* prompt);

    std::wstring m_skinFile;
    HWND m_hOwner;
    dui::CPaintManagerUI* m_pPM;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CTabLayoutUI* m_pTabLayout = nullptr;
    CAxControl* m_pAxControl = nullptr;
    CDravlink* m_pControl = nullptr;
    kvweb::CPreviewMapDlg* m_pMapDlg = nullptr;
    kvweb::CWkeWebkitUI* m_pMapView = nullptr;
    std::array<CPreviewAlarm*, kPanelCount> m_panels{};
    dui::CControlUI* m_pBtRecord = nullptr;
    dui::CControlUI* m_pBtVoip = nullptr;
    // The six coloured tab buttons and the text colours the skin gave them.
    std::array<dui::CControlUI*, 6> m_tabButtons{};
    std::array<DWORD, 6> m_tabColors{};
    bool m_bFullScreen = false;
    LocalSettingsRecord m_settings;
    CMainFrmDlg* m_pMainFrm = nullptr;
    bool m_bComInitialised = false;

    CDeviceAlarmThread m_alarmThread;
    CPreviewAlarmSet* m_pAlarmSet = nullptr;
    CLoopViewDlg* m_pLoopView = nullptr;
    // Live map: loaded flag and the vehicle whose bubble shows while no
    // tree row is selected.
    bool m_bMapLoaded = false;
    std::wstring m_infoVehicle;
    std::uint64_t m_requesterId = 0;
    CPreviewGeo* m_pGeo = nullptr;  // the program's geocoder, from Init on

    // Watched panes of the close-video prompt, under the page lock.
    struct IdlePaneEntry {
        kvui::CMessageDialog* prompt = nullptr;
        DWORD openTick = 0;
        TreeListNode* node = nullptr;
    };
    Locker m_pageLock;
    std::map<int, IdlePaneEntry> m_idlePanes;
    CCloseVideoThread m_closeVideoThread;

    // Voice talk: the talking vehicle and its device, written by the voice
    // worker under the voice lock, which is held only to read or write them.
    std::mutex m_voiceLock;
    TreeListNode* m_talkingNode = nullptr;
    std::wstring m_talkingDevice;
    std::unique_ptr<SVoipThread> m_voipThread;
};

// The page's control factory: the control host, the map dialog and the web view.
class CKvPreviewDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    CKvPreviewDialogBuilderCallbackEx(CKvPreview* page, HWND owner) : m_pPage(page), m_hOwner(owner) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CKvPreview* m_pPage;
    HWND m_hOwner;
};
