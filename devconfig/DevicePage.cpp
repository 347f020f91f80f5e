/*
 * Turns row clicks, selection moves and tab clicks into a current device and loads it in the
 * background. Taking an online device sets the id, raises the load flag and wakes the worker;
 * RunLoad consumes the flag, calls the page's ReadDevice and posts the returned closure to the UI
 * thread, which applies it only if the id still matches. StartPage has to come first, because
 * TakeDevice refuses to work without an owner.
 */
#include "devconfig/DevicePage.h"

#include "devconfig/ConfigDeviceId.h"
#include "devconfig/ConfigDlg.h"
#include "shell/SystemDep.h"

void CDevicePageThread::Run(void* user) {
    if (auto* page = static_cast<CDevicePage*>(user)) page->RunLoad();
}

CDevicePage::CDevicePage(std::wstring skinFile, CDravlink* control, std::wstring prefix)
    : CConfigPage(std::move(skinFile), control), m_prefix(std::move(prefix)) {}

// The worker is a member of the derived page, gone by now: each page stops
// it in its own destructor (StopPage).
CDevicePage::~CDevicePage() = default;

void CDevicePage::StartPage(CConfigDlg* owner, CDevicePageThread& worker, const wchar_t* busyLabel) {
    m_pOwner = owner;
    m_pBusy = busyLabel ? Find(busyLabel) : nullptr;
    SetBusy(false);
    m_sLastLoaded.clear();
    m_pWorker = &worker;
    worker.Start(this);
}

void CDevicePage::StopPage() {
    if (m_pWorker) m_pWorker->Stop();
    // After this, RaiseLoad wakes nothing and a second StopPage has no effect.
    m_pWorker = nullptr;
}

std::wstring CDevicePage::CurrentDeviceId() const {
    std::lock_guard<std::mutex> g(m_idMutex);
    return m_sDeviceId;
}

void CDevicePage::SetCurrent(const std::wstring& id, int online) {
    {
        std::lock_guard<std::mutex> g(m_idMutex);
        m_sDeviceId = id;
    }
    m_nOnline = online;
    ConfigDeviceId.Set(id);
}

void CDevicePage::SetBusy(bool busy) {
    if (m_pBusy) m_pBusy->SetVisible(busy);
}

void CDevicePage::RaiseLoad() {
    BeforeLoad();
    SetBusy(true);
    // Raised before Wake so that the woken worker finds it. The new id must be set by then, or the
    // worker could read the previous device. Several requests made before the worker looks become
    // one read, of the latest id.
    m_bLoad.store(true);
    if (m_pWorker) m_pWorker->Wake();
}

void CDevicePage::RunLoad() {
    // Taken before the read: a device chosen while the read runs asks again.
    if (!m_bLoad.exchange(false)) return;
    ++m_nReading;
    const std::wstring id = CurrentDeviceId();
    std::function<void()> apply = ReadDevice(id);
    PostToUi([this, id, apply = std::move(apply)] {
        // Values of a device the operator has left meanwhile are dropped.
        if (apply && id == CurrentDeviceId()) apply();
        // If B is chosen while A is being read and is still waiting, A's step takes the count from
        // 1 to 0 but finds the flag up, so the busy label stays for B.
        if (--m_nReading == 0 && !m_bLoad.load()) SetBusy(false);
    });
}

bool CDevicePage::TakeClickedDevice(dui::TNotifyUI& msg) { return TakeDevice(NodeOfRow(msg.pSender)); }

bool CDevicePage::FollowSelection(const dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (!tree || msg.pSender != tree) return false;
    dui::TreeListNode* node = SelectedNode(tree);
    // A click has taken its row already ("itemclick" comes before the selection).
    if (!node || std::wstring(node->key) == CurrentDeviceId()) return false;
    return TakeDevice(node);
}

bool CDevicePage::TakeDevice(dui::TreeListNode* node) {
    if (!node || node->kind != dui::TREENODE_VEHICLE || !m_pOwner) return false;
    // Runs before SetCurrent, so the hook can still get the previous device from CurrentDeviceId.
    OnTakingDevice(*node);
    const std::wstring id(node->key);
    SetCurrent(id, node->state);
    m_sLastLoaded = id;
    // Taking an online device here loads it even if it was the last one loaded; only the tab path
    // skips that.
    if (IsCurrentOnline()) {
        RaiseLoad();
    } else {
        if (ClearsWhenOffline()) ClearFields();
        if (ReportsOfflineClick()) ShowPrefixMessage(L"_Message_offline");
    }
    return true;
}

void CDevicePage::TakeSelectedDevice(dui::CTreeListUI* tree) {
    dui::TreeListNode* node = SelectedNode(tree);
    if (!node) return;
    const std::wstring id(node->key);
    SetCurrent(id, node->state);
    if (IsCurrentOnline()) {
        // Compared with the last loaded id because SetCurrent has just replaced the current one.
        // Returning to the tab with the same device selected therefore keeps what the fields hold.
        if (id.empty() || id == m_sLastLoaded) return;
        m_sLastLoaded = id;
        RaiseLoad();
    } else if (ClearsWhenOffline()) {
        ClearFields();
    }
}

bool CDevicePage::HandleDeviceNotify(dui::TNotifyUI& msg, dui::CTreeListUI* tree, const wchar_t* tab,
                                     const wchar_t* saveButton) {
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        // The result is dropped because true is reserved for the save button; callers save on it.
        TakeClickedDevice(msg);
        return false;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        FollowSelection(msg, tree);
        return false;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return false;
    const std::wstring name(msg.pSender->GetName());
    if (name == tab) TakeSelectedDevice(tree);
    return name == saveButton && GetOwner();
}

bool CDevicePage::CheckSaveDevice() {
    // Tested first because a page without a device also counts as offline and would show the wrong
    // message.
    if (CurrentDeviceId().empty()) {
        ShowPrefixMessage(L"_BtSelectEquipment");
        return false;
    }
    if (!IsCurrentOnline()) {
        ShowPrefixMessage(L"_Message_offline");
        return false;
    }
    return true;
}

void CDevicePage::ShowPrefixMessage(const wchar_t* ending) {
    // With the prefix "DeviceInfo" and the ending "_Message_offline", the second name is
    // "DeviceInfo_Message_offline".
    ShowMessage((m_prefix + L"_Message_ClueOn").c_str(), (m_prefix + ending).c_str());
}

void CDevicePage::ShowTypedValueRefused() { ShowPrefixMessage(L"_Message_ItemInValue"); }

bool CDevicePage::CheckNumberEdit(const wchar_t* editName, const std::wstring& field, int low, int high,
                                  bool emptyPasses) {
    dui::CEditUI* edit = FindEdit(editName);
    const std::wstring text = edit ? std::wstring(edit->GetText()) : std::wstring();
    // A missing edit is treated as empty text.
    if ((emptyPasses && text.empty()) || NumberInRange(text, low, high)) return true;
    ShowMessageText((m_prefix + L"_Message_ClueOn").c_str(), NumberRangeMessage(field, low, high));
    if (edit) {
        edit->SetFocus();
        edit->SetSelAll();
    }
    return false;
}

dui::TreeListNode* NodeOfRow(dui::CControlUI* row) {
    // Rows of another class give null, which TakeDevice refuses.
    if (!row || std::wstring(row->GetClass()) != L"ListLabelElementUI") return nullptr;
    return dui::CTreeListUI::NodeOf(row);
}

dui::TreeListNode* SelectedNode(dui::CTreeListUI* tree) {
    if (!tree) return nullptr;
    const int sel = tree->GetCurSel();
    return sel < 0 ? nullptr : dui::CTreeListUI::NodeOf(tree->GetItemAt(sel));
}
