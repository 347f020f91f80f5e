/*
 * Turns a chosen firmware file and the ticked devices into a batch update task, with an upload in
 * between. The request button starts the upload; while it runs, a progress event either restarts
 * the stall timer or, at 100 %, ends the upload and stores the task. The path edit is read once
 * for the upload and again for the task, which keeps only the file name. The ticks are collected
 * when the task is stored, so the tree's state at that moment counts. The tree is registered for
 * selection sync from window initialization until the window ends.
 */
#include "devconfig/KvDvrUpdateWorkParam.h"

#include "control/Dravlink.h"
#include "devconfig/DevicePage.h"
#include "devconfig/RemoteUpdate.h"
#include "devconfig/UpdateDlgChoose.h"
#include "dui/SystemDialogs.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Format.h"
#include "win/Window.h"

#include <cwchar>

namespace {
// SetTimer with an id that is already running restarts that timer instead of adding a second one,
// which is how progress events push the stall deadline back.
constexpr UINT_PTR kBatchStallTimer = 207;
}  // namespace

CKvDvrUpdateWorkParam::CKvDvrUpdateWorkParam(HINSTANCE instance, CDravlink* hiddenControl, CUpdateDlgChoose* page)
    : CSmallWindow(L"UpdateDlgSetParam.xml"), m_hInstance(instance), m_pControl(hiddenControl), m_pPage(page) {}

// The registration is dropped only while it still names this window's tree, so a tree registered
// later by another window stays in the sync.
CKvDvrUpdateWorkParam::~CKvDvrUpdateWorkParam() {
    if (program::GetExtraSyncTree().tree == m_pTree) program::SetExtraSyncTree({});
}

// The task list owns this object: the window's end leaves it to the list.
void CKvDvrUpdateWorkParam::OnFinalMessage(HWND hWnd) {
    // Done before the base class ends the window, so that the selection sync keeps no pointer to a
    // tree whose window is gone.
    if (program::GetExtraSyncTree().tree == m_pTree) program::SetExtraSyncTree({});
    dui::WindowImplBase::OnFinalMessage(hWnd);
}

void CKvDvrUpdateWorkParam::Destroy() {
    if (program::GetExtraSyncTree().tree == m_pTree) program::SetExtraSyncTree({});
    DestroyDetached();
}

// Called while the layout is built. The tree list is the one class made here; null for other names
// means that this window has no control of its own for them.
dui::CControlUI* CKvDvrUpdateWorkParam::CreateControl(LPCTSTR pstrClass) {
    return std::wstring(pstrClass) == L"ConfigTree" ? new dui::CTreeListUI : nullptr;
}

// Runs once, guarded by m_bInit. The tree is looked up first because both the sync registration
// and BuildDeviceTree need m_pTree. A control that the layout lacks, or that has another type,
// leaves its pointer null, and the later methods test for that.
void CKvDvrUpdateWorkParam::OnWindowInit() {
    if (m_bInit) return;
    m_bInit = true;
    dui::CControlUI* tree = Find(L"ConfigTree");
    m_pTree = tree ? static_cast<dui::CTreeListUI*>(tree->GetInterface(L"TreeList")) : nullptr;
    program::SetExtraSyncTree({m_pTree, this});
    dui::CControlUI* bar = Find(L"updatedlg_Progress_Load");
    m_pBar = bar ? static_cast<dui::CProgressUI*>(bar->GetInterface(L"Progress")) : nullptr;
    if (m_pBar) m_pBar->SetValue(0);
    dui::CControlUI* type = Find(L"updatedlg_cbtype");
    m_pType = type ? static_cast<dui::CComboUI*>(type->GetInterface(L"Combo")) : nullptr;
    BuildDeviceTree();
    static const std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
        {L"updatedlg_txtitle", L"DvrUpdate_txtitle"},          {L"updatedlg_txupinfo", L"DvrUpdate_txupinfo"},
        {L"updatedlg_txchoosefile", L"DvrUpdate_txfilechoose"}, {L"updatedlg_btnview", L"DvrUpdate_btnview"},
        {L"updatedlg_btnupgradestart", L"DvrUpdate_btnupstart"}, {L"updatedlg_request", L"DvrUpdate_btnconfigupgrade"}};
    for (const auto& [name, id] : kTexts)
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(id).c_str());
    if (m_pType) {
        m_pType->RemoveAll();
        m_pType->AddItem(L"updatedlg_type0", GetLangText(L"DvrUpdate_edmainboard").c_str(), 0);
        m_pType->AddItem(L"updatedlg_type1", GetLangText(L"DvrUpdate_edmianboard").c_str(), 1);
        // The first type is preselected, so StartUpgrade sends 0 unless the operator picks
        // another.
        m_pType->SelectItem(0, false, false);
    }
    // The start button stays hidden; the upload is started by updatedlg_request in Notify.
    if (dui::CControlUI* start = Find(L"updatedlg_btnupgradestart")) start->SetVisible(false);
}

// The lock is handed to Fill instead of being taken here. Fill gets both indexes, and m_devices is
// the one that SetDeviceOnline and LeaveOutOtherModels use later.
void CKvDvrUpdateWorkParam::BuildDeviceTree() {
    configtree::Fill(m_pTree, m_groups, m_devices, true, m_pControl != nullptr, m_lock);
}

void CKvDvrUpdateWorkParam::SetDeviceOnline(const DeviceInfoRecord& device) {
    CLockerGuard lock(m_lock);
    configtree::SetOnline(m_devices, device.deviceName, device.state != 0);
}

// Closing only hides the window: its tree and ticks stay for the next task.
LRESULT CKvDvrUpdateWorkParam::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER && wParam == kBatchStallTimer) {
        // Read before EndUpload, which clears the flag. A timer message that arrives after the
        // upload has already ended thus shows no error.
        const bool stalled = m_bUploading;
        EndUpload();
        if (stalled)
            kvui::ShowMessageDialog(m_hWnd, GetLangText(L"History_Message_ClueOn").c_str(),
                                    GetLangText(L"DvrUpdate_UploadError").c_str(), 0, 48);
        return 0;
    }
    if (uMsg == WM_CLOSE) {
        // Clearing the flag lets the next 100 % event show its message and store a task again. The
        // base class does not see WM_CLOSE, so the window is not destroyed, and a running upload
        // goes on with its stall timer.
        m_bUploadFinished = false;
        ShowWindow(false, false);
        return 0;
    }
    return CSmallWindow::HandleMessage(uMsg, wParam, lParam);
}

void CKvDvrUpdateWorkParam::Notify(dui::TNotifyUI& msg) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"updatedlg_btnclose") {
            // The close button takes the same way as the system's close, so both end in the hiding
            // branch of HandleMessage.
            win::SendMessage(m_hWnd, WM_CLOSE, 0, 0);
        } else if (name == L"updatedlg_btnview") {
            ChooseFile();
        } else if (name == L"updatedlg_request") {
            StartUpgrade();
        }
    } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        OnTreeItemClick(msg);
    }
}

// A click does two separate things: on a device row it selects the device in the other trees, and
// by its horizontal position it expands the row or toggles its check box. Clicks made by the sync
// stop after the first part, since the cursor position has nothing to do with them.
void CKvDvrUpdateWorkParam::OnTreeItemClick(dui::TNotifyUI& msg) {
    dui::TreeListNode* node = NodeOfRow(msg.pSender);
    if (!node || !m_pTree) return;
    if (node->kind == dui::TREENODE_VEHICLE) program::SelectDeviceInAllTrees(std::wstring(node->text), m_pTree);
    if (msg.wParam == program::kSyncItemClick || !node->row) return;  // the sync's click lies nowhere
    POINT pt{};
    win::GetCursorPos(&pt);
    win::ScreenToClient(m_hWnd, &pt);
    // The expander and check box ranges are compared with an offset from the row's left edge, so
    // the cursor is first turned into client coordinates and then made relative to the row.
    const int x = pt.x - node->row->GetPos().left;
    const dui::TreeListRange expander = m_pTree->GetExpanderRange(node);
    const dui::TreeListRange check = m_pTree->GetCheckBoxRange(node);
    // A row without an expander has its check box where the expander would be.
    if (x >= expander.left && x <= expander.right && !node->children.empty()) m_pTree->ExpandNode(node, !node->expanded);
    if (x >= check.left && x <= check.right) {
        node->ToggleCheck(node->checked ? TREELIST_UNCHECKED : TREELIST_CHECKED);
        // Passes on the state that ToggleCheck left, so ticking a group ticks everything below it
        // and unticking it clears them.
        m_pTree->SetSubtreeCheck(node, node->checked);
    }
}

void CKvDvrUpdateWorkParam::ChooseFile() {
    const int type = m_pType ? m_pType->GetCurSel() : 0;
    dui::FileDialogOptions options;
    options.owner = m_hWnd;
    options.filter = type == 0 || type == 1 ? L"bin Files(*.bin)|*.bin||" : L"bin Files(*.*)|*.*||";
    options.overwritePrompt = false;
    std::wstring path;
    // A cancelled dialog leaves the path that was there before.
    if (dui::ShowFileDialog(options, &path) && !path.empty())
        if (dui::CControlUI* edit = Find(L"updatedlg_edfile")) edit->SetText(path.c_str());
}

void CKvDvrUpdateWorkParam::EnableUpload(bool enabled) {
    for (const wchar_t* name : {L"updatedlg_btnview", L"updatedlg_btnupgradestart"})
        if (dui::CControlUI* c = Find(name)) c->SetEnabled(enabled);
}

// A file that fails the firmware check ends the start before the progress display is reset. Result
// 0 from the control means that the upload runs: the file button is locked and the stall timer
// armed. Any other result, or no control at all (-1), leaves the button usable.
void CKvDvrUpdateWorkParam::StartUpgrade() {
    dui::CControlUI* edit = Find(L"updatedlg_edfile");
    const std::wstring path = edit ? std::wstring(edit->GetText()) : std::wstring();
    if (!path.empty() && !CRemoteUpdate::CheckFirmwareFile(m_hWnd, path)) return;
    if (m_pBar) m_pBar->SetValue(0);
    if (dui::CControlUI* label = Find(L"updatedlg_progress_value")) label->SetText(L"0%");
    // GetCurSel gives -1 without a selection; max turns that into type 0.
    const short type = static_cast<short>(m_pType ? std::max(0, m_pType->GetCurSel()) : 0);
    const long r = m_pControl ? m_pControl->StartUpgrade(path, type) : -1;
    EnableUpload(r != 0);
    m_bUploading = r == 0;
    if (m_bUploading) ArmStallTimer();
}

void CKvDvrUpdateWorkParam::ArmStallTimer() {
    win::SetTimer(m_hWnd, kBatchStallTimer, CRemoteUpdate::StallTimeout(), nullptr);
}

// Also called when no upload runs; killing a timer that is not set does no harm.
void CKvDvrUpdateWorkParam::EndUpload() {
    win::KillTimer(m_hWnd, kBatchStallTimer);
    m_bUploading = false;
    EnableUpload(true);
}

// The display follows every event, but the stall timer is touched only during an upload started
// here. For example, 40 restarts the timer, and 100 ends the upload and goes on to store the task.
void CKvDvrUpdateWorkParam::ShowUploadProgress(long percent) {
    if (m_pBar) m_pBar->SetValue(static_cast<int>(percent));
    if (dui::CControlUI* label = Find(L"updatedlg_progress_value"))
        label->SetText(win::Format(L"%ld%s", percent, L"%").c_str());
    if (m_bUploading) {
        if (percent == 100) EndUpload();
        else ArmStallTimer();
    }
    if (percent != 100 || m_bUploadFinished) return;
    // Set before the dialog, so that a repeated 100 % event returns above instead of storing the
    // task twice.
    m_bUploadFinished = true;
    EnableUpload(true);
    kvui::ShowMessageDialog(m_hWnd, GetLangText(L"History_Message_ClueOn").c_str(),
                            GetLangText(L"DvrUpdate_UploadSuccess").c_str(), 0, 48);
    SetTask();
}

// Rebuilds the set from the tree each time. Group nodes are skipped even when ticked, and the set
// keeps a device id once if several nodes carry it.
void CKvDvrUpdateWorkParam::CollectCheckedDevices() {
    m_checked.clear();
    if (!m_pTree) return;
    m_pTree->ForEachNode([&](dui::TreeListNode* node) {
        if (node->kind == dui::TREENODE_VEHICLE && node->checked) m_checked.insert(std::wstring(node->key));
    });
}

// Cuts at the last dot, then at the last underscore: "AB_C4_1.0.3.bin" gives the stem
// "AB_C4_1.0.3" and the model "AB_C4". A name without an underscore gives an empty model, which
// LeaveOutOtherModels takes as no restriction.
std::wstring CKvDvrUpdateWorkParam::FirmwareModel(const std::wstring& file) {
    const std::wstring stem = file.substr(0, file.rfind(L'.'));
    const size_t cut = stem.rfind(L'_');
    return cut == std::wstring::npos ? std::wstring() : stem.substr(0, cut);
}

std::vector<std::wstring> CKvDvrUpdateWorkParam::LeaveOutOtherModels(const std::wstring& file) {
    std::vector<std::wstring> left;
    const std::wstring model = FirmwareModel(file);
    if (model.empty()) return left;
    auto same = [&model](const wchar_t* other) { return wcscasecmp(other, model.c_str()) == 0; };
    // The model as the device last reported it (the device's record, on this thread).
    auto modelOf = [](const std::wstring& deviceId) {
        auto d = DeviceMap.find(deviceId);
        // A device without a record gets an empty model. It matches no file model, so once the
        // file is bound to a model such a device is left out too.
        return d == DeviceMap.end() ? L"" : d->second.model;
    };
    CLockerGuard guard(m_lock);
    // Only a name that is some recorder's model binds the file to it ("NV-ALL_..." goes to all).
    bool named = false;
    for (const auto& [name, v] : m_devices) named = named || same(modelOf(v.deviceId));
    if (!named) return left;
    for (const auto& [name, v] : m_devices) {
        // erase returns 0 for a device that was not ticked, so only devices really taken out of
        // the task are named to the operator.
        if (same(modelOf(v.deviceId)) || !m_checked.erase(v.deviceId)) continue;
        left.push_back(name);
    }
    return left;
}

std::wstring CKvDvrUpdateWorkParam::OtherModelText(const std::vector<std::wstring>& names) {
    std::wstring text = GetLangText(L"DvrUpdate_OtherModel");
    for (const std::wstring& name : names) text += L" " + name;
    return text;
}

// Works from the window's present state and returns silently without a file name or a ticked
// device. Devices drop out in two steps, first by model and then by an id that cannot be listed,
// and the closing message names both kinds.
void CKvDvrUpdateWorkParam::SetTask() {
    dui::CControlUI* edit = Find(L"updatedlg_edfile");
    const std::wstring path = edit ? std::wstring(edit->GetText()) : std::wstring();
    if (path.empty()) return;
    // Both slash kinds count as separators, so "C:\fw\AB_1.bin" gives "AB_1.bin".
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (file.empty()) return;
    CollectCheckedDevices();
    if (m_checked.empty()) return;
    const std::vector<std::wstring> otherModel = LeaveOutOtherModels(file);
    if (m_checked.empty()) {
        kvui::ShowMessageDialog(m_hWnd, GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                                OtherModelText(otherModel).c_str(), 0, 48);
        return;
    }
    std::vector<std::wstring> refused;
    const std::wstring list =
        CUpdateDlgChoose::JoinTaskList(std::vector<std::wstring>(m_checked.begin(), m_checked.end()), &refused);
    // The count must match the joined list: with five devices ticked and one refused, the list
    // holds four and the count is 4.
    const short count = static_cast<short>(m_checked.size() - refused.size());
    // A device id holding the separator would turn into other devices: the
    // task is written for the others only, and the operator is told.
    long r = -1;
    // With each id refused or no control, r stays -1 and the message reports an error.
    if (count > 0 && m_pControl) r = m_pControl->SetUpdateTask(0, file, count, list);
    std::wstring text = GetLangText(r == 0 ? L"DvrUpdate_ConfigSuccess" : L"DvrUpdate_ConfigError");
    if (!refused.empty()) {
        text += L"\n" + GetLangText(L"DvrUpdate_IdWithSeparator");
        for (const std::wstring& id : refused) text += L" " + id;
    }
    if (!otherModel.empty()) text += L"\n" + OtherModelText(otherModel);
    kvui::ShowMessageDialog(m_hWnd, GetLangText(L"PathConfig_Message_ClueOn").c_str(), text.c_str(), 0, 48);
}
