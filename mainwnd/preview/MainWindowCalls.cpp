#include "preview/MainWindowCalls.h"

#include "mainwnd/MainFrmDlg.h"

dui::CWindowWnd* MainWindowObject(CMainFrmDlg* pMainFrm) { return pMainFrm; }

TreeListNode* MainWindowChannelOfSelectedPane(CMainFrmDlg* pMainFrm) {
    return pMainFrm ? pMainFrm->FindChannelNodeOfSelectedPane() : nullptr;
}

TreeListNode* MainWindowChannelOfPane(CMainFrmDlg* pMainFrm, const std::wstring& paneText) {
    return pMainFrm ? pMainFrm->FindChannelNodeByPaneInfo(paneText) : nullptr;
}

bool MainWindowVehicleData(CMainFrmDlg* pMainFrm, const std::wstring& name, TreeItemData& out) {
    return pMainFrm && pMainFrm->GetVehicleItemData(name, out);
}

void MainWindowVehicleGps(CMainFrmDlg* pMainFrm, const std::wstring& name, std::wstring& longitude,
                          std::wstring& latitude, std::wstring& speed) {
    longitude.clear(), latitude.clear(), speed.clear();
    if (pMainFrm) pMainFrm->GetVehicleGpsTexts(name, longitude, latitude, speed);
}

void MainWindowSetChannelRecordIcon(CMainFrmDlg* pMainFrm, const std::wstring& name, const std::wstring& channel,
                                    int recording) {
    if (pMainFrm) pMainFrm->SetChannelRecordIcon(name, channel, recording);
}

void MainWindowShowFrameParts(CMainFrmDlg* pMainFrm, bool hide) {
    if (pMainFrm) pMainFrm->ShowFrameParts(hide ? 1 : 0);
}

bool MainWindowLocalSettings(CMainFrmDlg* pMainFrm, LocalSettingsRecord& out) {
    if (!pMainFrm) return false;
    out = pMainFrm->NativeConfig();
    return true;
}
