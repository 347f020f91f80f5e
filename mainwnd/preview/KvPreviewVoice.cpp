// Voice talk with one vehicle: the voice button and the device tree's menu
// toggle it, the sound actions end it. Every request goes to the voice worker,
// which makes the control's talk calls in the order the requests came: one
// toggle both switches the talk to another vehicle and, on the talking
// vehicle (or an offline one), ends it. The talk state (vehicle node and
// device) is written by the worker alone under the voice lock, which no one
// holds across a control call; the tree row and the voice button show it on
// the UI thread.
#include "control/Dravlink.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/TreeIcons.h"
#include "preview/KvPreview.h"
#include "preview/SVoipThread.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Sync.h"
#include "win/Window.h"

using dui::CTreeListUI;

void SVoipThread::Queue(const Request& request) {
    {
        CLockerGuard lock(Lock());
        m_queue.push_back(request);
    }
    Wake();
}

size_t SVoipThread::Pending() {
    CLockerGuard lock(Lock());
    return m_queue.size() + (m_busy ? 1 : 0);
}

bool SVoipThread::Take(Request& out) {
    CLockerGuard lock(Lock());
    m_busy = !m_queue.empty();
    if (!m_busy) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

void SVoipThread::Run() {
    const HANDLE events[2] = {StopEvent(), WakeEvent()};
    while (!IsStopping()) {
        Request request;
        if (!Take(request)) {
            win::WaitForMultipleObjects(2, events, FALSE, INFINITE);
            continue;
        }
        if (request.toggle) m_pPage->ToggleVoiceTalkOf(request.target);
        else m_pPage->EndVoiceTalk();
        // Asked before the request counts as done: once nothing is pending,
        // the last state is on its way to the window.
        if (!IsStopping()) win::PostMessage(m_pPage->GetOwnerWindow(), WM_VOICE_TALK_SHOW, 0, 0);
        CLockerGuard lock(Lock());
        m_busy = false;
    }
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
    VoiceRequest request;
    if (!SelectedVehicle(tree, m_hOwner, request.target)) return;
    QueueVoiceRequest(request);
}

void CKvPreview::StopVoiceTalk() {
    // Without a talk and a request that may start one there is nothing to end.
    if (!GetTalkingNode() && PendingVoiceRequests() == 0) return;
    QueueVoiceRequest(VoiceRequest{false, {}});
}

void CKvPreview::QueueVoiceRequest(const VoiceRequest& request) {
    if (!m_pControl) return;
    if (!m_voipThread) {
        m_voipThread = std::make_unique<SVoipThread>(this);
        if (!m_voipThread->Start(1)) {
            m_voipThread.reset();
            return;
        }
    }
    m_voipThread->Queue(request);
}

size_t CKvPreview::PendingVoiceRequests() { return m_voipThread ? m_voipThread->Pending() : 0; }

void CKvPreview::SetTalking(TreeListNode* node, const std::wstring& deviceId) {
    std::lock_guard<std::mutex> lock(m_voiceLock);
    m_talkingNode = node;
    m_talkingDevice = deviceId;
}

void CKvPreview::ToggleVoiceTalkOf(const VoiceTalkTarget& target) {
    if (!m_pControl || !target.node) return;
    TreeListNode* talking = GetTalkingNode();
    EndVoiceTalk();
    if (target.node == talking || target.state != 1) return;
    if (m_pControl->StartTalk(target.deviceId) != 0) return;
    TakeAudioState(kAudioTalk, target.deviceId);
    SetTalking(target.node, target.deviceId);
}

void CKvPreview::EndVoiceTalk() {
    std::wstring device;
    {
        std::lock_guard<std::mutex> lock(m_voiceLock);
        if (!m_talkingNode) return;
        device = m_talkingDevice;
    }
    if (m_pControl) m_pControl->StopTalk(device);
    SetTalking(nullptr, std::wstring());
    // Whoever took the sound over since (a pane, the playback page) keeps it.
    ReleaseAudioState(kAudioTalk);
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

// Draws the state, whichever requests ran meanwhile: the row that shows the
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
