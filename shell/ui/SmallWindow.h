// CSmallWindow: what the small modal windows share (the search area's chart
// windows and GPS filter dialogs, the maintenance windows of the
// configuration area): a skin file built in OnCreate, round
// corners, a caption strip that drags the window, and the object deleted
// when its window is gone.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "dui/UIlib.h"

class CSmallWindow : public dui::WindowImplBase {
protected:
    explicit CSmallWindow(LPCTSTR skinFile) : m_skinFile(skinFile) {}
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return m_skinFile.c_str(); }
    UINT GetClassStyle() const override { return 0x80b; }
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Deletes the object, except after a failed creation: the creator then
    // still holds it and deletes it.
    void OnFinalMessage(HWND hWnd) override;

    std::wstring m_skinFile;
    bool m_bCreateFailed = false;
};
