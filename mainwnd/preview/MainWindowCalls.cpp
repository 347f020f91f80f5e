/*
 * Forwards requests from the preview page to the main window object, which comes first in each
 * call. The pointer is tested before it is used, so a missing window yields a null pointer, false,
 * cleared texts or no action. The functions keep no state; only the vehicle callback runs under a
 * lock taken here.
 */
#include "preview/MainWindowCalls.h"

#include "mainwnd/MainFrmDlg.h"

// Converting to the base class needs the full class declaration, which the header does not give
// its callers. Null stays null.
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
    // Cleared first, so that without a main window the caller gets empty texts and not its old
    // values.
    longitude.clear(), latitude.clear(), speed.clear();
    if (pMainFrm) pMainFrm->GetVehicleGpsTexts(name, longitude, latitude, speed);
}

void MainWindowSetChannelRecordIcon(CMainFrmDlg* pMainFrm, const std::wstring& name, const std::wstring& channel,
                                    int recording) {
    if (pMainFrm) pMainFrm->SetChannelRecordIcon(name, channel, recording);
}

void MainWindowShowFrameParts(CMainFrmDlg* pMainFrm, bool hide) {
    // Despite the callee's name, 1 is passed to hide the parts and 0 to show them.
    if (pMainFrm) pMainFrm->ShowFrameParts(hide ? 1 : 0);
}

bool MainWindowLocalSettings(CMainFrmDlg* pMainFrm, LocalSettingsRecord& out) {
    if (!pMainFrm) return false;
    out = pMainFrm->NativeConfig();
    return true;
}

void MainWindowWithVehicle(CMainFrmDlg* pMainFrm, const std::wstring& vehicleName,
                           const std::function<void(TreeItemData*)>& fn) {
    if (!pMainFrm) {
        // The callback runs exactly once on either path, so it must accept null.
        fn(nullptr);
        return;
    }
    // Held through the lookup and the callback: the pointer refers into the map and must not be
    // kept after `fn` returns.
    CLockerGuard lock(pMainFrm->TreeLock());
    auto it = pMainFrm->MainVehicles().find(vehicleName);
    fn(it == pMainFrm->MainVehicles().end() ? nullptr : &it->second);
}

void MainWindowEnsureChannelNodes(CMainFrmDlg* pMainFrm, const std::wstring& vehicleName) {
    if (pMainFrm) pMainFrm->EnsureChannelNodes(vehicleName);
}

void MainWindowSetVehicleAlarmText(CMainFrmDlg* pMainFrm, const std::wstring& deviceId, int state,
                                   const std::wstring& text, const std::wstring& timeText, int type) {
    if (pMainFrm) pMainFrm->SetVehicleAlarmText(deviceId, state, text, timeText, type);
}

void MainWindowOnAlarmLinkage(CMainFrmDlg* pMainFrm, const std::wstring& deviceId, int state, int type) {
    if (pMainFrm) pMainFrm->OnAlarmLinkage(deviceId, state, type);
}

void MainWindowSelectVehicle(CMainFrmDlg* pMainFrm, const std::wstring& vehicleName) {
    if (pMainFrm) pMainFrm->SelectVehicleByName(vehicleName);
}

void MainWindowSetDeviceInfoToJS(CMainFrmDlg* pMainFrm, std::uint64_t requester, int row, const std::wstring& lat,
                                 const std::wstring& lon) {
    if (pMainFrm) pMainFrm->SetDeviceInfoToJS(requester, row, lat, lon, 0, 0);
}

void MainWindowSetLoopView(CMainFrmDlg* pMainFrm, CLoopViewDlg* dlg) {
    if (pMainFrm) pMainFrm->SetLoopViewDlg(dlg);
}
