// What the live-preview page asks of the main window, in one place so the
// page's library needs the main window's declaration only here. Every call
// does nothing (or answers false) without a main window.
//
// Threads: UI thread only, except where a line says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"

class CMainFrmDlg;
class CLoopViewDlg;

// Gives the main window the loop-view window (null: it has gone).
void MainWindowSetLoopView(CMainFrmDlg* pMainFrm, CLoopViewDlg* dlg);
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

// Runs `fn` under the main window's tree lock with the vehicle's data of the
// main tree (null when the vehicle is not there). Any thread; without a
// main window `fn` runs unlocked with null.
void MainWindowWithVehicle(CMainFrmDlg* pMainFrm, const std::wstring& vehicleName,
                           const std::function<void(TreeItemData*)>& fn);
// Makes the vehicle's channel nodes in the main tree when it has none yet
// (CMainFrmDlg::EnsureChannelNodes). UI thread.
void MainWindowEnsureChannelNodes(CMainFrmDlg* pMainFrm, const std::wstring& vehicleName);
// Stores an alarm with its vehicle and refreshes its tree, marker and map
// information (CMainFrmDlg::SetVehicleAlarmText).
void MainWindowSetVehicleAlarmText(CMainFrmDlg* pMainFrm, const std::wstring& deviceId, int state,
                                   const std::wstring& text, const std::wstring& timeText, int type);
// Hands an alarm to the alarm linkage (CMainFrmDlg::OnAlarmLinkage).
void MainWindowOnAlarmLinkage(CMainFrmDlg* pMainFrm, const std::wstring& deviceId, int state, int type);
// Selects a vehicle by name in every device tree (a marker was clicked).
void MainWindowSelectVehicle(CMainFrmDlg* pMainFrm, const std::wstring& vehicleName);
// Asks the address of a list row's point (CMainFrmDlg::SetDeviceInfoToJS,
// mode 0); from another thread the request is handed to the UI thread.
void MainWindowSetDeviceInfoToJS(CMainFrmDlg* pMainFrm, std::uint64_t requester, int row, const std::wstring& lat,
                                 const std::wstring& lon);
