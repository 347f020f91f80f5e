// CLoopViewDlg: the loop-view window ("loopview.xml"), a popup of the live
// preview page: a device tree with check boxes, eight channel options, the
// pane count, the interval and the one-device mode, and the start and stop
// buttons of the rotation (LoopViewThread, a member). It is also the
// rotation's host: the worker calls the device control through it and hands
// the channel nodes' changes to this window's thread.
//
// Threads: the window on the UI thread; the ILoopViewHost calls from the
// worker (the control calls on the worker itself, the node changes queued).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "preview/LoopViewThread.h"
#include "shell/Locker.h"

class CConfigSearchMenu;
class CKvPreview;
class CMainFrmDlg;

class CLoopViewDlg : public dui::WindowImplBase, public ILoopViewHost {
public:
    CLoopViewDlg(CKvPreview* page, CMainFrmDlg* pMainFrm);
    ~CLoopViewDlg() override;

    void InitWindow() override;
    void Notify(dui::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The page keeps the object: the final message leaves it alone.
    void OnFinalMessage(HWND) override {}

    // A device's online state changed (the main window's device-info handler).
    void SetDeviceOnline(const std::wstring& deviceName, int online);
    LoopViewThread& Worker() { return m_worker; }
    dui::CTreeListUI* Tree() const { return m_pTree; }
    // The start button: reads the options and starts the rotation; false
    // when the options were refused (the operator is told why).
    bool StartFromOptions();
    void StopLoopView();

    // Timer that selects the row a find asked for.
    static constexpr UINT_PTR kPendingRowTimer = 203;
    CConfigSearchMenu* GetSearchMenu() const { return m_pSearchMenu; }
    int PendingRow() const { return m_nPendingRow; }
    // Lists the devices whose name contains `text` in the search popup.
    void FillSearchResults(const std::wstring& text);
    // Reveals the device named exactly as the search box says; the timer
    // selects its row.
    void FindDevice();
    void ApplyPendingSelection();

    // ---- ILoopViewHost ----
    void SetWndNum(int panes) override;
    void OpenVideoInWnd(const std::wstring& deviceId, int channel, int pane) override;
    void CloseWnd(int pane) override;
    void CloseAllPanes() override;
    void SetChannelNode(dui::TreeListNode* node, bool open, int pane) override;
    bool DeviceState(const std::wstring& deviceId, int& state, int& channels) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"Loopview"; }
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return L"loopview.xml"; }
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM) override { return 0; }

private:
    void ToggleAllChannels();
    void BuildDeviceTree();
    void OnTreeClick(dui::TNotifyUI& msg);
    void SetPreviewButtonsEnabled(bool enabled);
    void ShowNotice(const wchar_t* textId);
    bool Checked(const wchar_t* name) const;
    void CreateSearchMenu();
    void DestroySearchMenu();
    void OnSearchNotify(dui::TNotifyUI& msg);

    CKvPreview* m_pPage;
    CMainFrmDlg* m_pMainFrm;
    LoopViewThread m_worker{this};
    dui::CTreeListUI* m_pTree = nullptr;
    dui::CControlUI* m_pSearchEdit = nullptr;
    // The popup frees itself with its window; the handle tells whether it
    // is still there.
    CConfigSearchMenu* m_pSearchMenu = nullptr;
    HWND m_hSearchMenu = nullptr;
    int m_nPendingRow = 0;
    bool m_bAllChannels = true;
    bool m_bReady = false;
    Locker m_lock;  // m_devices
    std::map<std::wstring, dui::TreeListNode*> m_devices;  // device name -> its node
    // Channel-node changes from the worker, applied on the UI thread in order.
    struct NodeChange {
        dui::TreeListNode* node;
        bool open;
        int pane;
    };
    std::mutex m_changesLock;
    std::vector<NodeChange> m_nodeChanges;
};
