// The tool's message box: Norvane's box (kvui::CMessageDialog) as the tool
// runs it. Every button and the box's close button answer 1, and a system
// close of the box (Alt+F4) ends the tool, as on every window of the tool.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "shell/ui/MessageDialog.h"

class CMessageDialog : public kvui::CMessageDialog {
protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

// Runs the box modally over `owner`: buttons 0 OK only, 1 OK and Cancel;
// answers 1 once it closed (0 when it could not be shown).
UINT ShowToolMessageDialog(LPCTSTR text, LPCTSTR caption, HWND owner, int buttons, int icon);

// Every input error of the tool: caption "DeviceInfo_Message_ClueOn", OK
// only, the exclamation picture; `textId` is a key of the language file.
void ShowToolMessage(HWND owner, const wchar_t* textId);
// The same box with a text made up already.
void ShowToolMessageText(HWND owner, const std::wstring& text);
