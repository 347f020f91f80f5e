// CRemoteControl: the remote-control page of the configuration window's
// device part ("RemoteControl.xml", tab "Config_Device_Control"). Reboot,
// factory settings, calibration, disk format, manual recording and power
// cut come with remote maintenance; until then the page is empty and
// handles no notification.
//
// Threads: UI thread.
#pragma once

#include "devconfig/ConfigPage.h"

class CRemoteControl : public CConfigPage {
public:
    using CConfigPage::CConfigPage;
    void InitPage(CConfigDlg* owner) { m_pOwner = owner; }
    void Notify(dui::TNotifyUI&, dui::CTreeListUI*) {}
};
