// CPreviewAlarmSet: the small popup above the live page's button
// "Preview_BtAlarmSet" with one check box per optional alarm tab (storage,
// tyres, overspeed, online/offline): checking a box shows its tab header,
// unchecking hides it. While a tab is hidden its rows go to the Other
// panel. Nothing of the choice is stored. The page creates the popup on the
// first click and keeps it; losing the focus only hides it.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"

class CKvPreview;

class CPreviewAlarmSet : public dui::WindowImplBase {
public:
    explicit CPreviewAlarmSet(CKvPreview* page) : m_pPage(page) {}
    ~CPreviewAlarmSet() override = default;

    void InitWindow() override;
    void Notify(dui::TNotifyUI& msg) override;
    // The page keeps the object: the final message leaves it alone.
    void OnFinalMessage(HWND) override {}

    // Moves `hwnd` so that its bottom edge lies at `top` and its left edge at
    // `left`, keeping its size, without activating it.
    static void PlaceAbove(HWND hwnd, int left, int top, int right, int bottom);

protected:
    LPCTSTR GetWindowClassName() const override { return L"PreviewAlarmSet"; }
    UINT GetClassStyle() const override { return 0x80B; }
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return L""; }
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) override { return 0; }
    LRESULT OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) override { return 0; }

private:
    CKvPreview* m_pPage;
};
