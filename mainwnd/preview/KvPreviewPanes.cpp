// The video panes of the live-preview page: opening and closing device-tree
// channels in the control's panes, recording, snapshots and the preview
// sound of the selected pane, and the live-video share of the page's
// notifications (the tree's double click and menu, the pane menu, the pane
// buttons).
#include "control/AxControl.h"
#include "control/Dravlink.h"
#include "mainwnd/TreeIcons.h"
#include "preview/KvPreview.h"
#include "preview/LoopViewDlg.h"
#include "preview/MainWindowCalls.h"
#include "preview/PreviewMenus.h"
#include "shell/SavePaths.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Clock.h"
#include "win/Path.h"
#include "win/Window.h"

using dui::CControlUI;
using dui::CTreeListUI;

namespace {

// Pane buttons of the page.
constexpr const wchar_t* kPaneButtons[] = {L"Preview_BtWnd", L"Preview_btSnap", L"Preview_btvoip",
                                           L"Preview_btRecord", L"Preview_btCloseAll"};

// The vehicle node of a channel node, or null.
TreeListNode* VehicleOf(TreeListNode* channel) {
    if (!channel || channel->kind != dui::TREENODE_CHANNEL) return nullptr;
    TreeListNode* vehicle = channel->parent;
    // A channel that hangs under anything but a vehicle counts as having none. Callers rely on
    // this null to turn away null nodes and nodes of other kinds in one test.
    return vehicle && vehicle->kind == dui::TREENODE_VEHICLE ? vehicle : nullptr;
}

// A day folder of a vehicle under `base`, made when missing; empty when it
// cannot be made. The vehicle's name is text from outside.
std::wstring VehicleDayFolder(const std::wstring& base, const std::wstring& name, const SYSTEMTIME& now) {
    std::wstring folder = base + L"\\" + win::SafePathComponent(name);
    // Each level is made and checked in turn, so the day folder is tried only once the vehicle's
    // folder is there. Callers take the empty result as a failure and write no file.
    if (!CreateFolderPath(folder)) return std::wstring();
    folder += L"\\" + DayFolderName(now);
    if (!CreateFolderPath(folder)) return std::wstring();
    return folder;
}

POINT CursorPos() {
    // Starts at 0,0, which is what the caller gets if the position cannot be read.
    POINT pt{};
    win::GetCursorPos(&pt);
    return pt;
}

}  // namespace

// Looked up by name at every call, so no pointer to the tree is kept here. Null when the window
// has no such control or it is no tree list; the open and close methods then do nothing.
CTreeListUI* CKvPreview::DeviceTree() const {
    CControlUI* c = FindInWindow(L"MainfrmTree");
    return c ? static_cast<CTreeListUI*>(c->GetInterface(L"TreeList")) : nullptr;
}

// Returns the control's description of the selected pane, from which the callers read fields such
// as DEVICEID: and CHN:. Without a control the text is empty and the pane argument is left as it
// was, so callers set it beforehand.
std::wstring CKvPreview::SelectedPaneText(short* pane) {
    if (!m_pControl) return std::wstring();
    const short cur = m_pControl->GetCurWnd();
    if (pane) *pane = cur;
    return m_pControl->GetWndInfo(cur);
}

// Updates the tree node only; the control's pane must be closed by the caller. The pane number is
// lost here, so anything that still needs it, such as UntrackPane, has to use it first. A channel
// that is recording keeps its icon.
void CKvPreview::MarkChannelClosed(TreeListNode* node) {
    node->paneIndex = -1;
    node->videoOpen = false;
    if (!node->recording) node->SetIcon(MAINFRM_ICON_CHANNEL_CLOSE);
}

// ---- Opening and closing ------------------------------------------------------

void CKvPreview::ToggleChannelVideo(TreeListNode* node) {
    TreeListNode* vehicle = VehicleOf(node);
    // With vehicle state 0 nothing happens in either direction: the channel is neither opened nor
    // closed.
    if (!DeviceTree() || !m_pControl || !vehicle || vehicle->state == 0) return;
    if (node->videoOpen) {
        // Kept in a local because MarkChannelClosed sets the node's index to -1.
        const int pane = node->paneIndex;
        m_pControl->SetCurWnd(static_cast<short>(pane));
        m_pControl->CloseWnd(static_cast<short>(pane));
        UntrackPane(pane);
        MarkChannelClosed(node);
        return;
    }
    // A pane that shows another channel of the tree gives it up first.
    const short cur = m_pControl->GetCurWnd();
    // At most one entry is taken out, and the loop ends right after the erase, which makes the
    // iterator invalid.
    for (auto it = OpenPaneList.begin(); it != OpenPaneList.end(); ++it) {
        if (it->pane != cur) continue;
        m_pControl->CloseVideo();
        if (it->node) MarkChannelClosed(it->node);
        UntrackPane(cur);
        OpenPaneList.erase(it);
        break;
    }
    // The option is meant for this one open: it is set just before and put back to -1 whatever the
    // result, so later opens by other code do not inherit it.
    m_pControl->SetOpenOption(static_cast<short>(m_settings.VideoSlowTime));
    const long result = m_pControl->OpenVideo(std::wstring(vehicle->key), static_cast<short>(node->value));
    m_pControl->SetOpenOption(-1);
    // Zero means success. On failure the channel that held the pane before is already closed and
    // is not brought back.
    if (result != 0) {
        node->videoOpen = false;
        return;
    }
    node->videoOpen = true;
    // Must be set before TrackOpenedPane, which files the idle entry under the node's pane index.
    node->paneIndex = m_pControl->GetCurWnd();
    if (!node->recording) node->SetIcon(MAINFRM_ICON_CHANNEL_OPEN);
    OpenPaneList.push_back({cur, node});
    TrackOpenedPane(node);
}

// Leaves the idle entry alone, so callers remove it first, while paneIndex still names the pane.
// OnCloseVideoClose does so by erasing the entry itself before it calls this.
void CKvPreview::CloseChannelVideo(TreeListNode* node) {
    if (!DeviceTree() || !m_pControl || !VehicleOf(node)) return;
    m_pControl->SetCurWnd(static_cast<short>(node->paneIndex));
    m_pControl->CloseWnd(static_cast<short>(node->paneIndex));
    MarkChannelClosed(node);
}

void CKvPreview::ClosePreviewOfSelectedPane() {
    if (!m_pMainFrm) return;
    TreeListNode* node = MainWindowChannelOfSelectedPane(m_pMainFrm);
    if (!node) return;
    UntrackPane(node->paneIndex);
    CloseChannelVideo(node);
}

void CKvPreview::CloseAllPanes() {
    if (!DeviceTree() || !m_pMainFrm || !m_pControl) return;
    // Every pane the control can have, whatever the current split.
    for (long pane = 0; pane < 64; ++pane) {
        TreeListNode* node = MainWindowChannelOfPane(m_pMainFrm, m_pControl->GetWndInfo(pane));
        // VehicleOf also answers null for a null node, so it has to stand before the videoOpen
        // test.
        if (!VehicleOf(node) || !node->videoOpen) continue;
        m_pControl->CloseWnd(static_cast<short>(node->paneIndex));
        UntrackPane(node->paneIndex);
        MarkChannelClosed(node);
    }
    // The button may still offer to stop a recording, so its hint goes back to the one for
    // starting.
    if (m_pBtRecord) m_pBtRecord->SetToolTip(GetLangText(L"PreView_BtOpenRecord").c_str());
}

void CKvPreview::OpenAllVideoOfVehicle(TreeListNode* vehicle) {
    TreeItemData data;
    if (!m_pMainFrm || !m_pControl || !vehicle) return;
    // Comes before the data is read, since channels without a node are skipped below.
    MainWindowEnsureChannelNodes(m_pMainFrm, std::wstring(vehicle->text));
    if (!MainWindowVehicleData(m_pMainFrm, std::wstring(vehicle->text), data)) return;
    const int panes = m_pControl->GetWndNum();
    int cursor = 0;
    // The cursor only moves forward. With 4 panes, 0 and 2 of them live, and three closed
    // channels, the first goes to pane 1, the second to pane 3, and the third finds the cursor at
    // 4 and ends the loop. A channel that fails to open still uses up its pane for this run.
    for (const ChannelEntry& channel : data.channels) {
        if (!channel.node || channel.node->videoOpen) continue;
        // The next pane without live video takes the channel.
        while (cursor < panes && IsLivePane(m_pControl->GetWndInfo(cursor))) ++cursor;
        if (cursor >= panes) return;
        // ToggleChannelVideo opens in the control's current pane, so the free pane has to be
        // selected first.
        m_pControl->SetCurWnd(static_cast<short>(cursor));
        ToggleChannelVideo(channel.node);
        ++cursor;
    }
}

void CKvPreview::CloseAllVideoOfVehicle(TreeListNode* vehicle) {
    TreeItemData data;
    if (!m_pMainFrm || !vehicle || !MainWindowVehicleData(m_pMainFrm, std::wstring(vehicle->text), data)) return;
    for (const ChannelEntry& channel : data.channels) {
        if (!channel.node) continue;
        // Done for closed channels too; UntrackPane returns at once for a pane it has no entry
        // for. It precedes the close, which resets the index.
        UntrackPane(channel.node->paneIndex);
        if (channel.node->videoOpen) CloseChannelVideo(channel.node);
        channel.node->paneIndex = -1;
    }
}

// ---- Recording, snapshots, sound --------------------------------------------------

int CKvPreview::StartManualRecord() {
    // Works as a toggle on the selected pane. It returns 1 when there is no live pane or no
    // folder, and 0 once a stop or start was requested; whether the start succeeded shows only in
    // the button's hint and the channel's icon.
    if (!m_pMainFrm || !m_pControl) return 1;
    const std::wstring info = SelectedPaneText();
    if (!IsLivePane(info)) return 1;
    const std::wstring name = GetDeviceNameById(PaneValue(info, L"DEVICEID:"));
    const std::wstring channel = PaneValue(info, L"CHN:");
    // The control's own pane text decides between stop and start, so no separate recording flag
    // has to be kept in step with it.
    if (PaneValue(info, L"RECSTATE:") == L"1") {
        m_pControl->StopRecord();
        if (m_pBtRecord) m_pBtRecord->SetToolTip(GetLangText(L"PreView_BtOpenRecord").c_str());
        MainWindowSetChannelRecordIcon(m_pMainFrm, name, channel, 0);
        return 0;
    }
    SYSTEMTIME now;
    win::GetLocalTime(&now);
    const std::wstring folder = VehicleDayFolder(GetRecordSavePath(), name, now);
    if (folder.empty()) return 1;
    const std::wstring file = folder + L"\\" + RecordFileName(name, now, PaneNumber(info, L"CHN:"));
    if (m_pControl->StartRecord(file) == 0) {
        if (m_pBtRecord) m_pBtRecord->SetToolTip(GetLangText(L"PreView_BtCloseRecord").c_str());
        MainWindowSetChannelRecordIcon(m_pMainFrm, name, channel, 1);
    }
    return 0;
}

// Returns 1 when no picture could be attempted and otherwise the control's own result, where
// SnapshotWithMessage reads 0 as success.
long CKvPreview::Snapshot() {
    if (!m_pMainFrm || !m_pControl) return 1;
    const std::wstring info = SelectedPaneText();
    if (!IsLivePane(info)) return 1;
    const std::wstring name = GetDeviceNameById(PaneValue(info, L"DEVICEID:"));
    SYSTEMTIME now;
    win::GetLocalTime(&now);
    const std::wstring folder = VehicleDayFolder(GetPictureSavePath(), name, now);
    if (folder.empty()) return 1;
    std::wstring longitude, latitude, speed;
    MainWindowVehicleGps(m_pMainFrm, name, longitude, latitude, speed);
    LocalSettingsRecord settings;
    // Read anew for each picture, so a changed picture format counts at once, without waiting for
    // m_settings to be refreshed.
    MainWindowLocalSettings(m_pMainFrm, settings);
    const std::wstring file = SnapshotFileName(name, now, PaneNumber(info, L"CHN:"), longitude, latitude, speed,
                                               settings.CheckJPG == 1 ? L".jpg" : L".bmp");
    return m_pControl->Snapshot(folder + L"\\" + file);
}

void CKvPreview::SnapshotWithMessage() {
    if (!m_pMainFrm) return;
    const long result = Snapshot();
    kvui::ShowMessageDialog(m_hOwner, GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                            GetLangText(result == 0 ? L"MainFrm_Messagebox_SnapSucceed"
                                                    : L"MainFrm_Messagebox_SnapError")
                                .c_str(),
                            0, kvui::MB_ICONKIND_HAND);
}

void CKvPreview::ToggleSound() {
    if (!m_pControl) return;
    short pane = 0;
    const std::wstring info = SelectedPaneText(&pane);
    if (!IsLivePane(info)) return;
    const std::wstring device = PaneValue(info, L"DEVICEID:");
    const AudioStateRecord audio = GetAudioState();
    // Only the very pane that is heard is switched off. If pane 2 of a device plays and pane 3 of
    // the same device is selected, the test fails on the pane and the sound is opened for pane 3
    // instead.
    if (audio.state == kAudioPreview && audio.deviceId == device && audio.soundPane == pane) {
        m_pControl->CloseSound();
        SetAudioState({kAudioNone, audio.deviceId, audio.soundPane});
        return;
    }
    // Skipped only when the preview sound of another device is playing. StopVoiceTalk merely
    // queues a request, so the worker may end the talk after OpenSound below has run; it then
    // releases the audio state as kAudioTalk.
    if (audio.state != kAudioPreview || audio.deviceId == device) StopVoiceTalk();
    if (m_pControl->OpenSound() == 0) {
        SetAudioState({kAudioPreview, device, pane});
        return;
    }
    // A pane whose video has no sound keeps the state as it was (taking it
    // would make the menu offer to close a sound nobody hears); the operator
    // is told why nothing is heard.
    kvui::ShowMessageDialog(m_hOwner, GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                            GetLangText(L"PreView_MessageNoAudio").c_str(), 0, kvui::MB_ICONKIND_HAND);
}

// Without a control the reader is given an empty text.
void CKvPreview::GetSelectedPaneState(PaneState& out) { ReadPaneState(SelectedPaneText(), out); }

int CKvPreview::SelectedPane() { return m_pControl ? m_pControl->GetCurWnd() : -1; }

void CKvPreview::ShowPaneMenu(int x, int y) {
    if (!m_pRoot) return;
    auto* menu = new CPreviewRBMenu(this);
    menu->Init(m_pRoot, L"Preview_menu_rbutton.xml", POINT{x, y});
}

// ---- Notifications -------------------------------------------------------------------

bool CKvPreview::RefuseDuringLoopView() {
    if (!LoopViewActive.load()) return false;
    kvui::ShowMessageDialog(m_hOwner, GetLangText(L"DeviceInfo_Message_ClueOn").c_str(),
                            GetLangText(L"loopview_Message_nowLoopview").c_str(), 0, kvui::MB_ICONKIND_EXCLAMATION);
    return true;
}

// Returns true when the notification is used up here and false when other handlers should still
// see it. Row activations and both menu prefixes are used up even if nothing was done.
bool CKvPreview::NotifyLiveVideo(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    CTreeListUI* tree = DeviceTree();
    if (type == DUI_MSGTYPE_ITEMACTIVATE) {
        // Only the channel rows of the device tree open video.
        if (!tree || !msg.pSender || std::wstring(msg.pSender->GetClass()) != L"ListLabelElementUI" ||
            tree->GetItemIndex(msg.pSender) < 0)
            return true;
        TreeListNode* node = CTreeListUI::NodeOf(msg.pSender);
        if (!node || node->kind != dui::TREENODE_CHANNEL) return true;
        if (!RefuseDuringLoopView()) ToggleChannelVideo(node);
        return true;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (type.rfind(L"Mainfrm_Menu_", 0) == 0) {
        TreeListNode* node = tree ? CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel())) : nullptr;
        // Stands before the null test because ToggleVoiceTalk reads the selection itself. The
        // empty branch after it keeps a null node from the branches that use it.
        if (type == L"Mainfrm_Menu_Voip") {
            ToggleVoiceTalk(tree);
        } else if (!node) {
        } else if (type == L"Mainfrm_Menu_AllOpen") {
            OpenAllVideoOfVehicle(node);
        } else if (type == L"Mainfrm_Menu_AllClose") {
            CloseAllVideoOfVehicle(node);
        } else if (type == L"Mainfrm_Menu_Open") {
            // The toggle would close a channel that is already open, so it is called only for a
            // closed one.
            if (!node->videoOpen) ToggleChannelVideo(node);
        } else if (type == L"Mainfrm_Menu_Close") {
            // CloseChannelVideo does nothing for a node without a vehicle; testing that first
            // keeps the idle entry from being removed while the video stays open.
            if (node->videoOpen && VehicleOf(node)) {
                UntrackPane(node->paneIndex);
                CloseChannelVideo(node);
            }
        }
        return true;
    }
    if (type == L"Preview_Menu_ClosePreview") ClosePreviewOfSelectedPane();
    else if (type == L"Preview_Menu_OpenRecord") StartManualRecord();
    else if (type == L"Preview_Menu_OpenAudio") ToggleSound();
    else if (type == L"Preview_Menu_Snap") SnapshotWithMessage();
    if (type.rfind(L"Preview_Menu_", 0) == 0) return true;

    if (type != DUI_MSGTYPE_CLICK || !msg.pSender) return false;
    const std::wstring name = msg.pSender->GetName();
    if (name == L"Preview_BtWnd") {
        auto* menu = new CPreviewWndMenu;
        menu->Init(msg.pSender, L"Preview_menu_Wnd.xml", CursorPos());
    } else if (name == L"Preview_btSnap") {
        SnapshotWithMessage();
    } else if (name == L"Preview_btvoip") {
        ToggleVoiceTalk(tree);
    } else if (name == L"Preview_btRecord") {
        StartManualRecord();
    } else if (name == L"Preview_btCloseAll") {
        // Loop view, which comes with its own window, is stopped first.
        if (m_pLoopView) m_pLoopView->StopLoopView();
        CloseAllPanes();
    }
    // The list must name each button handled above: one left out would act on its click and still
    // be reported as not handled.
    for (const wchar_t* button : kPaneButtons)
        if (name == button) return true;
    return false;
}
