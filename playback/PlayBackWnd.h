// CPlayBackWnd: the playback page's control bar ("PlayBackWnd.xml"): the video
// window MyPlayerWnd in its middle, the position slider and the buttons, and
// the speed steps of local playback (1/2 .. 1/16 and 2 .. 16) with their
// tooltips. The clicks reach the page, which acts on the video window's
// control instance.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "dui/UIlib.h"

class CKvPlayBack;
class MyPlayerWnd;

class CPlayBackWnd {
public:
    CPlayBackWnd(CKvPlayBack* owner, LPCTSTR skinFile, HWND parent);
    virtual ~CPlayBackWnd();
    CPlayBackWnd(const CPlayBackWnd&) = delete;
    CPlayBackWnd& operator=(const CPlayBackWnd&) = delete;

    bool Create();
    void InitControls();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    MyPlayerWnd* GetPlayerWnd() const { return m_pPlayerWnd.get(); }
    dui::CSliderUI* Slider() const { return m_pSlider; }
    dui::CButtonUI* PauseButton() const { return m_pBtPause; }
    dui::CButtonUI* SoundButton() const { return m_pBtSound; }
    dui::CButtonUI* SlowerButton() const { return m_pBtSlower; }
    dui::CButtonUI* FasterButton() const { return m_pBtFaster; }

    void ResetSpeedTips();
    // One step of the slow or fast counter (1, 2, 4, 8, 16, then 1 again).
    void StepSlower(int& counter);
    void StepFaster(int& counter);

private:
    friend class CPlayBackWndBuilderCallbackEx;

    dui::CButtonUI* m_pBtOpenFile = nullptr;
    dui::CButtonUI* m_pBtSound = nullptr;
    dui::CButtonUI* m_pBtPause = nullptr;
    dui::CButtonUI* m_pBtStop = nullptr;
    dui::CButtonUI* m_pBtSlower = nullptr;
    dui::CButtonUI* m_pBtFaster = nullptr;
    dui::CButtonUI* m_pBtSnap = nullptr;
    dui::CButtonUI* m_pBtFullScreen = nullptr;
    dui::CSliderUI* m_pSlider = nullptr;
    std::unique_ptr<MyPlayerWnd> m_pPlayerWnd;
    HWND m_hParent;
    std::wstring m_skinFile;
    dui::CControlUI* m_pRoot = nullptr;
    CKvPlayBack* m_pOwner;
};

// The bar's control that hosts the video window (MyPlayerWnd): it moves, shows
// and hides the window with itself.
class CPlayBackWndUI : public dui::CWndUI {};

// The bar's control factory: the skin class "VideoWnd" becomes the video window.
class CPlayBackWndBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    CPlayBackWndBuilderCallbackEx(CPlayBackWnd* bar, HWND parent) : m_pBar(bar), m_hParent(parent) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CPlayBackWnd* m_pBar;
    HWND m_hParent;
};
