// CConfigDlg: the configuration window. Its layout ("Config.xml") holds the
// three buttons on the left that choose the device part (device pages or
// the alarm-linkage page) or the client part, and a container with both
// parts. It is created hidden once and only shown and hidden afterwards:
// closing it hides it. It passes the notifications its parts handle to the
// part shown and drops the others.
//
// Threads: UI thread; RunOnUiThread may be called from any thread (page
// workers hand their results over through it).
#pragma once

#include <functional>
#include <string>

#include "control/WindowExecutor.h"
#include "dui/UIlib.h"

class CDravlink;
class IPageHost;
class ISettingsOwner;
class CDeviceConfig;
class CClientConfig;
class CConfigDlg;

// The container of both parts' roots (skin element "ConfigChild").
class CConfigChildPage : public dui::CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"ConfigChildPageUI"; }
};

// Builder callback of "Config.xml": the child container with both parts.
class CConfigDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    explicit CConfigDialogBuilderCallbackEx(CConfigDlg* dlg) : m_pDlg(dlg) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CConfigDlg* m_pDlg;
};

class CConfigDlg : public dui::WindowImplBase {
public:
    // `settingsOwner` is the main window as the client settings pages reach it.
    CConfigDlg(CDravlink* control, IPageHost* pMainFrm, ISettingsOwner* settingsOwner);
    ~CConfigDlg() override;

    void ShowAlarmLinkagePage();
    void ShowClientConfigPage();
    void OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount, int alarmType,
                 int alarmState);
    void OnDeviceOffline(const std::wstring& vehicleName);
    void Notify(dui::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // Runs `work` on the window's thread from its message loop.
    void RunOnUiThread(std::function<void()> work) { m_executor.Post(std::move(work)); }
    // Starts the drop-shadow timer on the first show of the process.
    void StartShadowOnce();

    CDeviceConfig* GetDeviceConfig() const { return m_pDeviceConfig; }
    CClientConfig* GetClientConfig() const { return m_pClientConfig; }
    CDravlink* GetControl() const { return m_pControl; }
    IPageHost* GetMainFrm() const { return m_pMainFrm; }
    bool IsShadowCreated() const { return m_bShadowCreated; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"Config"; }
    UINT GetClassStyle() const override { return 0x80B; }
    void OnFinalMessage(HWND hWnd) override;
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return L"Config.xml"; }
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // The layout's own elements, through CConfigDialogBuilderCallbackEx.
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    friend class CConfigDialogBuilderCallbackEx;

    void InitTexts();
    void OnTreeRowClick(dui::TNotifyUI& msg, dui::CTreeListUI* tree, bool multi);
    // Shows the device part with the tree and page of `alarmLinkage`.
    void ShowDevicePart(bool alarmLinkage);
    void HideIOWarningPage();
    void CheckOption(const wchar_t* name);
    bool IsDeviceShown() const;
    bool IsClientShown() const;

    CDravlink* m_pControl;
    IPageHost* m_pMainFrm;
    ISettingsOwner* m_pSettingsOwner;
    CConfigChildPage* m_pChild = nullptr;
    CDeviceConfig* m_pDeviceConfig = nullptr;
    CClientConfig* m_pClientConfig = nullptr;
    dui::CShadowUI m_shadow;
    bool m_bShadowCreated = false;
    CWindowExecutor m_executor;
};
