// CMainFrmDlg: Norvane's one main window and the hub of the program. Its
// layout ("MainFrm.xml") creates every page and both device trees; its
// initialisation, run on the first paint after the login, wires the pages
// together. It handles the control's events (as private messages), the
// page switch buttons, the device trees and the exit.
//
// Files: MainFrmDlg.cpp (construction, layout, pages, frame, destructor),
// MainFrmMessages.cpp (message and notification tables, timers, exit),
// MainFrmLogin.cpp (login request, server state, hand-over block),
// MainFrmTrees.cpp (device lists' events, both trees, selection sync),
// MainFrmLive.cpp (GPS and alarm results, information panels, the live map's
// fixes, address requests, pane events and look-ups, tree menu, remote
// snapshots).
//
// Threads: UI thread only, except the tree lock and what it guards (the
// vehicle maps, the group counters and the online count), which workers
// take too.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devconfig/AlarmLinkageHost.h"
#include "dui/UIlib.h"
#include "dui/UITreeList.h"
#include "mainwnd/TreeIcons.h"
#include "shell/DeviceRecords.h"
#include "shell/Locker.h"
#include "shell/ProgramState.h"
#include "shell/SharedBlock.h"
#include "shell/VoiceTalkHost.h"
#include "shell/host/PageHost.h"
#include "shell/login/LoginHost.h"
#include "shell/net/FlowQueries.h"
#include "shell/settings/SettingsOwner.h"
#include "shell/ui/PopupWnd.h"

class CKvPreview;
class CKvPlayBack;
class CKvHistory;
class CSearchEvent;
class CKvSearch;
class CKvRegion;
class CKvConfig;
class CKvDvrUpdate;
class CRemoteControl;
class CMainFrmGPS;
class CMainFrmDeviceInfo;
class CMainFrmStateInfo;
class CMainFrmAlarmInfo;
class CAlarmLinkage;
class CLoopViewDlg;
class CMainFrmSearchMenu;
class CKvAccessDatabase;
class CDeviceGPSThread;
class CRemoteSnapThread;
class CDravlink;
class CMainFrmDlg;
struct GpsHandOff;
struct ParsedAlarm;

// Main-window timers.
constexpr UINT_PTR TIMER_TREE_SYNC = 1261;         // selection sync of the trees
constexpr UINT_PTR TIMER_EVENT_DOWNLOAD = 2025;    // event-file download time-out (event search)
constexpr UINT_PTR TIMER_HISTORY_MAP_INIT = 2026;  // history map page set-up


// One group of a main tree and its counters.
struct GroupNodeInfo {
    wchar_t groupName[32] = {};
    wchar_t parentGroup[32] = {};
    dui::TreeListNode* groupNode = nullptr;
    std::int32_t onlineCount = 0;
    std::vector<std::wstring> deviceNames;
    std::int32_t deviceCount = 0;
};

// Vehicle name -> its data (first entry wins); group name -> group entry.
using VehicleMap = std::map<std::wstring, TreeItemData>;
using GroupIndex = std::map<std::wstring, GroupNodeInfo>;

// The container of the pages' roots (skin control "ChildDialog").
class CChildPage : public dui::CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"ChildPageUI"; }
};

// The builder callback of "MainFrm.xml": the two trees and the page
// container with every page.
class CDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    CDialogBuilderCallbackEx(CMainFrmDlg* main, dui::CPaintManagerUI* pm) : m_pMain(main), m_pm(pm) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CMainFrmDlg* m_pMain;
    dui::CPaintManagerUI* m_pm;
};

// The selected vehicle of the program and the tree it was chosen in last.
extern std::wstring SelectedVehicleName;
extern dui::CTreeListUI* TreeSyncSource;

// Makes `name` the selected vehicle and schedules the sync (100 ms).
void SelectDeviceInTrees(const std::wstring& name, dui::CTreeListUI* source);
// Schedules the sync again for the vehicle already selected.
void RestartTreeSyncTimer(UINT delayMs);
// Selects SelectedVehicleName in every tree but the source (timer 1261).
void SyncTreeSelection();
// Selects the vehicle's row in `tree` and tells `owner` of an "itemclick"
// on it, as if the operator had clicked it, with wParam kSyncItemClick.
void SelectNodeInTree(dui::CTreeListUI* tree, dui::INotifyUI* owner);
// Marks the sync's "itemclick": it selects the row and nothing more. The
// cursor is wherever the operator left it, so it never hits an expander or
// a check box; only a real click does.
constexpr WPARAM kSyncItemClick = program::kSyncItemClick;
// Depth-first search by label; a later match replaces an earlier one.
bool FindNodeByLabel(const std::wstring& label, dui::TreeListNode* start, dui::TreeListNode*& out);

class CMainFrmDlg : public dui::WindowImplBase,
                    public dui::IListCallbackUI,
                    public ILoginHost,
                    public ISettingsOwner,
                    public IAlarmLinkageHost,
                    public IFlowQueries,
                    public IVoiceTalkHost,
                    public IPageHost {
public:
    static constexpr const wchar_t* kHandOverBlockName = L"WifiLogOnInfo";

    explicit CMainFrmDlg(HINSTANCE hInstance) : CMainFrmDlg(hInstance, kHandOverBlockName) {}
    ~CMainFrmDlg() override;

    // ---- ILoginHost ----
    int Login(const std::wstring& server, int port, const std::wstring& user, const std::wstring& password,
              int relogin) override;
    LocalSettingsRecord& NativeConfig() override { return m_nativeConfig; }
    void SetLoginDlg(CLoginDlg* dlg) override { m_pLoginDlg = dlg; }
    CLoginDlg* GetLoginDlg() const { return m_pLoginDlg; }

    // ---- ISettingsOwner: the local settings were saved ----
    void SetNativeConfig(const LocalSettingsRecord& record) override;

    // ---- IPageHost: what the pages ask of the main window ----
    HWND HostWnd() const override { return GetHWND(); }
    IFlowQueries* FlowLink() override { return this; }

    // ---- IFlowQueries: the flow statistics page's link ----
    int QueryFlowData(const std::string& deviceId, const void* body, int length) override;
    void SetFlowReplyCallback(FlowReplyCallback callback, void* context) override;

    // ---- Messages and notifications ----
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(dui::TNotifyUI& msg) override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    void InitWindow() override;

    // ---- Login ----
    void OnServerState(const wchar_t* text);
    void FillHandOverBlock(const std::wstring& server, int port, const std::wstring& user,
                           const std::wstring& password);
    // The 104-byte hand-over record of a login; false when a text does not
    // fit its 32-byte field (the record is then not written).
    static bool BuildHandOverRecord(const std::wstring& server, int port, const std::wstring& user,
                                    const std::wstring& password, int langIndex, BYTE (&record)[104]);
    SharedBlock& HandOverBlock() { return m_handOver; }
    // Wipes the hand-over record (it holds the operator's password) and lets
    // the block go; every road out of the program passes here.
    void ReleaseHandOverBlock();

    // ---- Pages ----
    void ShowPreviewPage();
    void ShowPlaybackPage();
    void ShowHistoryPage();
    void ShowRegionPage();
    void ShowSearchPage();
    void ShowStatisticsPage();
    void OpenDvrUpdate();
    void ShowFrameParts(int hide);
    void ShowDevicePanel(int hide);

    CKvPreview* GetPreview() const { return m_pPreview; }
    CKvPlayBack* GetPlayBack() const { return m_pPlayBack; }
    CKvHistory* GetHistory() const { return m_pHistory; }
    CKvSearch* GetSearch() const { return m_pSearch; }
    CKvRegion* GetRegion() const { return m_pRegion; }
    CKvConfig* GetConfig() const { return m_pConfig; }
    CKvDvrUpdate* GetDvrUpdate() const { return m_pDvrUpdate; }
    CChildPage* GetChildPage() const { return m_pChildPage; }
    CMainFrmSearchMenu* GetSearchMenu() const { return m_pSearchMenu; }
    HINSTANCE GetInstanceHandle() const { return m_hInstance; }
    // The preview page's device control, or null.
    CDravlink* GetPreviewControl() const;

    // ---- Device lists and trees ----
    void OnDeviceInfo(const wchar_t* text);
    void UpdateGroupCount(dui::TreeListNode* vehicleNode, int state, int tree);
    void RefreshOnlineCount();
    void PopulateTree();
    void PopulateMultiSelectTree();
    void RevealVehicle(const std::wstring& name);
    void SelectVehicleByName(const std::wstring& name);
    void SelectVehicleFromSearchBox();
    void SearchTree(const std::wstring& text);
    // The names the search box matches, taken from the main vehicle map once
    // its tree is filled: a search then neither walks the map nor takes the
    // tree lock.
    void PrepareSearchNames();
    std::wstring GetSelectedNodeText();
    // A vehicle's channel rows in the main tree are made when it first opens,
    // or here, before anything needs their nodes (video, recording icons).
    // UI thread.
    void EnsureChannelNodes(const std::wstring& vehicleName);

    dui::CTreeListUI* GetMainTree() const override { return m_pTree; }
    dui::CTreeListUI* GetMultiSelectTree() const { return m_pMultiTree; }
    // The tree lock guards both vehicle maps, both group indexes and the
    // online count; hold it for every read and write of them.
    Locker& TreeLock() { return m_treeLock; }
    VehicleMap& MainVehicles() { return m_mainVehicles; }
    VehicleMap& MultiVehicles() { return m_multiVehicles; }
    GroupIndex& MainGroups() { return m_mainGroups; }
    GroupIndex& MultiGroups() { return m_multiGroups; }
    int OnlineCount() const { return m_onlineCount; }

    // ---- Live monitoring (MainFrmLive.cpp) ----
    // Applies one fix of a vehicle to its tree data, the GPS panels and the map.
    void UpdateDeviceGps(const std::wstring& deviceId, int fromText, int refreshOnly, GpsStatusRecord fix);
    // The GPS panel and the map follow a clicked node of "MainfrmTree".
    void OnTreeNodeChosen(dui::TreeListNode* node);
    // The device, channel and alarm panels show a clicked node.
    void RefreshPanelsForNode(dui::TreeListNode* node);
    // Stores an alarm with its vehicle; its tree, marker and map information follow.
    void SetVehicleAlarmText(const std::wstring& deviceId, int state, const std::wstring& text,
                             const std::wstring& timeText, int type);
    // Hands an alarm of a known vehicle to the alarm linkage.
    void OnAlarmLinkage(const std::wstring& deviceId, int state, int type);
    // The address of one point of a list: mode 0 on the live page's own
    // geocoding view, any other through the pool. Any thread.
    void SetDeviceInfoToJS(std::uint64_t requester, int row, const std::wstring& lat, const std::wstring& lon,
                           int mode, std::uint64_t request);
    // A row of the GPS search export, through the pool.
    void SetDeviceInfoToJSByLine(std::uint64_t requester, int row, const std::wstring& lat, const std::wstring& lon);
    CDeviceGPSThread* GetGpsThread() const { return m_pGpsThread; }
    // Stops and joins the workers of the window and its pages (the remote
    // snapshots, the GPS worker, the search pages', the live page's); at the
    // end of the message loop, when the window outlives it, and first in the
    // destructor.
    void StopWorkers();
    // Frees the records of GPS, alarm and address messages left in the queue
    // (after StopWorkers, in the destructor).
    void DropPendingLiveRecords();
    CMainFrmGPS* GetGpsPanel() const { return m_pGPS; }
    CMainFrmDeviceInfo* GetDeviceInfoPanel() const { return m_pDeviceInfo; }
    CMainFrmStateInfo* GetStateInfoPanel() const { return m_pStateInfo; }
    CMainFrmAlarmInfo* GetAlarmInfoPanel() const { return m_pAlarmInfo; }

    // ---- Device status and alarm linkage (MainFrmStatus.cpp) ----
    void OnDeviceStatus(const wchar_t* text);
    // The configuration window's alarm-linkage page, or null.
    CAlarmLinkage* GetAlarmLinkage() const;
    void PrepareAlarmLinkFolder(const std::wstring& deviceId, int channelMask) override;
    void StartAlarmRecord(const std::wstring& deviceId, const std::wstring& vehicleName) override;
    void StopAlarmRecord(const std::wstring& vehicleName, const std::wstring& path) override;
    void SetCarIcon(const std::wstring& vehicleName, int restore) override;
    void PostAlarmLinkage(int operation, const std::wstring& vehicleName) override;

    // ---- Loop view ----
    void SetLoopViewDlg(CLoopViewDlg* dlg) { m_pLoopView = dlg; }
    CLoopViewDlg* GetLoopViewDlg() const { return m_pLoopView; }

    // ---- Live video (MainFrmLive.cpp) ----
    void OnVideoWndEvent();
    void OnRecordState(short pane);
    // The channel node a pane state text names, or null.
    TreeListNode* FindChannelNodeByPaneInfo(const std::wstring& paneText);
    TreeListNode* FindChannelNodeOfSelectedPane();
    // Copies of the main vehicle map's records, under the tree lock.
    bool GetVehicleItemData(const std::wstring& name, TreeItemData& out);
    void GetVehicleGpsTexts(const std::wstring& name, std::wstring& longitude, std::wstring& latitude,
                            std::wstring& speed);
    // Channel `channel` (decimal text) of the vehicle gets the record (1) or open icon.
    void SetChannelRecordIcon(const std::wstring& name, const std::wstring& channel, int recording);
    // ---- IVoiceTalkHost: ends voice talk when it runs (before another sound starts) ----
    void StopVoiceTalk() override;
    CRemoteSnapThread* GetRemoteSnapThread() const { return m_pRemoteSnapThread; }

    // ---- State the other Parts read ----
    bool GpsCorrectionLoaded() const { return m_bGpsCorrection; }
    bool IsClosePending() const override { return m_bClosePending.load(); }
    // Clears the close-pending flag; true when it was set (the GPS worker).
    bool TakeClosePending() { return m_bClosePending.exchange(false); }
    bool IsPreviewLowerPanelHidden() const { return m_bPreviewLowerHidden; }
    const std::wstring& LoginServer() const { return m_sServer; }
    int LoginPort() const { return m_nPort; }
    const std::wstring& LoginUser() const { return m_sUser; }

protected:
    // Tests that run side by side give each window a hand-over block of its own.
    CMainFrmDlg(HINSTANCE hInstance, std::wstring handOverBlockName);

    // The linkage's entry through the configuration opener.
    virtual void HandToAlarmLinkage(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount,
                                    int state, int type);

    LPCTSTR GetWindowClassName() const override { return L"MainFrm"; }
    void OnFinalMessage(HWND hWnd) override;
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return m_sSkinFile; }
    LRESULT ResponseDefaultKeyEvent(WPARAM) override { return 0; }
    LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    virtual LRESULT OnDblClick(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // The end of the operator's exit: ends the upload tool and this process.
    // Tests replace it so that the test process lives on.
    virtual void EndProcess();
    // What the window's destruction releases before the process ends: the
    // hand-over block and the lock file. The instance state stays until the
    // process is gone, so that a start meanwhile sees an exiting instance.
    void ReleaseAtExit();

private:
    friend class CDialogBuilderCallbackEx;

    // Builds every page into the container; false when one failed.
    bool CreatePages(CChildPage* container);
    // Shows `root` and hides the roots of the other pages.
    void ShowOnlyPage(dui::CControlUI* root);
    dui::CControlUI* PreviewRoot() const;
    dui::CControlUI* PlaybackRoot() const;
    dui::CControlUI* HistoryRoot() const;
    // The event search page, or null.
    CSearchEvent* EventPage() const;
    dui::CControlUI* RegionRoot() const;
    dui::CControlUI* SearchRoot() const;
    dui::CControlUI* StatisticsRoot() const;
    void SetTreeTab(int index);
    void SwapMaxRestoreButtons();
    dui::CControlUI* Find(LPCTSTR name) const;

    // Message and notification handlers.
    bool HandlePrivateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The GPS, alarm, zone alarm, address and live video messages (MainFrmLive.cpp).
    bool HandleLiveMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The device status and alarm-linkage messages (MainFrmStatus.cpp).
    bool HandleLinkageMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnGpsParsed(const GpsHandOff& record);
    void OnAlarmParsed(const ParsedAlarm& alarm);
    void CreateInfoPanels();
    void StartGpsWorker();
    bool OnTreeMenu();
    void StartRemoteSnapshots();
    void ApplyRemoteSnapSettings(const LocalSettingsRecord& record);
    // The configuration window's remote-control page, when the chain to it exists.
    CRemoteControl* RemoteControlPage() const;
    void InsertPostedRow(UINT uMsg, dui::CControlUI* element);
    bool HandleTimer(UINT_PTR id);
    bool HandleClick(dui::TNotifyUI& msg);
    void OnExitClicked();
    int ClickOffsetInRow(const dui::TNotifyUI& msg, const dui::TreeListNode* node) const;
    // The exit after the operator's confirmation, or after a stop signal.
    void ExitConfirmed();
    void OnTreeItemClick(dui::TNotifyUI& msg, dui::TreeListNode* node);
    void OnMultiTreeItemClick(dui::TNotifyUI& msg, dui::TreeListNode* node);
    void ForwardToVisiblePage(dui::TNotifyUI& msg);
    void OnSearchTextChanged();
    // The box that says a date box refused what was typed in it.
    void ShowRefusedTime(dui::CControlUI* sender);
    void OnSearchItemSelect();

    // Login completion.
    void AfterLoginSucceeded();
    void RefuseLogin(LPCTSTR textId);
    void SetServerIcon(bool connected);
    void AdoptAnnouncedWebService();

    // Trees.
    void FillTree(dui::CTreeListUI* tree, GroupIndex& groups, VehicleMap& vehicles, bool multi);
    // The channel nodes of a main-tree vehicle node that has none yet, linked
    // to its channel entries.
    void AddChannelNodes(TreeListNode* vehicle);
    void UpdateVehicleNode(TreeItemData& data, int state, int tree);
    void SetRootCountText(dui::CTreeListUI* tree);

    HINSTANCE m_hInstance;
    dui::CDuiString m_sSkinFile;
    dui::CDuiString m_sSkinFolder;

    // Pages and owners.
    CChildPage* m_pChildPage = nullptr;
    CKvPreview* m_pPreview = nullptr;
    CKvPlayBack* m_pPlayBack = nullptr;
    CKvHistory* m_pHistory = nullptr;
    CKvSearch* m_pSearch = nullptr;
    CKvRegion* m_pRegion = nullptr;
    CKvConfig* m_pConfig = nullptr;
    CKvDvrUpdate* m_pDvrUpdate = nullptr;

    // Information panels and the search popup.
    CMainFrmGPS* m_pGPS = nullptr;
    CMainFrmDeviceInfo* m_pDeviceInfo = nullptr;
    CMainFrmStateInfo* m_pStateInfo = nullptr;
    CMainFrmAlarmInfo* m_pAlarmInfo = nullptr;
    CMainFrmSearchMenu* m_pSearchMenu = nullptr;
    bool m_bIgnoreNextSearchChange = false;
    // The main map's vehicles that have a node, in name order: device id and
    // node text. Shared with the popup while it shows their matches.
    std::shared_ptr<const kvui::CSearchDeviceWnd::DeviceList> m_searchNames;
    CLoopViewDlg* m_pLoopView = nullptr;  // the preview page's, once created

    CLoginDlg* m_pLoginDlg = nullptr;
    CKvAccessDatabase* m_pAccessDatabase = nullptr;  // lives for the process
    // The flow page's reply callback, handed to the link when it starts.
    FlowReplyCallback m_flowCallback = nullptr;
    void* m_flowContext = nullptr;

    // Skin controls kept after initialisation.
    dui::CControlUI* m_pBtMax = nullptr;
    dui::CControlUI* m_pBtRestore = nullptr;
    dui::CControlUI* m_pEtDeviceNumber = nullptr;
    dui::CControlUI* m_pEtOnLineCount = nullptr;
    dui::CControlUI* m_pEtUserName = nullptr;
    dui::CControlUI* m_pEtVersion = nullptr;
    dui::CControlUI* m_pEditSearch = nullptr;
    dui::CControlUI* m_pBtPicFind = nullptr;
    dui::CControlUI* m_pBtHidePreview = nullptr;
    dui::CControlUI* m_pBtShowPreview = nullptr;
    dui::CControlUI* m_pServerConnect = nullptr;
    dui::CTabLayoutUI* m_pTabDevice = nullptr;
    dui::CTabLayoutUI* m_pTreeSwitch = nullptr;
    dui::CControlUI* m_pLabelSchedule = nullptr;

    // Login values.
    std::wstring m_sServer;
    int m_nPort = 0;
    std::wstring m_sUser;
    std::wstring m_sPassword;

    LocalSettingsRecord m_nativeConfig;

    // Device trees.
    dui::CTreeListUI* m_pTree = nullptr;
    dui::CTreeListUI* m_pMultiTree = nullptr;
    GroupIndex m_mainGroups;
    GroupIndex m_multiGroups;
    VehicleMap m_mainVehicles;
    VehicleMap m_multiVehicles;
    int m_onlineCount = 0;
    Locker m_treeLock;
    Locker m_secondLock;

    bool m_bGpsCorrection = false;
    std::atomic<bool> m_bClosePending{false};
    bool m_bPreviewLowerHidden = false;

    // Workers: the GPS worker for the window's life; the remote-snapshot
    // worker comes with the pane actions.
    CDeviceGPSThread* m_pGpsThread = nullptr;
    CRemoteSnapThread* m_pRemoteSnapThread = nullptr;

    SharedBlock m_handOver;
};
