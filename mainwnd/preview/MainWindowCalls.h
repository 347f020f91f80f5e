// What the live-preview page asks of the main window, in one place so the
// page's library needs the main window's declaration only here.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"

class CMainFrmDlg;
namespace dui {
class CWindowWnd;
}

// ---- Live video: the main window's vehicle map and its voice talk ----
// The window object that modeless prompts answer to.
dui::CWindowWnd* MainWindowObject(CMainFrmDlg* pMainFrm);
// CMainFrmDlg::FindChannelNodeOfSelectedPane / FindChannelNodeByPaneInfo.
TreeListNode* MainWindowChannelOfSelectedPane(CMainFrmDlg* pMainFrm);
TreeListNode* MainWindowChannelOfPane(CMainFrmDlg* pMainFrm, const std::wstring& paneText);
// CMainFrmDlg::GetVehicleItemData / GetVehicleGpsTexts / SetChannelRecordIcon.
bool MainWindowVehicleData(CMainFrmDlg* pMainFrm, const std::wstring& name, TreeItemData& out);
void MainWindowVehicleGps(CMainFrmDlg* pMainFrm, const std::wstring& name, std::wstring& longitude,
                          std::wstring& latitude, std::wstring& speed);
void MainWindowSetChannelRecordIcon(CMainFrmDlg* pMainFrm, const std::wstring& name, const std::wstring& channel,
                                    int recording);

// Hides (true) or shows (false) the main window's frame around the page.
void MainWindowShowFrameParts(CMainFrmDlg* pMainFrm, bool hide);
// The main window's local settings; false when it has none to give.
bool MainWindowLocalSettings(CMainFrmDlg* pMainFrm, LocalSettingsRecord& out);
