// CMainFrmStateInfo: the main window's channel state panel
// ("MainFrm_StateInfo.xml"): vehicle, channel, record state and video loss
// of the channel clicked in the device tree.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "mainwnd/MainFrmPanel.h"

class CMainFrmStateInfo : public CMainFrmPanel {
public:
    CMainFrmStateInfo(LPCTSTR skinFile, dui::CPaintManagerUI* pm) : CMainFrmPanel(skinFile, pm) {}

    void InitTexts();
    // Channel index from 0; the flags are 1 when set.
    void ShowChannel(const std::wstring& vehicleName, int channel, int videoLoss, int recording);
};
