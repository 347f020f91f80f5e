// CKvPreview: the live-preview page. It builds the host of the device
// control's preview instance (the video panes), the map dialog and the tab
// layout of the eight live alarm panels, dispatches the page's notifications
// and switches its layouts (full screen, side panel, lower panel, tab headers).
//
// Threads: UI thread only, except RequestGps (the GPS worker's thread).
#pragma once

#include <array>
#include <string>

#include "dui/UIlib.h"
#include "shell/ProgramState.h"

class CAxControl;
class CDravlink;
class CMainFrmDlg;
class CPreviewAlarm;
class CPreviewGeo;
namespace kvweb {
class CPreviewMapDlg;
class CWkeWebkitUI;
}  // namespace kvweb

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
    // An online/offline row: to the OnOffLine panel while its tab is shown,
    // else to the Other panel; the tab turns red unless selected.
    void AddOnOffLineRow(const std::wstring& name, const std::wstring& time, const std::wstring& state);

    // Logs in through the control: 0 without a control or for a re-login,
    // else the control's answer (TRUE when the request was accepted).
    BOOL LoginServer(const std::wstring& server, long port, const std::wstring& user,
                     const std::wstring& password, BOOL relogin);

    CDravlink* GetControl() const { return m_pControl; }
    CAxControl* GetControlHost() const { return m_pAxControl; }
    kvweb::CPreviewMapDlg* GetMapDlg() const { return m_pMapDlg; }
    kvweb::CWkeWebkitUI* GetMapView() const { return m_pMapView; }
    CPreviewAlarm* GetPanel(int panel) const { return m_panels[panel]; }
    dui::CTabLayoutUI* GetTabLayout() const { return m_pTabLayout; }
    HWND GetOwnerWindow() const { return m_hOwner; }
    dui::CPaintManagerUI* GetPaintManager() const { return m_pPM; }

private:
    friend class CKvPreviewDialogBuilderCallbackEx;

    dui::CControlUI* FindInWindow(LPCTSTR name) const;
    void OnSelectTab(dui::CControlUI* sender);
    void OnClick(dui::TNotifyUI& msg);
    void SetWndNum(short count);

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
    CPreviewGeo* m_pGeo = nullptr;  // the program's geocoder, from Init on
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
