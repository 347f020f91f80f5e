// CMenuWnd1: the download list's right-click menu ("PlayBackFile_menu.xml"):
// open the row's folder, play its file, delete the row, download it again.
// The entries that fit the clicked row are enabled (by its mode); the chosen
// entry reaches the list's paint manager as a notification named after it,
// which the playback page handles. It behaves as the program's other menus
// (shadow, closing on focus loss and Esc, kept inside the screen).
//
// Threads: UI thread. The object deletes itself with its window.
#pragma once

#include "dui/UIlib.h"
#include "shell/ui/PopupWnd.h"

class CMenuWnd1 : public kvui::CKvMenuWnd {
public:
    // The row: finished (its play button shows), failed (its redownload
    // button shows), or queued or running.
    enum Mode { kModeFinished = 0, kModeFailed = 1, kModeOther = 2 };
    static constexpr const wchar_t* kSkin = L"PlayBackFile_menu.xml";
    // The entries, each also the notification it sends.
    static constexpr const wchar_t* kItems[] = {L"PlayBackFrm_BtOpenDir", L"PlayBackFrm_BtPlay",
                                                L"PlayBackFrm_MenuDelete", L"PlayBackFrm_BtnReDownlaod"};

    // Opens the menu for the download list at `pt` (screen).
    void Open(dui::CListUI* list, int mode, POINT pt);
    int GetMode() const { return m_mode; }

protected:
    void InitMenuText() override;

private:
    void EnableEntry(const wchar_t* item, bool enabled);

    dui::CListUI* m_pList = nullptr;
    int m_mode = kModeOther;
};
