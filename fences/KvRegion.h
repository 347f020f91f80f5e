// CKvRegion: the electronic-fence page as the main window sees it. This
// build holds the page's skin and loads its map once; fences and zone
// alarms come with the fence subsystem.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"

class CDravlink;

class CKvRegion {
public:
    CKvRegion(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, HINSTANCE instance);
    ~CKvRegion();
    CKvRegion(const CKvRegion&) = delete;
    CKvRegion& operator=(const CKvRegion&) = delete;

    // Builds the page from its skin; false when it cannot be built.
    bool Create(CDravlink* control);
    // The built page, or null; owned by the container the main window adds it to.
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // Sets up the page's texts; once, from the main window's initialisation.
    void InitPage();
    // Loads the fence map the first time the page is shown.
    void LoadMap();
    int MapLoadCount() const { return m_mapLoads; }
    // Every notification while the page is shown.
    void Notify(dui::TNotifyUI& msg);

private:
    std::wstring m_skinFile;
    HWND m_hParent;
    dui::CPaintManagerUI* m_pPM;
    HINSTANCE m_hInstance;
    CDravlink* m_pControl = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    int m_mapLoads = 0;
};
