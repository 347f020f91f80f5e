/*
 * Names a page's title control from its prefix: "SearchIO" gives "SearchIO_StTitle".
 */
#include "search/StandInPages.h"

CStandInPage::CStandInPage(LPCTSTR skinFile, HWND mainWnd, LPCTSTR prefix)
    : CSearchWnd(skinFile, mainWnd), m_prefix(prefix) {}

void CStandInPage::InitPage(CMainFrmDlg*) { SetOwnText((m_prefix + L"_StTitle").c_str()); }
