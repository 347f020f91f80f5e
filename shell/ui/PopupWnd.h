// Popup windows that open at a point next to the control that opened them:
// menus (CKvMenuWnd) and the device search result popup (CSearchDeviceWnd).
// They stay inside the work area of their monitor, carry a shadow window
// behind them and report the chosen item to the owner control as a
// notification. Popups are created with new and delete themselves when
// their window is gone.
//
// Threads: UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dui/UIlib.h"

namespace kvui {

// `wanted` moved up and left so it ends inside `work`; to the work area's
// top or left edge (0) when it is taller or wider than the work area; moved
// down and right when it starts before the work area.
RECT KeepInsideWorkArea(const RECT& wanted, const RECT& work);

// The work area of the monitor holding most of the window (the primary
// monitor's when it lies on none).
RECT WorkAreaOf(HWND hwnd);

class CPopupWnd;

// The shadow behind a popup: a layered tool window that follows it and
// frames it. `image` is what it draws over its whole area ("" draws
// nothing); the popup shows inside an 8-pixel margin where the frame shows.
// Without a compositor the frame shows opaque, its solid part only. Clicks
// go through it. The popup owns it, so the display keeps it directly below
// the popup; either may be destroyed first: a shadow that goes takes its
// popup with it and the other way round.
class CShadowWnd : public dui::CWindowWnd {
public:
    static constexpr UINT kTimerId = 9000;
    explicit CShadowWnd(const wchar_t* image = L"file='mainfrm_menu_bk.png' corner='40,8,8,8'");
    const std::wstring& Image() const { return m_sImage; }
    bool IsRedrawPending() const { return m_bRedraw; }

protected:
    LPCTSTR GetWindowClassName() const override;
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    friend class CPopupWnd;
    std::wstring m_sImage;
    bool m_bRedraw = true;
    CPopupWnd* m_pPopup = nullptr;
};

// What menus and search popups share.
class CPopupWnd : public dui::CWindowWnd, public dui::INotifyUI {
public:
    dui::CPaintManagerUI m_pm;
    HWND GetShadowHWND() const;
    dui::CControlUI* GetOwnerControl() const;
    POINT GetAnchor() const;

protected:
    // Opens the popup at `pt` (screen) over the owner's window.
    bool Open(dui::CControlUI* owner, LPCTSTR skin, POINT pt, const wchar_t* shadowImage,
              DWORD exStyle);
    // Places the popup of `size` at the anchor inside the work area.
    void PlaceAt(SIZE size);
    void HideWithShadow();
    // Closes the shadow's window and forgets the shadow; `destroy` destroys
    // it at once instead of closing.
    void DropShadow(bool destroy);
    // Messages both kinds handle; `handled` false leaves the rest to the caller.
    LRESULT PopupMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool* handled);
    void OnFinalMessage(HWND hWnd) override;
    virtual void OnCreated() = 0;
    // Esc in the popup: menus close.
    virtual void OnEscape() { Close(); }

    friend class CShadowWnd;
    dui::CDuiString m_sSkin;
    dui::CControlUI* m_pOwner = nullptr;
    POINT m_pt{};
    CShadowWnd* m_pShadow = nullptr;
};

class CKvMenuWnd : public CPopupWnd {
public:
    // Nothing without an owner.
    void Init(dui::CControlUI* owner, LPCTSTR skin, POINT pt);
    void AdjustPosition();
    // Each menu sets its item texts from the language file.
    virtual void InitMenuText() = 0;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(dui::TNotifyUI& msg) override;
    void OnCreated() override;
};

// The result popup of the device search boxes: a list
// "Mainfrm_SearchDevice_List" the owner fills through ShowMatches and reads
// through GetChosen. The list is virtual: only the rows on screen exist,
// their texts come from the matches, so a fleet-wide match costs no row
// controls. It never takes the keyboard focus, so typing goes on in the
// box; its owner creates it once, keeps it and shows and hides it.
//
// While it shows, keys typed in the owner's box reach it first: Down and Up
// move the highlighted match, Return chooses it, as a click on a match does.
class CSearchDeviceWnd : public CPopupWnd, public dui::IMessageFilterUI, public dui::IListCallbackUI {
public:
    struct Device {
        std::wstring key;   // device id
        std::wstring name;  // shown and matched
    };
    using DeviceList = std::vector<Device>;

    void Init(dui::CControlUI* owner, LPCTSTR skin, POINT pt);
    void AdjustPosition();
    virtual void FindResultList();
    dui::CListUI* GetResultList() const;
    // Shows the devices whose name matches one of the "|"-separated wildcard
    // patterns, in their order, none highlighted; answers how many matched.
    // The popup keeps `devices` while it shows their matches: an owner that
    // prepares its list once shares it, nothing is copied per search.
    int ShowMatches(std::shared_ptr<const DeviceList> devices, const std::wstring& patterns);
    int ShowMatches(DeviceList devices, const std::wstring& patterns);
    int GetMatchCount() const;
    // The match shown at row `index`; nullptr outside the matches.
    const Device* GetMatch(int index) const;
    // The highlighted match (Down/Up, or the one clicked or chosen); nullptr
    // when none is.
    const Device* GetChosen() const;
    // Moves the popup (and its shadow) to `pt` (screen) and shows it without
    // taking the focus from the search box.
    void ShowAt(POINT pt);
    void Hide() { HideWithShadow(); }

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(dui::TNotifyUI& msg) override;
    void OnCreated() override;
    void OnFinalMessage(HWND hWnd) override;
    // Only hides: the owner keeps the popup and shows it again at the next key.
    void OnEscape() override { HideWithShadow(); }
    // The owner's keys (a pre-message filter of the owner's window).
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // The rows' texts: the names of the matches.
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    // Hides the popup and tells the owner the current match was chosen.
    void Choose();

    dui::CListUI* m_pList = nullptr;
    std::shared_ptr<const DeviceList> m_devices;  // what the matches index
    std::vector<size_t> m_matches;                // indexes into m_devices, in order
    dui::CPaintManagerUI* m_pOwnerManager = nullptr;  // where the key filter is
    bool m_bFirstPlacement = false;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

}  // namespace kvui
