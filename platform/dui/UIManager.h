// CPaintManagerUI: one per window. Holds the control tree, lays it out on
// paint, routes window input to controls, delivers notifications to the
// window's notifiers, runs control timers, and keeps the window's skin
// settings (caption, round corners, sizes, fonts, default attributes).
// The static part holds the skin location shared by all windows: the
// resource folder and the optional zip archive.
//
// Threads: UI thread of the window; the static settings are set at start-up.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dui/UIControl.h"
#include "dui/UIDefine.h"
#include "dui/UIRender.h"

namespace dui {

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
    bool IsUpdateNeeded() const;
    void NeedUpdate();
    void Invalidate();
    void Invalidate(const RECT& rcItem);

    LPCTSTR GetName() const;
    HWND GetPaintWindow() const;
    POINT GetMousePos() const;
    SIZE GetClientSize() const;
    SIZE GetInitSize() const;
    void SetInitSize(int cx, int cy);
    RECT GetSizeBox() const;
    void SetSizeBox(const RECT& rcSizeBox);
    RECT GetCaptionRect() const;
    void SetCaptionRect(const RECT& rcCaption);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const;
    void SetMaxInfo(int cx, int cy);

    // Skin location (shared by every window of the process).
    static HINSTANCE GetInstance();
    static void SetInstance(HINSTANCE hInst);
    static CDuiString GetInstancePath();
    static CDuiString GetResourcePath();
    static void SetResourcePath(LPCTSTR pStrPath);
    static CDuiString GetResourceZip();
    static void SetResourceZip(LPCTSTR pstrZip, bool bCachedResourceZip = false);
    static bool IsCachedResourceZip();
    // Reads a skin file ("UI\\a.png", "MainFrm.xml") from the archive when one
    // is set, else from the resource folder. False with a reason when missing.
    static bool LoadSkinFile(const CDuiString& name, std::string* bytes,
                             std::string* error = nullptr);

    // Fonts: ids given by the skin; -1 or an unknown id is the default font.
    DWORD GetDefaultFontColor() const;
    void SetDefaultFontColor(DWORD dwColor);
    DWORD GetDefaultDisabledColor() const;
    void SetDefaultDisabledColor(DWORD dwColor);
    const TFontInfo& GetDefaultFontInfo() const;
    void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    void AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                 bool bItalic);
    const TFontInfo& GetFontInfo(int id) const;
    // Measures a text in a font (single line unless DT_WORDBREAK with a width).
    SIZE MeasureText(const CDuiString& text, int font = -1, UINT style = DT_SINGLELINE,
                     int maxWidth = 0) const;

    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
    LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;

    bool AttachDialog(CControlUI* pControl);
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    void ReapObjects(CControlUI* pControl);
    void RenameControl(CControlUI* pControl, const CDuiString& oldName);

    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    const std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName) const;
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    void RemoveAllOptionGroups();

    CControlUI* GetFocus() const;
    void SetFocus(CControlUI* pControl);
    void SetFocusNeeded(CControlUI* pControl);
    bool SetNextTabControl(bool bForward = true);

    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const;

    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0,
                    LPARAM lParam = 0, bool bAsync = false);

    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);
    bool AddTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator);
    bool RemoveTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator);
    bool TranslateAccelerator(MSG* pMsg);

    CControlUI* GetRoot() const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCTSTR pstrName) const;
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
    std::vector<CControlUI*> FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);

    void UsedVirtualWnd(bool bUsed);

    // Runs the message loop of the UI thread until WM_QUIT.
    static void MessageLoop();
    // Lets the window's manager pre-handle a queued message (tab keys,
    // filters); true when it consumed the message.
    static bool TranslateMessage(const MSG* pMsg);
    static void Term();

    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

private:
    struct TimerInfo {
        CControlUI* pSender;
        UINT nLocalID;
        UINT_PTR uWinTimer;
    };

    static CControlUI* FindControlFromNameHash(CControlUI* pThis, LPVOID pData);
    static CControlUI* FindControlFromCount(CControlUI* pThis, LPVOID pData);
    static CControlUI* FindControlFromPoint(CControlUI* pThis, LPVOID pData);
    static CControlUI* FindControlFromTab(CControlUI* pThis, LPVOID pData);
    static CControlUI* FindControlFromUpdate(CControlUI* pThis, LPVOID pData);
    static CControlUI* FindControlFromName(CControlUI* pThis, LPVOID pData);
    static CControlUI* FindControlFromClass(CControlUI* pThis, LPVOID pData);

    void OnPaint();
    void ProcessAsync();
    void RouteMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
    TEventUI MakeEvent(int type, CControlUI* sender, WPARAM wParam, LPARAM lParam) const;

    CDuiString m_sName;
    HWND m_hWndPaint = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pEventKey = nullptr;
    POINT m_ptLastMousePos;
    SIZE m_szMinWindow;
    SIZE m_szMaxWindow;
    SIZE m_szInitWindowSize;
    RECT m_rcSizeBox;
    SIZE m_szRoundCorner;
    RECT m_rcCaption;
    UINT_PTR m_uTimerID = 0x1000;
    bool m_bFirstLayout = true;
    bool m_bUpdateNeeded = false;
    bool m_bFocusNeeded = false;
    bool m_bMouseCapture = false;
    bool m_bUsedVirtualWnd = false;
    bool m_bAsyncPosted = false;

    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<TimerInfo> m_aTimers;
    std::vector<IMessageFilterUI*> m_aPreMessageFilters;
    std::vector<IMessageFilterUI*> m_aMessageFilters;
    std::vector<ITranslateAccelerator*> m_aTranslateAccelerator;
    std::vector<CControlUI*> m_aDelayedCleanup;
    std::vector<TNotifyUI> m_aAsyncNotify;
    std::map<std::wstring, CControlUI*> m_mNameHash;
    std::map<std::wstring, std::vector<CControlUI*>> m_mOptionGroup;
    std::map<std::wstring, std::wstring> m_DefaultAttrHash;

    DWORD m_dwDefaultFontColor = 0xFF000000;
    DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
    TFontInfo m_DefaultFontInfo;
    std::map<int, TFontInfo> m_aCustomFonts;

    // Cleared when the manager goes, so a notification loop can tell that a
    // handler destroyed the window and with it this manager.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    // Deletes a control once the current message is handled (controls removed
    // from within their own event).
    void AddDelayedCleanup(CControlUI* pControl);
};

}  // namespace dui
