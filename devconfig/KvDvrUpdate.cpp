#include "devconfig/KvDvrUpdate.h"

CKvDvrUpdate::~CKvDvrUpdate() = default;

void CKvDvrUpdate::Show(CMainFrmDlg*, HINSTANCE) { ++m_shows; }
