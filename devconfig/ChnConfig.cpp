// The channel page: choosing a device and a channel, reading and writing
// the two stream blocks, the copy boxes and the bit-rate and quality
// coupling of the newer kind.
#include "devconfig/ChnConfig.h"

#include "control/Dravlink.h"
#include "devconfig/ConfigDeviceId.h"
#include "devconfig/ParamText.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "win/Format.h"

// The six lists of one stream.
struct CChnConfig::Stream {
    const wchar_t* bitRate;
    const wchar_t* streamType;
    const wchar_t* bitType;
    const wchar_t* quality;
    const wchar_t* frameRate;
    const wchar_t* resolution;
    // Chooses between the m_nRec and m_nSub members and marks where the two answers differ in
    // their items.
    bool sub;
};

namespace {

const CChnConfig::Stream kMain{L"chnconfig_comb_rec_bitrate", L"chnconfig_comb_rec_streamtype",
                               L"chnconfig_comb_rec_bittype", L"chnconfig_comb_rec_quality",
                               L"chnconfig_comb_rec_framerate", L"chnconfig_comb_rec_resolution", false};
const CChnConfig::Stream kSub{L"chnconfig_comb_sub_bitrate", L"chnconfig_comb_sub_streamtype",
                              L"chnconfig_comb_sub_bittype", L"chnconfig_comb_sub_quality",
                              L"chnconfig_comb_sub_framerate", L"chnconfig_comb_sub_resolution", true};

constexpr const wchar_t* kChannelList = L"chnconfig_comb_chnnum";

void Enable(dui::CComboUI* c, bool enabled) {
    if (c) c->SetEnabled(enabled);
}

// A position the device names: -1 clears the selection; positions past the
// list leave it (the list knows no such entry). The page's own selections
// raise no notification.
void SelectQuietly(dui::CComboUI* c, int position) {
    if (c && position >= -1) c->SelectItem(position, false, false);
}

}  // namespace

CChnConfig::CChnConfig(std::wstring skinFile, CDravlink* control)
    : CDevicePage(std::move(skinFile), control, L"ChnConfig") {
    ClearBitRateLists();
}

CChnConfig::~CChnConfig() { StopPage(); }

void CChnConfig::InitPage(CConfigDlg* owner, dui::CTreeListUI* tree) {
    m_pTree = tree;
    // Notify ignores messages while this is false, so selections made during the set-up cannot
    // start a read or the coupling. It must become true last.
    m_bInit = false;
    // Holds the state the next click will apply, not the present one: the first click ticks all
    // boxes and SelectAll then flips it.
    m_bCopySelectAll = true;
    m_bValidSelectAll = true;
    m_nCopyMask = 0;
    m_pBusy = Find(L"chnconfig_Label_Schedule");
    if (m_pBusy) m_pBusy->SetVisible(false);
    SetOwnTexts({L"ChnConfig_text_chnnum", L"ChnConfig_text_bitrate", L"ChnConfig_text_streamtype",
                 L"ChnConfig_text_bittype", L"ChnConfig_text_quality", L"ChnConfig_text_framerate",
                 L"ChnConfig_text_resolution", L"ChnConfig_text_recparam", L"ChnConfig_text_subparam",
                 L"ChnConfig_text_copychn", L"ChnConfig_btn_selall", L"ChnConfig_btn_ChnSave"});
    SetTexts({{L"chnconfig_valid_copychn", L"ChnConfig_text_valiadchn"},
              {L"ChnConfig_btn_valid_selall", L"ChnConfig_btn_selall"}});
    SetVisible(L"chnconfig_valid_chn", false);
    // The page's owner decides whether reads run; the fixed lists fill first.
    StartPage(owner, m_worker, nullptr);
    // Fills the lists for the older kind until a device is chosen; LoadChannel replaces them once
    // it knows the device's kind.
    SetOldDevChnList();
    SetTexts({{L"chnconfig_text_sub_bitrate", L"ChnConfig_text_bitrate"},
              {L"chnconfig_text_sub_streamtype", L"ChnConfig_text_streamtype"},
              {L"chnconfig_text_sub_bittype", L"ChnConfig_text_bittype"},
              {L"chnconfig_text_sub_quality", L"ChnConfig_text_quality"},
              {L"chnconfig_text_sub_framerate", L"ChnConfig_text_framerate"},
              {L"chnconfig_text_sub_resolution", L"ChnConfig_text_resolution"}});
    m_bInit = true;
}

std::function<void()> CChnConfig::ReadDevice(const std::wstring&) {
    // The function keeps a bare pointer to the page, so the page must outlive any read still
    // waiting to run.
    return [this] { LoadChannel(); };
}

void CChnConfig::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (!m_bInit) return;
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_ITEMCLICK) {
        OnTreeItemClick(msg);
    } else if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"Config_Device_Chn") {
            OnTabClick(tree);
        } else if (name == L"ChnConfig_btn_ChnSave") {
            if (GetOwner()) Save();
        } else if (name == L"ChnConfig_btn_selall") {
            SelectAll(L"chnconfig_chk_chn", m_bCopySelectAll);
        } else if (name == L"ChnConfig_btn_valid_selall") {
            SelectAll(L"chnconfig_valid_chn", m_bValidSelectAll);
        }
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        // The channel list is kept apart from the coupling because a new channel means a full read
        // from the device, while the other lists just adjust one another.
        if (name == kChannelList) {
            OnChannelSelect();
        } else {
            OnCouplingSelect(name);
        }
    }
}

// ---- Choosing a device and a channel ------------------------------------------------

void CChnConfig::OnTreeItemClick(dui::TNotifyUI& msg) {
    dui::TreeListNode* node = NodeOfRow(msg.pSender);
    if (!node || node->kind != dui::TREENODE_VEHICLE || !GetOwner()) return;
    // FillChannelList leaves a filled list alone, so the previous vehicle's channels have to go
    // first or they would stay for the new one.
    if (dui::CComboUI* channels = FindCombo(kChannelList); channels && channels->GetCount() > 0) channels->RemoveAll();
    FillChannelList(node);
    const std::wstring id(node->key);
    SetCurrent(id, node->state);
    SetLastLoaded(id);
    if (id.empty()) {
        ClearFields();
        ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_BtSelectEquipment");
    } else if (IsCurrentOnline()) {
        m_bNewDevice = bNewDeviceType(id);
        LoadChannel();
    } else {
        ClearFields();
        ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_Message_offline");
    }
}

void CChnConfig::OnTabClick(dui::CTreeListUI* tree) {
    dui::TreeListNode* node = SelectedNode(tree);
    if (!node) return;
    const std::wstring id(node->key);
    SetCurrent(id, node->state);
    // Checked before the comparison with the last device, so a device that has gone offline loses
    // its shown values even when it is the same one. Unlike a click in the tree, this shows no
    // message.
    if (!IsCurrentOnline()) {
        ClearFields();
        return;
    }
    // Returning to the tab with the same device keeps what the fields show instead of reading the
    // channel again.
    if (id == LastLoadedId()) return;
    SetLastLoaded(id);
    if (id.empty()) {
        ClearFields();
        return;
    }
    m_bNewDevice = bNewDeviceType(id);
    LoadChannel();
}

void CChnConfig::OnChannelSelect() {
    const std::wstring id = CurrentDeviceId();
    ConfigDeviceId.Set(id);
    if (id.empty()) return;
    // The position serves as the device's channel number, counted from 0: the entry "03" is
    // position 2 and is asked for as CHN:2. Without a selection the first channel is used.
    m_nChannel = comboitems::Selected(FindCombo(kChannelList));
    if (m_nChannel < 0) m_nChannel = 0;
    // Reset before the look-up, so a device missing from DeviceMap leaves the page on the older
    // kind, and nothing is read for it.
    m_bNewDevice = false;
    if (DeviceMap.count(id) == 0) return;
    m_bNewDevice = bNewDeviceType(id);
    LoadChannel();
}

void CChnConfig::FillChannelList(dui::TreeListNode* node) {
    dui::CComboUI* channels = FindCombo(kChannelList);
    // GetStreamInfo comes here on every read, so a filled list is kept; refilling it would throw
    // the user's channel back to the first. A null node stands for the tree's selected one.
    if (!channels || channels->GetCount() > 0) return;
    if (!node) node = SelectedNode(m_pTree);
    if (!node) return;
    const int n = node->channelCount;
    ShowChannels5To8(n > 4);
    for (int i = 0; i < n; ++i) {
        // Control names count from 0 and captions from 1, so chnnum_Combo_0 shows "01".
        channels->AddItem((L"chnnum_Combo_" + std::to_wstring(i)).c_str(), win::Format(L"%02d", i + 1).c_str());
        // Selected without a notification: OnChannelSelect would otherwise start a read while the
        // list is still being filled.
        SelectQuietly(channels, 0);
    }
    // The list starts on its first channel again.
    m_nChannel = 0;
}

void CChnConfig::ShowChannels5To8(bool shown) {
    // Hiding a box does not untick it; BuildCopyMask therefore tests visibility as well as
    // selection.
    for (int i = 5; i <= 8; ++i) {
        const std::wstring n = std::to_wstring(i);
        for (const wchar_t* prefix : {L"chnconfig_chk_chn", L"chnconfig_text_chn", L"chnconfig_valid_chn"})
            SetVisible((prefix + n).c_str(), shown);
    }
}

void CChnConfig::ClearFields() {
    // Clears all twelve lists quietly, so that emptying a field does not set off the coupling of
    // bit rate and quality.
    for (const Stream* s : {&kMain, &kSub})
        for (const wchar_t* list : {s->bitRate, s->streamType, s->bitType, s->quality, s->frameRate, s->resolution})
            SelectQuietly(FindCombo(list), -1);
}

// ---- Reading ---------------------------------------------------------------------------

void CChnConfig::LoadChannel() {
    // Reads both streams of m_nChannel into the fields. The order depends on the device's kind:
    // the newer kind needs its values before the bit-rate lists can be computed, while the older
    // kind needs the device's lists before its values can be selected in them.
    const std::wstring id = CurrentDeviceId();
    m_bNewDevice = bNewDeviceType(id);
    // While this is set OnCouplingSelect returns at once; selections made from the device's
    // answers would otherwise be taken for the user's and change the partner list.
    m_bBusy = true;
    if (m_pBusy) m_pBusy->SetVisible(true);
    if (m_bNewDevice) {
        SetNewDevChnList();
    } else {
        SetOldDevChnList();
    }
    const std::wstring channel = std::to_wstring(m_nChannel);
    if (m_bNewDevice) {
        GetStreamInfo(id, channel);
        GetSubStreamInfo(id, channel);
        // The choices are computed from the resolution and frame rate just read, so this must
        // follow both stream reads. The bit rates are selected again further down because the
        // lists have new entries by then.
        FillRecBitRates(chnlists::CodeOfDeviceValue(m_nRecResolution), m_nRecFrameRate);
        FillSubBitRates(chnlists::CodeOfDeviceValue(m_nSubResolution), m_nSubFrameRate);
        SelectFrameRate(m_nRecFrameRate);
        SelectSubFrameRate(m_nSubFrameRate);
        SelectBitRate(m_nRecBitRate);
        SelectSubBitRate(m_nSubBitRate);
        GetDvrSystemInfo(id);
        for (const Stream* s : {&kMain, &kSub}) {
            // Bit-rate type 0 lets the user set the bit rate and locks the quality; other types do
            // the reverse. This has to come after the reads, since ReadStreamItems leaves the
            // quality list enabled.
            const bool rateFirst = comboitems::Selected(FindCombo(s->bitType)) == 0;
            Enable(FindCombo(s->quality), !rateFirst);
            Enable(FindCombo(s->bitRate), rateFirst);
        }
    } else {
        // The lists come from the device here and must be in place before GetStreamInfo selects
        // the current values.
        GetDeviceBitRateList(id, channel);
        GetDeviceSubBitRateList(id, channel);
        GetDvrSystemInfo(id);
        GetFrameRateList(id, channel);
        GetSubFrameRateList(id, channel);
        GetStreamInfo(id, channel);
        GetSubStreamInfo(id, channel);
    }
    if (m_pBusy) m_pBusy->SetVisible(false);
    m_bBusy = false;
}

void CChnConfig::GetStreamInfo(const std::wstring& deviceId, const std::wstring& channel) {
    FillChannelList(nullptr);
    const std::wstring answer =
        m_pControl ? m_pControl->GetDeviceParam(deviceId, L"CMD:RECORDPARAMINFO CHN:" + channel) : std::wstring();
    // Without a control or an answer, the fields and the stored stream values stay as they were.
    if (answer.empty()) return;
    DebugLogW("ChnConfig:GetStreamInfo", L"%s", answer.c_str());
    devparam::PositionalReader r(answer);
    ReadStreamItems(kMain, r);
}

void CChnConfig::GetSubStreamInfo(const std::wstring& deviceId, const std::wstring& channel) {
    const std::wstring answer =
        m_pControl ? m_pControl->GetDeviceParam(deviceId, L"CMD:SUBSTREAMINFO CHN:" + channel) : std::wstring();
    if (answer.empty()) return;
    DebugLogW("ChnConfig:GetSubStreamInfo", L"%s", answer.c_str());
    devparam::PositionalReader r(answer);
    ReadStreamItems(kSub, r);
    // Items are found by position alone, so an unused one must still be consumed to reach the
    // stream type behind it.
    r.Skip();  // COPYTOCHN
    // Replaces the provisional 0 set by ReadStreamItems. Whatever differs from the text "0"
    // selects the second entry.
    comboitems::Select(FindCombo(kSub.streamType), r.Next() == L"0" ? 0 : 1);
}

// The items both stream blocks share, in the device's order: channel, bit
// rate, (the main stream's type), bit-rate type, quality, frame rate and
// resolution.
void CChnConfig::ReadStreamItems(const Stream& s, devparam::PositionalReader& r) {
    // Quiet, because a notification would reach OnChannelSelect and begin another read in the
    // middle of this one.
    SelectQuietly(FindCombo(kChannelList), devparam::ReadNumber(r.Next()));
    int& bitRate = s.sub ? m_nSubBitRate : m_nRecBitRate;
    bitRate = devparam::ReadNumber(r.Next());
    if (s.sub) {
        SelectSubBitRate(bitRate);
        comboitems::Select(FindCombo(s.streamType), 0);
    } else {
        SelectBitRate(bitRate);
        // This item exists here in the main block alone. Reading it for the sub stream too would
        // shift every later item by one; the sub stream's type comes at the end of its answer.
        comboitems::Select(FindCombo(s.streamType), devparam::ReadNumber(r.Next()));
    }
    const int bitType = devparam::ReadNumber(r.Next());
    dui::CComboUI* quality = FindCombo(s.quality);
    // An earlier coupling may have left the list disabled, so it is enabled before the selection,
    // as SelectOnBehalf does. For the newer kind LoadChannel settles the final state.
    Enable(quality, true);
    comboitems::Select(quality, devparam::ReadNumber(r.Next()));
    comboitems::Select(FindCombo(s.bitType), bitType);
    (s.sub ? m_nSubBitType : m_nRecBitType) = bitType;
    Enable(quality, true);
    int& frameRate = s.sub ? m_nSubFrameRate : m_nRecFrameRate;
    frameRate = devparam::ReadNumber(r.Next());
    if (s.sub) {
        SelectSubFrameRate(frameRate);
    } else {
        SelectFrameRate(frameRate);
    }
    const int resolution = devparam::ReadNumber(r.Next());
    // For the older kind the device's number is itself the position in the list. The newer kind's
    // list is arranged differently and needs the detour through the look-up code.
    if (!m_bNewDevice) {
        comboitems::Select(FindCombo(s.resolution), resolution);
        return;
    }
    (s.sub ? m_nSubResolution : m_nRecResolution) = resolution;
    const int(&positions)[8] = s.sub ? m_subPositions : m_recPositions;
    // Device value 2 (D1) has code 0 and so selects positions[0]. The range is tested first
    // because CodeOfDeviceValue answers 0 for unknown values, which would show them as D1.
    if (resolution >= 0 && resolution <= 7)
        comboitems::Select(FindCombo(s.resolution), positions[chnlists::CodeOfDeviceValue(resolution)]);
}

// ---- Writing ---------------------------------------------------------------------------

void CChnConfig::BuildCopyMask() {
    // Bit n stands for channel n + 1: with boxes 1 and 3 ticked the mask is 1 + 4 = 5. Ticks on
    // hidden boxes are left out, so channels the device lacks are not named as targets.
    m_nCopyMask = 0;
    for (int n = 0; n < 8; ++n) {
        dui::COptionUI* box = FindOption((L"chnconfig_chk_chn" + std::to_wstring(n + 1)).c_str());
        if (box && box->IsSelected() && box->IsVisible()) m_nCopyMask |= 1 << n;
    }
}

long CChnConfig::SetStreamInfo(const std::wstring& deviceId, const std::wstring& channel) {
    BuildCopyMask();
    devparam::WriteText t;
    // Bit rate and frame rate are sent as the values kept in the entries' tags; stream type,
    // bit-rate type and quality go out as list positions.
    t.Item(L"CHN", channel)
        .Item(L"BITRATE", static_cast<long long>(comboitems::SelectedTag(FindCombo(kMain.bitRate))))
        .Item(L"STREAMTYPE", comboitems::Selected(FindCombo(kMain.streamType)))
        .Item(L"BITTYPE", comboitems::Selected(FindCombo(kMain.bitType)))
        .Item(L"PICQ", comboitems::Selected(FindCombo(kMain.quality)))
        .Item(L"VIDEOFRAME", static_cast<long long>(comboitems::SelectedTag(FindCombo(kMain.frameRate))))
        .Item(L"RESOLUTION", RecResolutionValue())
        .Item(L"COPYTOCHN", m_nCopyMask);
    DebugLogW("ChnConfig:SetStreamInfo", L"%s", t.Text().c_str());
    // A missing control gives -1, which Save reports as an error like any other result but 0.
    return m_pControl ? m_pControl->SetDeviceParam(deviceId, L"RECORDPARAMINFO", t.Text()) : -1;
}

long CChnConfig::SetSubStreamInfo(const std::wstring& deviceId, const std::wstring& channel) {
    BuildCopyMask();
    devparam::WriteText t;
    // The stream type goes last, behind COPYTOCHN, which is also where GetSubStreamInfo expects it
    // when reading.
    t.Item(L"CHN", channel)
        .Item(L"SUBBITRATE", static_cast<long long>(comboitems::SelectedTag(FindCombo(kSub.bitRate))))
        .Item(L"SUBBITTYPE", comboitems::Selected(FindCombo(kSub.bitType)))
        .Item(L"SUBPICQ", comboitems::Selected(FindCombo(kSub.quality)))
        .Item(L"SUBVIDEOFRAME", static_cast<long long>(comboitems::SelectedTag(FindCombo(kSub.frameRate))))
        .Item(L"SUBRESOLUTION", SubResolutionValue())
        .Item(L"COPYTOCHN", m_nCopyMask)
        .Item(L"FLOW_TYPE", comboitems::Selected(FindCombo(kSub.streamType)));
    DebugLogW("ChnConfig:SetSubStreamInfo", L"%s", t.Text().c_str());
    return m_pControl ? m_pControl->SetDeviceParam(deviceId, L"SUBSTREAMINFO", t.Text()) : -1;
}

void CChnConfig::Save() {
    const std::wstring id = CurrentDeviceId();
    if (id.empty()) {
        ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_BtSelectEquipment");
        return;
    }
    if (!IsCurrentOnline()) {
        ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_Message_offline");
        return;
    }
    const std::wstring channel = std::to_wstring(comboitems::Selected(FindCombo(kChannelList)));
    // The sub stream is written even when the main stream failed. The error message can therefore
    // mean that one of the two was stored; success needs 0 from both.
    const long main = SetStreamInfo(id, channel);
    const long sub = SetSubStreamInfo(id, channel);
    ShowMessage(L"ChnConfig_Message_ClueOn", main == 0 && sub == 0 ? L"ChnConfig_Message_Succeed"
                                                                   : L"ChnConfig_Message_Error");
}

void CChnConfig::SelectAll(const wchar_t* prefix, bool& state) {
    // All eight boxes get the same state, hidden ones included. The flag belongs to the caller, so
    // the two groups of boxes alternate independently.
    for (int n = 1; n <= 8; ++n)
        if (dui::COptionUI* box = FindOption((prefix + std::to_wstring(n)).c_str())) box->Selected(state);
    state = !state;
}

// ---- Coupling of bit rate and quality (newer kind) ----------------------------------------

void CChnConfig::SelectOnBehalf(dui::CComboUI* list, int position) {
    if (!list) return;
    // The partner list is normally locked while it follows the other one. It is enabled for the
    // selection and then put back as it was, so the user still cannot change it.
    const bool enabled = list->IsEnabled();
    list->SetEnabled(true);
    comboitems::Select(list, position);
    list->SetEnabled(enabled);
}

void CChnConfig::ApplyCoupling(const Stream& s) {
    const bool rateFirst = comboitems::Selected(FindCombo(s.bitType)) == 0;
    Enable(FindCombo(s.quality), !rateFirst);
    Enable(FindCombo(s.bitRate), rateFirst);
}

void CChnConfig::OnResolutionOrFrameRate(const Stream& s) {
    // Refilling and reselecting can raise notifications of their own; with this flag set,
    // OnCouplingSelect ignores those of the bit-rate and quality lists until the work here is
    // done.
    m_bInSelect = true;
    const int code = s.sub ? SubBitRateCode() : RecBitRateCode();
    const int frameRate = static_cast<int>(comboitems::SelectedTag(FindCombo(s.frameRate)));
    dui::CComboUI* bitRate = FindCombo(s.bitRate);
    dui::CComboUI* quality = FindCombo(s.quality);
    // Remembered before the refill, since that replaces the entries. The same position in the new
    // list is the same base value scaled to the new resolution and frame rate.
    const int position = comboitems::Selected(bitRate);
    if (s.sub) {
        FillSubBitRates(code, frameRate);
    } else {
        FillRecBitRates(code, frameRate);
    }
    comboitems::Select(bitRate, position);
    ApplyCoupling(s);
    const int bitType = comboitems::Selected(FindCombo(s.bitType));
    if (bitType == 0) {
        // The two lists run in opposite directions over positions 0 to 5: bit rate 1 goes with
        // quality 4, and quality 4 leads back to bit rate 1. The bit-rate type decides which side
        // is the source.
        SelectOnBehalf(quality, 5 - comboitems::Selected(bitRate));
    } else if (bitType == 1) {
        SelectOnBehalf(bitRate, 5 - comboitems::Selected(quality));
    }
    m_bInSelect = false;
}

bool CChnConfig::OnCouplingSelect(const std::wstring& name) {
    // The coupling belongs to the newer kind and to the user's own selections, so everything
    // raised during a read is dropped. The result tells whether the selection was acted on.
    if (IsLoading() || m_bBusy || !m_bNewDevice) return false;
    for (const Stream* s : {&kMain, &kSub}) {
        const int bitType = comboitems::Selected(FindCombo(s->bitType));
        if (name == s->bitRate) {
            // Just the leading list may move its partner. With type 0, bit rate 2 sets quality 3;
            // the quality's own notification then fails its test for type 1, so the lists do not
            // drive each other in a circle.
            if (m_bInSelect || bitType != 0) return false;
            SelectOnBehalf(FindCombo(s->quality), 5 - comboitems::Selected(FindCombo(s->bitRate)));
            return true;
        }
        if (name == s->quality) {
            if (m_bInSelect || bitType != 1) return false;
            SelectOnBehalf(FindCombo(s->bitRate), 5 - comboitems::Selected(FindCombo(s->quality)));
            return true;
        }
        if (name == s->bitType) {
            // Changing the type swaps which list is locked and leaves both selections alone; the
            // partner follows at the next change of the leading list, the resolution or the frame
            // rate.
            ApplyCoupling(*s);
            return true;
        }
        if (name == s->resolution || name == s->frameRate) {
            OnResolutionOrFrameRate(*s);
            return true;
        }
    }
    return false;
}
