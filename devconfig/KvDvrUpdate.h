// CKvDvrUpdate: the opener of the firmware-update window, created by the
// main window on first use. The window comes with the configuration
// subsystem; until then Show does nothing.
//
// Threads: UI thread only.
#pragma once

#include "win/WinTypes.h"

class CMainFrmDlg;

class CKvDvrUpdate {
public:
    CKvDvrUpdate() = default;
    ~CKvDvrUpdate();
    CKvDvrUpdate(const CKvDvrUpdate&) = delete;
    CKvDvrUpdate& operator=(const CKvDvrUpdate&) = delete;

    // Creates the update window once and shows it.
    void Show(CMainFrmDlg* pMainFrm, HINSTANCE instance);
    int ShowCount() const { return m_shows; }

private:
    int m_shows = 0;
};
