/*
 * Supplies the default behaviour that the tool's dialogs and pages build on through overrides.
 * Window messages enter CDuiDlg through HandleMessage, which passes them to the base class while
 * the window exists; timers and device-list chunks go on to hooks that do nothing here. A page has
 * no window of its own: Create builds its control tree, and lookups by name work only after the
 * owner has put that tree into a window.
 */
#include "kvftpclient/DuiDlg.h"


#include "kvftpclient/KvFTPMessageIds.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

std::wstring LANG(const wchar_t* key) { return GetLangText(key); }

// Only the clock fields change; the date stays the one the picker already holds.
void SetPickerToday(dui::CDateTimeUI* picker, int format, WORD hour, WORD minute, WORD second) {
    if (!picker) return;
    SYSTEMTIME t = picker->GetTime();
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = 0;
    picker->SetFormat(format, true);
    picker->SetTime(&t);
}

// ---- CDuiDlg ---------------------------------------------------------------------

UINT CDuiDlg::ShowDialog(HWND parent, DWORD style, DWORD exStyle) {
    // A failed creation and a window shown without a parent both answer 0.
    if (!Create(parent, GetWindowClassName(), style, exStyle)) return 0;
    CenterWindow();
    if (!parent) {
        ShowWindow(true);
        EnableShadow();
        return 0;
    }
    // The shadow has to exist before ShowModal, which returns only once the dialog has ended.
    EnableShadow();
    return ShowModal();
}

void CDuiDlg::EnableShadow() {
    // A shadow that already has its window is kept, so repeated calls are harmless.
    if (m_shadow.GetHWND()) return;
    m_shadow.SetSize(4);
    m_shadow.SetPosition(1, 1);
    m_shadow.Create(&m_PaintManager);
}

void CDuiDlg::OnFinalMessage(HWND hWnd) {
    // The object stays: its owner destroys it.
    dui::WindowImplBase::OnFinalMessage(hWnd);
}

LPCTSTR CDuiDlg::GetItemText(dui::CControlUI*, int, int) { return L""; }
dui::CControlUI* CDuiDlg::CreateControl(LPCTSTR) { return nullptr; }

LRESULT CDuiDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (!win::IsWindow(m_hWnd)) return 1;
    return dui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CDuiDlg::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 still
    // compares equal to SC_CLOSE, 0xF060.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        win::PostQuitMessage(0);
        return 0;
    }
    return dui::WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CDuiDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // The paint manager still sees these: control timers run through it.
    bHandled = FALSE;
    if (uMsg == WM_TIMER) OnTimer(wParam);
    else if (uMsg == WM_DEVICE_LIST_CHUNK) OnDeviceListChunk(wParam);
    return 0;
}

LRESULT CDuiDlg::OnTimer(UINT_PTR) { return 0; }
void CDuiDlg::OnDeviceListChunk(WPARAM) {}

// ---- CDuiChildDlg ----------------------------------------------------------------

CDuiChildDlg::~CDuiChildDlg() = default;

bool CDuiChildDlg::Create(LPCTSTR skinFile) {
    dui::CDialogBuilder builder;
    // No paint manager is passed, so the controls have none until the owner adds the root to its
    // window.
    m_pRoot = builder.Create(skinFile, nullptr, this, nullptr);
    return m_pRoot != nullptr;
}

dui::CControlUI* CDuiChildDlg::CreateControl(LPCTSTR) { return nullptr; }
LPCTSTR CDuiChildDlg::GetItemText(dui::CControlUI*, int, int) { return L""; }

dui::CControlUI* CDuiChildDlg::Find(const wchar_t* name) const {
    if (!m_pRoot || !m_pRoot->GetManager()) return nullptr;
    // The search starts at this page's root, so equal names elsewhere in the window are not found.
    return m_pRoot->GetManager()->FindSubControlByName(m_pRoot, name);
}
