/*
 * Carries out commands on the recorder selected in the device tree: reboot, factory settings,
 * update, power, disk formatting and manual recording. Notify sends button clicks through
 * CheckSelection to OnClick, which settles the vehicle before a command starts. ReadDevice fetches
 * the disks and the recording state and returns a function that fills the controls. Formatting is
 * a chain over m_formatQueue: FormatNextDisk starts one disk, and the final result in
 * OnFormatProgress removes that disk and calls FormatNextDisk again. m_formatDevice marks a run in
 * progress, so emptying it makes OnFormatProgress ignore further results.
 */
#include "devconfig/RemoteControl.h"

#include <algorithm>

#include "control/Dravlink.h"
#include "devconfig/ConfigDlg.h"
#include "devconfig/ParamText.h"
#include "devconfig/RemotePoweroff.h"
#include "devconfig/RemoteUpdate.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

constexpr const wchar_t* kTab = L"Config_Device_Control";
constexpr const wchar_t* kSelectCaption = L"NetWorkConfig_Message_ClueOn";
constexpr const wchar_t* kCommandCaption = L"PathConfig_Message_ClueOn";
// Control names put one digit behind a fixed 0: channel 8 gives "RemoteControl_Op_08", but 10
// would give "RemoteControl_Op_010". Raising this above 9 needs another way to form the names.
constexpr int kChannelBoxes = 8;
constexpr DWORD kModalStyle = 0x96C80000;

}  // namespace

CRemoteControl::CRemoteControl(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"NetWorkConfig") {}

// Members of this class are destroyed before the base destructor runs, so the page is stopped here
// while everything its load uses still exists.
CRemoteControl::~CRemoteControl() { StopPage(); }

void CRemoteControl::InitPage(CConfigDlg* owner) {
    SetOwnTexts({L"RemoteControl_btn_dydd", L"RemoteControl_btn_sysd", L"RemoteControl_btn_factorysetting",
                 L"RemoteControl_btn_reset", L"RemoteControl_btn_update", L"RemoteControl_btn_format",
                 L"RemoteControl_btn_GSensorCalibration"});
    SetTexts({{L"RemoteControl_List_Media", L"RemoteControl_list_Media"},
              {L"RemoteControl_List_Capacity", L"RemoteControl_list_Capacity"},
              {L"RemoteControl_List_FormatProgress", L"RemoteControl_list_FormatProgress"},
              {L"RemoteControl_List_FormatInfo", L"RemoteControl_list_FormatInfo"},
              {L"RemoteControl_List_FormatStatus", L"RemoteControl_list_FormatStatus"},
              {L"RemoteControl_btn_all", L"RemoteControl_btn_allyesOrno"},
              {L"RemoteControl_btn_set", L"RemoteControl_btn_setrecord"},
              {L"RemoteControl_text_record", L"RemoteControl_btn_manualrecord"}});
    // Calibration stays hidden: the recorders answer it without acting on it.
    SetVisible(L"RemoteControl_btn_GSensorCalibration", false);
    // Looked up before StartPage, because a load fills this list. The pointer may be null, which
    // ClearDiskList and FillDiskList both test.
    m_pDiskList = dui::As<dui::CListUI>(Find(L"RemoteControl_List_Format"), L"List");
    StartPage(owner, m_worker, L"RemoteControl_Label_Schedule");
}

dui::COptionUI* CRemoteControl::ChannelBox(int channel) const {
    return FindOption(win::Format(L"RemoteControl_Op_0%d", channel).c_str());
}

// ---- notifications ---------------------------------------------------------------

void CRemoteControl::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        TakeClickedDevice(msg);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        FollowSelection(msg, tree);
        return;
    }
    // The owner is tested here for all clicks; OpenRemoteUpdate and OpenPoweroff use m_pOwner
    // without a test of their own.
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_pOwner) return;
    if (!CheckSelection(tree)) return;
    OnClick(std::wstring(msg.pSender->GetName()), tree);
}

void CRemoteControl::OnTakingDevice(const dui::TreeListNode& node) {
    // The boxes come in two sizes, four or eight: a six-channel vehicle shows all eight. An
    // offline vehicle leaves them as they are.
    if (node.state == 1) ShowChannelOptions(node.channelCount > 4);
}

// Every click first needs an online device selected in the tree.
bool CRemoteControl::CheckSelection(dui::CTreeListUI* tree) {
    // With nothing selected the click is dropped silently; the messages below are for a selected
    // node that is no vehicle or is not online.
    if (!tree || tree->GetCurSel() < 0) return false;
    dui::TreeListNode* node = SelectedNode(tree);
    if (!node || node->kind != dui::TREENODE_VEHICLE) {
        ShowMessage(kSelectCaption, L"NetWorkConfig_BtSelectEquipment");
        return false;
    }
    if (node->state != 1) {
        ShowMessage(kSelectCaption, L"NetWorkConfig_Message_offline");
        return false;
    }
    return true;
}

void CRemoteControl::OnClick(const std::wstring& name, dui::CTreeListUI* tree) {
    if (name == kTab) return TakeSelectedDevice(tree);
    // Every command acts on the vehicle highlighted now. A selection the
    // page has not followed yet is taken first; the disks and channel boxes
    // shown then belong to another vehicle, so their commands wait for the load.
    dui::TreeListNode* node = SelectedNode(tree);
    if (!node) return;
    const Vehicle vehicle{node->key, node->text};
    if (vehicle.id != CurrentDeviceId()) {
        TakeDevice(node);
        // The remaining commands need no more than the id and name held in `vehicle`, so they go
        // on at once after the switch.
        if (name == L"RemoteControl_btn_all" || name == L"RemoteControl_btn_set" || name == L"RemoteControl_btn_format")
            return;
    }
    if (name == L"RemoteControl_btn_reset") {
        Reboot(vehicle);
    } else if (name == L"RemoteControl_btn_factorysetting") {
        RestoreFactory(vehicle);
    } else if (name == L"RemoteControl_btn_GSensorCalibration") {
        if (m_pControl) m_pControl->GSensorCalibrate(vehicle.id);
    } else if (name == L"RemoteControl_btn_format") {
        FormatSelectedDisks(vehicle);
    } else if (name == L"RemoteControl_btn_update") {
        OpenRemoteUpdate(vehicle);
    } else if (name == L"RemoteControl_btn_dydd" || name == L"RemoteControl_btn_sysd") {
        OpenPoweroff(vehicle, name == L"RemoteControl_btn_dydd");
    } else if (name == L"RemoteControl_btn_all") {
        ToggleAllChannels(tree);
    } else if (name == L"RemoteControl_btn_set") {
        SetRecordState(tree);
    }
}

std::wstring CRemoteControl::VehicleText(const std::wstring& name, const wchar_t* textId) {
    return GetLangText(L"RemoteControl_msg_Vehicle") + L": " + name + L"\n" + GetLangText(textId);
}

// Callers go on only when the answer is 1; with any other result they return before sending a
// command.
UINT CRemoteControl::Confirm(const Vehicle& vehicle, const wchar_t* textId) const {
    return kvui::ShowMessageDialog(m_pOwner ? m_pOwner->GetHWND() : nullptr, GetLangText(kCommandCaption).c_str(),
                                   VehicleText(vehicle.name, textId).c_str(), 1, 48);
}

void CRemoteControl::Reboot(const Vehicle& vehicle) {
    if (Confirm(vehicle, L"RemoteControl_msg_reset") != 1) return;
    // Without a control object the result is -1, so the operator sees the failure text rather than
    // nothing. RestoreFactory works the same way.
    const long r = m_pControl ? m_pControl->RebootDevice(vehicle.id) : -1;
    ShowBox(kCommandCaption, r == 0 ? L"PathConfig_Message_Rebootok" : L"PathConfig_Message_Rebootfailed", 0, 16);
}

void CRemoteControl::RestoreFactory(const Vehicle& vehicle) {
    if (Confirm(vehicle, L"RemoteControl_msg_factorysetting") != 1) return;
    const long r = m_pControl ? m_pControl->RestoreFactory(vehicle.id) : -1;
    ShowBox(kCommandCaption, r == 0 ? L"PathConfig_Message_factoryok" : L"PathConfig_Message_factoryfailed", 0, 16);
}

// ---- load ------------------------------------------------------------------------------

std::vector<DiskRecord> CRemoteControl::ParseDiskInfo(const std::wstring& answer) {
    // Disk records are separated by '&'. The record "DISKEXIEST:1 DISKINDEX:0 CAPABILITY:1000
    // FREESIZE:400" gives index '0', capacity 1000 and free size 400.
    std::vector<DiskRecord> disks;
    if (answer.empty()) return disks;
    size_t start = 0;
    for (;;) {
        const size_t amp = answer.find(L'&', start);
        const std::wstring record = answer.substr(start, amp == std::wstring::npos ? std::wstring::npos : amp - start);
        const std::wstring exists = devparam::FindKeyValue(record, L"DISKEXIEST:", 1);
        const size_t capAt = record.find(L"CAPABILITY:");
        const bool hasIndex = record.find(L"DISKINDEX:") != std::wstring::npos;
        // The capacity counts only when a blank follows it somewhere in the record, so a record
        // that ends in "CAPABILITY:1000" is dropped. A missing FREESIZE does not drop the record:
        // it reads as 0 and the disk shows as full.
        const bool capEnds = capAt != std::wstring::npos && record.find(L' ', capAt) != std::wstring::npos;
        const std::wstring index = devparam::FindKeyValue(record, L"DISKINDEX:", 1);
        if (exists == L"1" && hasIndex && !index.empty() && capEnds) {
            DiskRecord d;
            d.index = index[0];
            d.capacity = devparam::ReadNumber(devparam::FindKeyValue(record, L"CAPABILITY:"));
            d.freeSize = devparam::ReadNumber(devparam::FindKeyValue(record, L"FREESIZE:"));
            disks.push_back(d);
        }
        // Tested after the record is handled, so the last one, which has no '&' behind it, is
        // still read.
        if (amp == std::wstring::npos) break;
        start = amp + 1;
    }
    return disks;
}

std::function<void()> CRemoteControl::ReadDevice(const std::wstring& deviceId) {
    // Without a control object both answers are empty, which leads to an empty disk list and
    // leaves the channel boxes unchanged.
    const std::wstring disks = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"DISKINFO") : std::wstring();
    const std::wstring record =
        m_pControl ? m_pControl->GetDeviceParam(deviceId, L"MANUALRECORDSTATE") : std::wstring();
    // Parsing is finished before the function is built; the function owns its data and is the only
    // part of the read that touches controls.
    std::vector<DiskRecord> parsed = ParseDiskInfo(disks);
    return [this, parsed = std::move(parsed), record] {
        // The order matters: clearing also empties m_allDisks, and filling builds m_formatQueue,
        // so the copy can only be taken after both.
        ClearDiskList();
        FillDiskList(parsed);
        m_allDisks = m_formatQueue;
        ApplyRecordState(record);
    };
}

void CRemoteControl::ClearDiskList() {
    if (m_pDiskList) {
        m_pDiskList->RemoveAll();
        dui::SetScrollBarSkin(m_pDiskList);
        if (dui::CListHeaderUI* header = m_pDiskList->GetHeader())
            for (int i = 0; i < header->GetCount(); ++i)
                if (auto* item = dui::As<dui::CListHeaderItemUI>(header->GetItemAt(i), L"ListHeaderItem"))
                    item->SetDragable(false);
    }
    // The entries hold plain pointers to controls inside the list rows, so they must go together
    // with the rows.
    m_formatQueue.clear();
    // The rows are gone: neither the copy nor a late result may reach them.
    m_allDisks.clear();
    m_formatDevice.clear();
}

void CRemoteControl::FillDiskList(const std::vector<DiskRecord>& disks) {
    if (!m_pDiskList || !m_pm) return;
    // Counts the rows really added. A row that cannot be built or added leaves no gap, and the tag
    // stays equal to the place in the list.
    int position = 0;
    for (const DiskRecord& d : disks) {
        dui::CDialogBuilder builder;
        dui::CControlUI* row = builder.Create(L"RemoteFormat.xml", nullptr, nullptr, m_pm);
        if (!row) continue;
        auto find = [&](const wchar_t* name) { return m_pm->FindSubControlByName(row, name); };
        if (dui::CControlUI* c = find(L"RemoteFormat_Label1")) c->SetText((std::wstring(L"STORAGE_") + d.index).c_str());
        // Shows used space against capacity: capacity 1000 with 400 free gives "600M/1000M".
        if (dui::CControlUI* c = find(L"RemoteFormat_Label2"))
            c->SetText(win::Format(L"%lldM/%lldM", d.capacity - d.freeSize, d.capacity).c_str());
        if (dui::CControlUI* c = find(L"RemoteFormat_Label3")) c->SetText(GetLangText(L"RemoteFormat_Format").c_str());
        if (auto* used = dui::As<dui::CProgressUI>(find(L"RemoteFormat_Progress"), L"Progress")) {
            // The bar takes int values, so both are clamped first; a free size above the capacity
            // would make the used space negative and shows as 0 on the bar.
            used->SetMaxValue(static_cast<int>(std::clamp<long long>(d.capacity, 0, INT32_MAX)));
            used->SetValue(static_cast<int>(std::clamp<long long>(d.capacity - d.freeSize, 0, INT32_MAX)));
        }
        row->SetTag(static_cast<UINT_PTR>(position));
        if (!m_pDiskList->AddAt(row, position)) {
            // A row the list did not accept still belongs to this function and has to be deleted
            // here.
            delete row;
            continue;
        }
        ++position;
        FormatDiskRow r;
        // The index arrives as a character: '2' becomes 2, the number passed to FormatDisk and
        // compared with the disk of each result.
        r.diskIndex = d.index - L'0';
        r.check = dui::As<dui::COptionUI>(find(L"RemoteFormat_Option1"), L"Option");
        r.formatBar = dui::As<dui::CProgressUI>(find(L"RemoteFormat_Progress2"), L"Progress");
        r.status = find(L"RemoteFormat_Label4");
        r.usedText = find(L"RemoteFormat_Label2");
        r.usedBar = dui::As<dui::CProgressUI>(find(L"RemoteFormat_Progress"), L"Progress");
        r.capacity = d.capacity;
        m_formatQueue.push_back(r);
    }
}

void CRemoteControl::ClearFields() {
    ClearDiskList();
    ResetChannelOptions();
}

// ---- manual recording ------------------------------------------------------------

void CRemoteControl::ApplyRecordState(const std::wstring& answer) {
    // "1&0&1" becomes "101": boxes 1 and 3 are ticked and box 2 is unticked. Boxes beyond the end
    // of the answer keep their state, and digits after the eighth are ignored.
    std::wstring digits;
    for (wchar_t c : answer)
        if (c != L'&') digits += c;
    for (size_t i = 0; i < digits.size() && i < kChannelBoxes; ++i)
        if (dui::COptionUI* box = ChannelBox(static_cast<int>(i) + 1)) box->Selected(digits[i] == L'1');
}

std::wstring CRemoteControl::RecordStateText(const std::vector<bool>& ticked) {
    // The reverse of ApplyRecordState: ticked, unticked, ticked gives "1&0&1", and no channels
    // give an empty text.
    std::wstring text;
    for (size_t i = 0; i < ticked.size(); ++i) {
        if (i) text += L'&';
        text += ticked[i] ? L'1' : L'0';
    }
    return text;
}

void CRemoteControl::SetRecordState(dui::CTreeListUI* tree) {
    dui::TreeListNode* node = SelectedNode(tree);
    if (!node) return;
    std::vector<bool> ticked;
    // The device's own channel count sets the length, not the number of boxes shown: six channels
    // send six digits even though eight boxes are visible.
    for (int ch = 1; ch <= node->channelCount && ch <= kChannelBoxes; ++ch)
        if (dui::COptionUI* box = ChannelBox(ch)) ticked.push_back(box->IsSelected());
    const std::wstring text = RecordStateText(ticked);
    DebugLogW("RemoteControl[912]:CRemoteControl::SetRecordState", L"%s", text.c_str());
    const long r = m_pControl ? m_pControl->SetDeviceParam(std::wstring(node->key), L"MANUALRECORDSTATE", text) : -1;
    ShowMessage(kSelectCaption, r == 0 ? L"RemoteControl_msg_setRecordSuccess" : L"RemoteControl_msg_setRecordError");
}

// ---- channel boxes ------------------------------------------------------------------

void CRemoteControl::ShowChannelOptions(bool aboveFour) {
    // With the flag reset, the next press of the all button ticks the boxes, matching the unticked
    // state set below.
    m_bAllChannels = false;
    for (int ch = 1; ch <= kChannelBoxes; ++ch) {
        const bool shown = ch <= 4 || aboveFour;
        if (dui::COptionUI* box = ChannelBox(ch)) {
            box->SetVisible(shown);
            box->Selected(false);
        }
        // The labels of channels 1 to 4 are left alone because those channels are shown in either
        // case.
        if (ch > 4) SetVisible(win::Format(L"RemoteControl_Text_0%d", ch).c_str(), shown);
    }
}

// Used when the fields are cleared: unlike ShowChannelOptions it depends on no vehicle and brings
// all eight boxes back.
void CRemoteControl::ResetChannelOptions() {
    m_bAllChannels = false;
    for (int ch = 1; ch <= kChannelBoxes; ++ch) {
        if (dui::COptionUI* box = ChannelBox(ch)) {
            box->SetVisible(true);
            box->Selected(false);
        }
        if (ch > 4) SetVisible(win::Format(L"RemoteControl_Text_0%d", ch).c_str(), true);
    }
}

void CRemoteControl::ToggleAllChannels(dui::CTreeListUI* tree) {
    // The flag decides, not the ticks: if some boxes were ticked by hand, the first press ticks
    // the rest and the second unticks all.
    m_bAllChannels = !m_bAllChannels;
    dui::TreeListNode* node = SelectedNode(tree);
    // Must follow the same more-than-four rule as OnTakingDevice, so that hidden boxes are not
    // ticked.
    const int last = node && node->channelCount > 4 ? 8 : 4;
    for (int ch = 1; ch <= last; ++ch)
        if (dui::COptionUI* box = ChannelBox(ch)) box->Selected(m_bAllChannels);
}

// ---- format ---------------------------------------------------------------------------

void CRemoteControl::FormatSelectedDisks(const Vehicle& vehicle) {
    // Finished disks leave the queue. Once it is empty, the copy taken at load fills it again, so
    // the same rows can be formatted another time.
    if (m_formatQueue.empty()) m_formatQueue = m_allDisks;
    if (m_formatQueue.empty()) {
        ShowMessage(kCommandCaption, L"RemoteControl_msg_noformat");
        return;
    }
    if (Confirm(vehicle, L"RemoteControl_msg_format") != 1) return;
    // Removes the result texts of an earlier run and frees the tick boxes before the new one
    // starts.
    for (FormatDiskRow& row : m_formatQueue) {
        if (row.status) row.status->SetText(L"");
        if (row.check) row.check->SetEnabled(true);
    }
    // Has to be set before FormatNextDisk, which sends the command to this id; a refused start
    // also reaches OnFormatProgress, which ignores results while the id is empty.
    m_formatDevice = vehicle.id;
    FormatNextDisk();
}

void CRemoteControl::FormatNextDisk() {
    for (FormatDiskRow& row : m_formatQueue) {
        if (!row.check || !row.check->IsSelected()) continue;
        // The tick box is locked while its disk is formatted; OnFormatProgress unlocks it with the
        // final result.
        row.check->SetEnabled(false);
        // An accepted start ends the call here, so one disk is formatted at a time and the next
        // waits for the final result of this one.
        if (m_pControl && m_pControl->FormatDisk(m_formatDevice, static_cast<short>(row.diskIndex))) return;
        // A refused start sends no result: the disk fails here and the run goes on.
        OnFormatProgress(FormatResultRecord{static_cast<std::int16_t>(row.diskIndex), 1, 0});
        // OnFormatProgress may have erased this row and started the next disk already, so `row`
        // and the loop must not be used any further.
        return;
    }
    m_formatDevice.clear();  // no ticked disk left: the run is over
}

void CRemoteControl::OnFormatProgress(const FormatResultRecord& result) {
    // The result names no device: only the run started on the device shown counts.
    if (m_formatDevice.empty() || m_formatDevice != CurrentDeviceId()) return;
    auto it = std::find_if(m_formatQueue.begin(), m_formatQueue.end(),
                           [&](const FormatDiskRow& r) { return r.diskIndex == result.disk; });
    // A late result for a disk already removed from the queue finds no row and is ignored.
    if (it == m_formatQueue.end()) return;
    // An error ends the disk at whatever percentage it comes, and it wins over completion: error 1
    // with 100 percent shows the error text and leaves the bars as they are.
    if (result.error != 0 || result.percent == 100) {
        const bool failed = result.error != 0;
        if (it->status)
            it->status->SetText(
                GetLangText(failed ? L"RemoteControl_text_formaterror" : L"RemoteControl_text_format").c_str());
        if (!failed && it->formatBar) it->formatBar->SetValue(100);
        // A formatted disk holds nothing: its used space shows so at once.
        if (!failed && it->usedText) it->usedText->SetText(win::Format(L"0M/%lldM", it->capacity).c_str());
        if (!failed && it->usedBar) it->usedBar->SetValue(0);
        if (it->check) it->check->SetEnabled(true);
        // The finished disk is still ticked, so it must leave the queue before FormatNextDisk
        // looks for the next ticked one; otherwise the same disk would be started again. `it` is
        // invalid from here on.
        m_formatQueue.erase(it);
        FormatNextDisk();
        return;
    }
    // Reached only for results without an error and with a percentage other than 100; out-of-range
    // values are held to 0 to 100.
    if (it->formatBar) it->formatBar->SetValue(std::clamp(result.percent, 0, 100));
}

// ---- modal windows ---------------------------------------------------------------------

void CRemoteControl::OpenRemoteUpdate(const Vehicle& vehicle) {
    auto* wnd = new CRemoteUpdate(vehicle.id, vehicle.name, m_pControl);
    if (!wnd->Create(m_pOwner->GetHWND(), L"RemoteUpdate", kModalStyle, 0)) {
        // Without a created window there is no destruction to trigger the self-delete, so the
        // object is freed here.
        delete wnd;
        return;
    }
    // Set only while the modal window is open. It is reset after ShowModal because the object it
    // points to deletes itself.
    m_pRemoteUpdate = wnd;
    wnd->CenterWindow();
    wnd->ShowModal();  // the window deletes itself when destroyed
    m_pRemoteUpdate = nullptr;
}

void CRemoteControl::OpenPoweroff(const Vehicle& vehicle, bool cut) {
    // One class serves both directions: the dydd button passes 1 and opens "RemotePoweroff", the
    // sysd button passes 0 and opens "RemotePoweron".
    auto* wnd = new CRemotePoweroff(vehicle.id, vehicle.name, m_pControl, cut ? 1 : 0);
    if (!wnd->Create(m_pOwner->GetHWND(), cut ? L"RemotePoweroff" : L"RemotePoweron", kModalStyle, 0)) {
        delete wnd;
        return;
    }
    m_pPoweroff = wnd;
    wnd->CenterWindow();
    wnd->ShowModal();
    // Reset for the same reason as m_pRemoteUpdate: after the modal loop the pointer must no
    // longer be used.
    m_pPoweroff = nullptr;
}
