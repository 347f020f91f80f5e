// CKvRegion: the fence tab of the main window. Its centre is the fence map
// ("map\amapMap.html" in a web-view control) under a row of buttons: draw a
// round or rectangular fence, type a fence in, manage fences, reload the
// map. A finished drawing opens the drawn-fence dialog with the shape's
// point text; the fence dialogs draw stored fences on the map through
// ShowRegion. The page owns the fence notice window's thread.
//
// SThreadRegionMsg is the page's message queue: shapes that arrive through
// the dispatch bridge (CJsImpl) wait there, and its thread opens their
// dialogs.
//
// Threads: the UI thread runs every entry, the button and menu handling and
// the map's callback (so normally the drawn-fence dialog's modal loop too).
// The queue's thread only takes messages; a drawn shape from the bridge
// opens its dialog on that thread, where the dialog works on its own
// windows only. The queue is guarded by its lock; the handler runs outside it.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "dui/UIlib.h"
#include "fences/JsImpl.h"
#include "shell/Locker.h"
#include "shell/SThread.h"
#include "shell/ui/PopupWnd.h"

class CDravlink;
class IPageHost;
class RegionAddDlg;
class RegionManageDlg;
class RegionAdd_define_Dlg;
namespace kvweb {
class CWkeWebkitUI;
}

// One message of the queue; kind 1 carries a drawn shape's point text.
struct RegionMsg {
    int kind = -1;
    std::string text;  // code page 936
};

class SThreadRegionMsg : public SThread {
public:
    SThreadRegionMsg() = default;
    ~SThreadRegionMsg() override;
    // Appends a message (null is ignored). The first one starts the queue's
    // thread: the object is whole by then, whereas a thread started by this
    // constructor would call the virtual functions of a derived page that is
    // still being built.
    void Push(RegionMsg* msg);
    size_t QueuedCount();

protected:
    void Run() override;
    // A drawn shape taken from the queue; the page opens its dialog.
    virtual void OnRegionDrawn(const char*) {}
    // Ends the thread before a derived page's parts go.
    void StopQueue();

private:
    std::atomic<bool> m_stop{false};
    std::once_flag m_startOnce;
    Locker m_lock;
    std::deque<RegionMsg*> m_msgs;
};

class RegionMenuWnd : public kvui::CKvMenuWnd {
public:
    void InitMenuText() override;
};

class RegionDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
};

class CKvRegion : public CJsImpl, public SThreadRegionMsg {
public:
    CKvRegion(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, HINSTANCE instance);
    ~CKvRegion() override;

    // Entries of the main window, in the order it calls them.
    bool Create(CDravlink* control);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // `host`: the main window (null: none; the map page is then not loaded).
    void InitPage(IPageHost* host);
    IPageHost* Host() const { return m_pHost; }
    void LoadMap();
    // The main window shows another page: the fence notice goes with this one.
    void OnPageHidden();
    void OnPageShown();
    void Notify(dui::TNotifyUI& msg);

    // Draws a stored round (0) or rectangular (1) fence on the map.
    void ShowRegion(int kind, const char* xys);
    // The map page's drawing notice (bound as "InsertRegionData2").
    static void OnInsertRegionData2(const std::vector<std::wstring>& args);
    // A drawn shape through the dispatch bridge: queued.
    void InsertRegionData(const char* text) override;

    CDravlink* GetControl() const { return m_pControl; }
    HINSTANCE GetInstance() const { return m_hInstance; }
    kvweb::CWkeWebkitUI* GetMap() const { return m_pMap; }
    int MapLoadCount() const { return m_mapLoads; }
    RegionAdd_define_Dlg* GetTypedDialog() const { return m_pDefineDlg; }
    RegionAddDlg* GetAddDialog() const { return m_pAddDlg.load(); }
    RegionManageDlg* GetManageDialog() const { return m_pManageDlg; }
    // The typed-in dialog forgets itself when it closes.
    void ForgetTypedDialog() { m_pDefineDlg = nullptr; }

protected:
    // Opens the drawn-fence dialog for a finished drawing, modally.
    void OnRegionDrawn(const char* text) override;

private:
    void FindButtons();
    void SetButtonTexts();
    void ShowNewFenceMenu(dui::CControlUI* sender);
    void OpenTypedFenceDialog();
    void OpenManageDialog();
    void MeasureDistance();
    void ReloadMap();
    void OpenZoneAlarmWindow();
    void DrawCircle();
    void DrawRectangle();
    // Runs a script in the map page at once.
    void RunScript(const std::wstring& script);

    dui::CControlUI* m_pBtNewEf = nullptr;
    dui::CControlUI* m_pBtNewEfDefined = nullptr;
    dui::CControlUI* m_pBtManageEf = nullptr;
    dui::CControlUI* m_pBtDistance = nullptr;
    dui::CControlUI* m_pBtRefresh = nullptr;
    std::atomic<RegionAddDlg*> m_pAddDlg{nullptr};
    RegionAdd_define_Dlg* m_pDefineDlg = nullptr;
    RegionManageDlg* m_pManageDlg = nullptr;
    HINSTANCE m_hInstance;
    std::wstring m_skinFile;
    HWND m_hParent;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CPaintManagerUI* m_pPM;
    kvweb::CWkeWebkitUI* m_pMap = nullptr;
    std::wstring m_mapUrl = L"map\\amapMap.html";
    int m_mapLoads = 0;
    CDravlink* m_pControl = nullptr;
    IPageHost* m_pHost = nullptr;
};

// The map scripts of a stored fence: "deleteAllOverlays()" and then
// showCircle (round) or FillRegion (rectangle) with the point text. Empty
// for other kinds and for a point text that is not the kind's checked
// numbers, so outside text never becomes script.
std::vector<std::wstring> RegionScripts(int kind, const std::string& xys);
