// Voice talk with one vehicle: the voice button toggles it on the UI thread,
// the device tree's menu through a voice worker. One toggle both switches the
// talk to another vehicle and, on the talking vehicle (or an offline one),
// ends it. The talk state (vehicle node and device) is the voice lock's; the
// tree row and the voice button show it on the UI thread.
#include "control/Dravlink.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/TreeIcons.h"
#include "preview/KvPreview.h"
#include "preview/SVoipThread.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Window.h"

using dui::CTreeListUI;

void SVoipThread::Run() {
    if (!m_pPage) return;
    m_pPage->ToggleVoiceTalkOf(m_target);
    if (!IsStopping()) win::PostMessage(m_pPage->GetOwnerWindow(), WM_VOICE_TALK_SHOW, 0, 0);
}

namespace {

// The tree's selected node as a toggle's target; false (with the message)
// when the selection is no vehicle.
bool SelectedVehicle(CTreeListUI* tree, HWND owner, CKvPreview::VoiceTalkTarget& out) {
    TreeListNode* node = tree ? CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel())) : nullptr;
    if (!node) return false;
    if (node->kind != dui::TREENODE_VEHICLE) {
        kvui::ShowMessageDialog(owner, GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                                GetLangText(L"History_BtSelectEquipment").c_str(), 0, kvui::MB_ICONKIND_HAND);
        return false;
    }
    out = {node, std::wstring(node->key), node->state};
    return true;
}

}  // namespace

void CKvPreview::ToggleVoiceTalk(CTreeListUI* tree) {
    VoiceTalkTarget target;
    if (!SelectedVehicle(tree, m_hOwner, target)) return;
    ToggleVoiceTalkOf(target);
    ShowVoiceTalk();
}

void CKvPreview::StartVoiceWorker(CTreeListUI* tree) {
    VoiceTalkTarget target;
    if (!SelectedVehicle(tree, m_hOwner, target)) return;
    m_voipThread.reset();  // stops the previous worker (2000 ms)
    m_voipThread = std::make_unique<SVoipThread>(this, target);
    m_voipThread->Start(1);
}

void CKvPreview::ToggleVoiceTalkOf(const VoiceTalkTarget& target) {
    if (!m_pControl || !target.node) return;
    std::lock_guard<std::mutex> lock(m_voiceLock);
    TreeListNode* talking = m_talkingNode;
    if (talking) {
        m_pControl->StopTalk(m_talkingDevice);
        m_talkingNode = nullptr;
        m_talkingDevice.clear();
    }
    // The preview sound of a pane is not the talk's to end.
    AudioStateRecord audio = GetAudioState();
    if (audio.state == kAudioTalk) {
        audio.state = kAudioNone;
        SetAudioState(audio);
    }
    if (target.node == talking || target.state != 1) return;
    if (m_pControl->StartTalk(target.deviceId) != 0) return;
    audio.state = kAudioTalk;
    audio.deviceId = target.deviceId;
    SetAudioState(audio);
    m_talkingNode = target.node;
    m_talkingDevice = target.deviceId;
}

TreeListNode* CKvPreview::GetTalkingNode() {
    std::lock_guard<std::mutex> lock(m_voiceLock);
    return m_talkingNode;
}

void CKvPreview::SetVoiceButton(bool talking) {
    auto* button = m_pBtVoip ? static_cast<dui::CButtonUI*>(m_pBtVoip->GetInterface(L"Button")) : nullptr;
    if (!button) return;
    button->SetNormalImage(talking ? L"preview_btn_voip_on_nor.png" : L"preview_btn_voip_nor.png");
    button->SetHotImage(talking ? L"preview_btn_voip_on_hot.png" : L"preview_btn_voip_hot.png");
    button->SetPushedImage(talking ? L"preview_btn_voip_on_down.png" : L"preview_btn_voip_down.png");
    button->SetToolTip(GetLangText(talking ? L"PreView_BtVoiping" : L"PreView_Btvoip").c_str());
    button->Invalidate();
}

// Draws the state, whichever toggles ran meanwhile: the row that shows the
// talk icon is made to match the talking vehicle.
void CKvPreview::ShowVoiceTalk() {
    TreeListNode* now = GetTalkingNode();
    if (CTreeListUI* tree = DeviceTree()) {
        TreeListNode* shown = tree->GetTalkingNode();
        if (shown && shown != now) {
            shown->talking = false;
            shown->SetSuffix(L"");
            if (shown->row) shown->row->SetToolTip(L"");
        }
        if (now) {
            now->talking = true;
            now->SetSuffix(MAINFRM_ICON_VOIP);
            if (now->row) now->row->SetToolTip(GetLangText(L"PreView_MessageboxVoip").c_str());
        }
        tree->SetTalkingNode(now);
    }
    SetVoiceButton(now != nullptr);
}

void CKvPreview::StopVoiceTalk() {
    {
        std::lock_guard<std::mutex> lock(m_voiceLock);
        AudioStateRecord audio = GetAudioState();
        if (!m_talkingNode || audio.state != kAudioTalk || !m_pControl) return;
        m_pControl->StopTalk(m_talkingDevice);
        audio.state = kAudioNone;
        SetAudioState(audio);
        m_talkingNode = nullptr;
        m_talkingDevice.clear();
    }
    ShowVoiceTalk();
}
