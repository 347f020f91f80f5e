// The main window's share of live video: the control's pane events, record
// state and pane menu, the close-video prompt's answers, the voice worker's
// end, the device tree's context menu, the channel look-ups the preview page
// makes in the main vehicle map, and the remote-snapshot worker.
#include "control/Dravlink.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PaneInfo.h"
#include "mainwnd/preview/PreviewMenus.h"
#include "mainwnd/preview/RemoteSnapThread.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Window.h"

using dui::CTreeListUI;

bool CMainFrmDlg::HandleLiveVideoMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_VIDEO_WND_EVENT:
        OnVideoWndEvent();
        return true;
    case WM_VIDEO_WND_RBUTTON:
        if (m_pPreview) m_pPreview->ShowPaneMenu(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case WM_RECORD_STATE:
        if (wParam) OnRecordState(*reinterpret_cast<const short*>(wParam));
        return true;
    case WM_CLOSEVIDEO_ASK:
        if (m_pPreview)
            m_pPreview->OnCloseVideoAsk(reinterpret_cast<kvui::CMessageDialog*>(wParam), static_cast<int>(lParam));
        return true;
    case WM_CLOSEVIDEO_KEEP:
        if (m_pPreview) m_pPreview->OnCloseVideoKeep(static_cast<int>(lParam));
        return true;
    case WM_CLOSEVIDEO_CLOSE: {
        // The prompt answers with this window; the worker names the prompt
        // whose pane it closes.
        auto* prompt = wParam == reinterpret_cast<WPARAM>(static_cast<dui::CWindowWnd*>(this))
                           ? nullptr
                           : reinterpret_cast<kvui::CMessageDialog*>(wParam);
        if (m_pPreview) m_pPreview->OnCloseVideoClose(static_cast<int>(lParam), prompt);
        return true;
    }
    case WM_VOICE_TALK_SHOW:
        if (m_pPreview) m_pPreview->ShowVoiceTalk();
        return true;
    default:
        return false;
    }
}

// ---- Panes and channels ------------------------------------------------------------

void CMainFrmDlg::OnVideoWndEvent() {
    CDravlink* control = GetPreviewControl();
    if (!control) return;
    const std::wstring info = control->GetWndInfo(control->GetCurWnd());
    if (!IsLivePane(info)) return;
    const std::wstring name = GetDeviceNameById(PaneValue(info, L"DEVICEID:"));
    {
        CLockerGuard lock(m_treeLock);
        if (m_mainVehicles.find(name) == m_mainVehicles.end()) return;
    }
    SelectVehicleByName(name);
}

void CMainFrmDlg::OnRecordState(short pane) {
    CDravlink* control = GetPreviewControl();
    if (!control) return;
    CLockerGuard lock(m_treeLock);
    for (auto& [name, data] : m_mainVehicles) {
        for (ChannelEntry& channel : data.channels) {
            if (!channel.node || channel.node->paneIndex != pane) continue;
            bool fromTree = false;
            for (const OpenPaneEntry& e : OpenPaneList) fromTree = fromTree || e.pane == pane;
            const std::wstring info = control->GetWndInfo(pane);
            if (fromTree && IsLivePane(info))
                channel.node->SetIcon(PaneValue(info, L"RECSTATE:") != L"0" ? MAINFRM_ICON_CHANNEL_RECORD
                                                                             : MAINFRM_ICON_CHANNEL_OPEN);
            return;
        }
    }
}

TreeListNode* CMainFrmDlg::FindChannelNodeByPaneInfo(const std::wstring& paneText) {
    if (!IsLivePane(paneText)) return nullptr;
    const std::wstring name = GetDeviceNameById(PaneValue(paneText, L"DEVICEID:"));
    const int channel = PaneNumber(paneText, L"CHN:");
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end() || channel < 0 || channel >= static_cast<int>(it->second.channels.size()))
        return nullptr;
    return it->second.channels[static_cast<size_t>(channel)].node;
}

TreeListNode* CMainFrmDlg::FindChannelNodeOfSelectedPane() {
    CDravlink* control = GetPreviewControl();
    return control ? FindChannelNodeByPaneInfo(control->GetWndInfo(control->GetCurWnd())) : nullptr;
}

bool CMainFrmDlg::GetVehicleItemData(const std::wstring& name, TreeItemData& out) {
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end()) return false;
    out = it->second;
    return true;
}

void CMainFrmDlg::GetVehicleGpsTexts(const std::wstring& name, std::wstring& longitude, std::wstring& latitude,
                                     std::wstring& speed) {
    longitude.clear(), latitude.clear(), speed.clear();
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end()) return;
    longitude = it->second.gps.longitude;
    latitude = it->second.gps.latitude;
    speed = it->second.gps.speed;
}

void CMainFrmDlg::SetChannelRecordIcon(const std::wstring& name, const std::wstring& channel, int recording) {
    if (!m_pTree) return;
    const int index = PaneNumber(L"CHN:" + channel + L"&", L"CHN:");
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end() || index < 0 || index >= static_cast<int>(it->second.channels.size())) return;
    if (TreeListNode* node = it->second.channels[static_cast<size_t>(index)].node)
        node->SetIcon(recording == 1 ? MAINFRM_ICON_CHANNEL_RECORD : MAINFRM_ICON_CHANNEL_OPEN);
}

void CMainFrmDlg::StopVoiceTalk() {
    if (m_pPreview) m_pPreview->StopVoiceTalk();
}

// ---- Device tree menu ----------------------------------------------------------------

// Answers false when no menu is shown: the notification ends there.
bool CMainFrmDlg::OnTreeMenu() {
    TreeListNode* node = m_pTree ? CTreeListUI::NodeOf(m_pTree->GetItemAt(m_pTree->GetCurSel())) : nullptr;
    if (!node || node->kind != dui::TREENODE_VEHICLE) return false;
    if (LoopViewActive.load()) {
        kvui::ShowMessageDialog(m_hWnd, GetLangText(L"DeviceInfo_Message_ClueOn").c_str(),
                                GetLangText(L"loopview_Message_nowLoopview").c_str(), 0,
                                kvui::MB_ICONKIND_EXCLAMATION);
        return false;
    }
    // The right click selected the vehicle: the other trees follow it now,
    // not when the menu is open (the sync takes the focus, which closes it).
    if (win::KillTimer(m_hWnd, TIMER_TREE_SYNC)) SyncTreeSelection();
    POINT pt{};
    win::GetCursorPos(&pt);
    auto* menu = new CMainFrmTreeMenu(node->talking, node->kind);
    menu->SetOnline(node->state);
    menu->Init(m_pTree, L"mainfrm_menu.xml", pt);
    return true;
}

// ---- Remote snapshots ---------------------------------------------------------------

void CMainFrmDlg::StartRemoteSnapshots() {
    if (m_pRemoteSnapThread) return;
    m_pRemoteSnapThread = new CRemoteSnapThread;
    m_pRemoteSnapThread->SetOwner(this);
    m_pRemoteSnapThread->Start(1);
}

void CMainFrmDlg::ApplyRemoteSnapSettings(const LocalSettingsRecord& record) {
    if (!m_pRemoteSnapThread) return;
    m_pRemoteSnapThread->SetEnabled(record.bRemoteSnap != 0);
    m_pRemoteSnapThread->SetInterval(record.RemoteSnap);
}
