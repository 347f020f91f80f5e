// The window bases of KvFTPClient: CDuiDlg, a top-level skinned dialog (the
// main window and the rule dialog), CDuiChildDlg, a page built from a skin
// file into a container of its owner (the rules page and the record search),
// and CDuiToolWindowDlg, a borderless popup under a control (the device
// search drop-down). LANG is the tool's text lookup.
//
// A CDuiDlg object outlives its window (its owner destroys it). A system
// close (Alt+F4, the window manager's close) of any of them ends the tool's
// message loop and with it the tool.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "dui/UIShadow.h"
#include "dui/UIlib.h"
#include "dui/WindowImplBase.h"
#include "shell/ui/PopupWnd.h"

// The tool's popups are the program's shared popup window: placed under their
// owner control, kept on the screen, with a shadow behind them.
using CDuiToolWindowDlg = kvui::CPopupWnd;

// A text of the language file in the tool's language (the index handed over
// by Norvane); empty when the key is missing.
std::wstring LANG(const wchar_t* key);
// Sets a date-time picker (a new one holds the local time now) to today at
// the given time, in the given format with the up-down style.
void SetPickerToday(dui::CDateTimeUI* picker, int format, WORD hour, WORD minute, WORD second);

class CDuiDlg : public dui::WindowImplBase, public dui::IListCallbackUI {
public:
    CDuiDlg() = default;
    ~CDuiDlg() override = default;

    // Creates the window titled with its class name at the default position,
    // centres it and turns its shadow on. With a parent it runs modally and
    // answers the modal result; without one it is shown and answers 0.
    UINT ShowDialog(HWND parent, DWORD style, DWORD exStyle);
    // The drop shadow (size 4, offset 1, 1).
    void EnableShadow();

    void OnFinalMessage(HWND hWnd) override;
    LPCTSTR GetItemText(dui::CControlUI* list, int item, int subItem) override;
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Timer `id` of this window; 1 when handled.
    virtual LRESULT OnTimer(UINT_PTR id);
    // One WM_DEVICE_LIST_CHUNK message.
    virtual void OnDeviceListChunk(WPARAM wParam);

    dui::CShadowUI m_shadow;
};

class CDuiChildDlg : public dui::IDialogBuilderCallback, public dui::IListCallbackUI {
public:
    virtual ~CDuiChildDlg();
    // Builds the skin file, the page being the control factory; true when a
    // root was built. The owner adds the root to its container, which then
    // owns the controls.
    bool Create(LPCTSTR skinFile);
    dui::CControlUI* GetRoot() const { return m_pRoot; }

    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR GetItemText(dui::CControlUI* list, int item, int subItem) override;

protected:
    // A control of the page by name, once the root is in a window.
    dui::CControlUI* Find(const wchar_t* name) const;
    template <class T>
    T* FindAs(const wchar_t* name, const wchar_t* iface) const {
        dui::CControlUI* c = Find(name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }

    dui::CControlUI* m_pRoot = nullptr;
};
