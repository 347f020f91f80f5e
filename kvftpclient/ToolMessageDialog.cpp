/*
 * Runs the tool's modal message box, reduces its answer to 1 or 0, and offers short forms that
 * fill in the caption, button and picture of an input error.
 */
#include "kvftpclient/ToolMessageDialog.h"

#include "kvftpclient/DuiDlg.h"
#include "win/Window.h"

LRESULT CMessageDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
    // before the compare.
    if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        win::PostQuitMessage(0);
        return 0;
    }
    return kvui::CMessageDialog::HandleMessage(uMsg, wParam, lParam);
}

UINT ShowToolMessageDialog(LPCTSTR text, LPCTSTR caption, HWND owner, int buttons, int icon) {
    CMessageDialog box;
    const UINT answer = box.ShowModal(owner, caption, text, buttons, icon);
    // A quit ends the box's loop with its window still there.
    if (win::IsWindow(box.GetHWND())) win::DestroyWindow(box.GetHWND());
    return answer != 0 ? 1 : 0;
}

void ShowToolMessage(HWND owner, const wchar_t* textId) { ShowToolMessageText(owner, LANG(textId)); }

void ShowToolMessageText(HWND owner, const std::wstring& text) {
    ShowToolMessageDialog(text.c_str(), LANG(L"DeviceInfo_Message_ClueOn").c_str(), owner, 0,
                          kvui::MB_ICONKIND_EXCLAMATION);
}
