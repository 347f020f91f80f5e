// The channel page's twelve value lists: fixed lists for the older kind of
// recorder (with the device's own bit-rate and frame-rate lists), the
// reported resolutions and computed bit rates for the newer kind, and the
// three numberings of resolutions.
#include <iterator>

#include "control/Dravlink.h"
#include "devconfig/ChnConfig.h"
#include "devconfig/ParamText.h"
#include "shell/SystemDep.h"


namespace {

using comboitems::Entry;

constexpr Entry kOldResolutions[] = {{L"chnconfig_resolution_comb_0", L"CIF", 0},
                                     {L"chnconfig_resolution_comb_1", L"HD1", 0},
                                     {L"chnconfig_resolution_comb_2", L"D1", 0}};
constexpr Entry kOldSubResolutions[] = {{L"chnconfig_sub_resolution_comb_0", L"CIF", 0},
                                        {L"chnconfig_sub_resolution_comb_1", L"QCIF", 0}};
// Pairs by index with kOldFrameRates, whose size drives the loop in SetOldDevChnList, so a rate
// added to one array needs its text in the other.
constexpr const wchar_t* kOldFrameRateTexts[] = {L"25 fps", L"20 fps", L"15 fps", L"10 fps",
                                                 L"5 fps",  L"3 fps",  L"1 fps"};
constexpr UINT_PTR kOldFrameRates[] = {25, 20, 15, 10, 5, 3, 1};
// Pairs by index with kNewFrameRates. Suffixes repeat, so 15 and 12 fps both get an item name
// ending in 2; a rate is identified by its tag, not by its name.
constexpr const wchar_t* kNewFrameRateSuffixes[] = {L"0", L"1", L"2", L"2", L"3", L"3", L"4", L"5", L"6"};
constexpr UINT_PTR kNewFrameRates[] = {25, 20, 15, 12, 10, 8, 5, 3, 1};
constexpr UINT_PTR kRecBitRates[] = {64, 128, 256, 384, 512, 1024, 1536};
constexpr UINT_PTR kSubBitRates[] = {16, 24, 32, 48, 64, 96, 128, 256, 512};

constexpr const wchar_t* kRecResolution = L"chnconfig_comb_rec_resolution";
constexpr const wchar_t* kSubResolution = L"chnconfig_comb_sub_resolution";
constexpr const wchar_t* kRecFrameRate = L"chnconfig_comb_rec_framerate";
constexpr const wchar_t* kSubFrameRate = L"chnconfig_comb_sub_framerate";
constexpr const wchar_t* kRecBitRate = L"chnconfig_comb_rec_bitrate";
constexpr const wchar_t* kSubBitRate = L"chnconfig_comb_sub_bitrate";

template <size_t N>
void FillFirst(dui::CComboUI* combo, const Entry (&entries)[N]) {
    comboitems::Fill(combo, entries, false);
    if (combo) combo->SelectItem(0);
}

// Each value serves as both display text and tag: with prefix "rec_bitrate_" and no suffixes,
// index 3 of kRecBitRates gives item "rec_bitrate_3", text "384 kbps", tag 384. If suffixes are
// passed, that array must hold at least n entries.
void FillNumbered(dui::CComboUI* combo, const wchar_t* prefix, const wchar_t* unit, const UINT_PTR* values, size_t n,
                  const wchar_t* const* suffixes = nullptr) {
    if (!combo) return;
    combo->RemoveAll();
    for (size_t i = 0; i < n; ++i) {
        const std::wstring name = prefix + (suffixes ? std::wstring(suffixes[i]) : std::to_wstring(i));
        combo->AddItem(name.c_str(), (std::to_wstring(values[i]) + unit).c_str(), values[i]);
    }
    combo->SelectItem(0);
}

// The texts come from the language table under keyPrefix plus the index. No tag is passed, so an
// entry's meaning lies in its position and the order of the keys matters.
void FillKeys(dui::CComboUI* combo, const wchar_t* prefix, const wchar_t* keyPrefix, int n) {
    if (!combo) return;
    combo->RemoveAll();
    for (int i = 0; i < n; ++i)
        combo->AddItem((prefix + std::to_wstring(i)).c_str(), GetLangText(keyPrefix + std::to_wstring(i)).c_str());
    combo->SelectItem(0);
}

}  // namespace

// Must run before new device tables are read, because SetNewDevChnList appends at values.count. A
// resolution code that is not offered afterwards keeps position 0.
void CChnConfig::ClearBitRateLists() {
    for (BitRateValueList& list : m_valueLists) list = BitRateValueList{};
    for (int i = 0; i < 8; ++i) m_recPositions[i] = m_subPositions[i] = 0;
}

// The lists both kinds share: stream types, bit-rate types and the fixed bit
// rates.
void CChnConfig::SetOldDevChnList() {
    FillFirst(FindCombo(kRecResolution), kOldResolutions);
    FillFirst(FindCombo(kSubResolution), kOldSubResolutions);
    // Both streams get the same rates and differ only in list name and item prefix. If one combo
    // is missing from the skin, the other is still filled.
    for (const auto& [list, prefix] : {std::pair{kRecFrameRate, L"chnconfig_framerate_comb_"},
                                       std::pair{kSubFrameRate, L"chnconfig_sub_framerate_comb_"}}) {
        if (dui::CComboUI* combo = FindCombo(list)) {
            combo->RemoveAll();
            for (size_t i = 0; i < std::size(kOldFrameRates); ++i)
                combo->AddItem((prefix + std::to_wstring(i)).c_str(), kOldFrameRateTexts[i], kOldFrameRates[i]);
            combo->SelectItem(0);
        }
    }
    // Only resolutions and frame rates are filled here; the remaining eight lists come from
    // FillKindLists.
    FillKindLists(false);
}

// Quality, stream-type, bit-rate-type and the fixed bit-rate lists; the
// newer kind has its own quality texts and a second sub stream type.
void CChnConfig::FillKindLists(bool newer) {
    const wchar_t* quality = newer ? L"ChnConfig_SelQuality_newdev_" : L"ChnConfig_SelQuality";
    // Six qualities for either kind, the same number as the bit rates FillComputedBitRates
    // produces. Only the language keys differ.
    FillKeys(FindCombo(L"chnconfig_comb_rec_quality"), L"chnconfig_quality_comb_", quality, 6);
    FillKeys(FindCombo(L"chnconfig_comb_sub_quality"), L"chnconfig_sub_quality_comb_", quality, 6);
    FillKeys(FindCombo(L"chnconfig_comb_rec_streamtype"), L"chnconfig_streamtype_comb_", L"ChnConfig_SelSteamType", 2);
    // With a count of 1 the older kind offers only the first stream type for its sub stream.
    FillKeys(FindCombo(L"chnconfig_comb_sub_streamtype"), L"chnconfig_sub_streamtype_comb_", L"ChnConfig_SelSteamType",
             newer ? 2 : 1);
    FillKeys(FindCombo(L"chnconfig_comb_rec_bittype"), L"chnconfig_bittype_comb_", L"ChnConfig_SelBitType", 2);
    FillKeys(FindCombo(L"chnconfig_comb_sub_bittype"), L"chnconfig_sub_bittype_comb_", L"ChnConfig_SelBitType", 2);
    // These rates are a starting content. ReplaceWithDeviceList and FillComputedBitRates clear the
    // same combos, so they have to run after this method or their result is overwritten.
    FillNumbered(FindCombo(kRecBitRate), L"rec_bitrate_", L" kbps", kRecBitRates, std::size(kRecBitRates));
    FillNumbered(FindCombo(kSubBitRate), L"chnconfig_sub_bitrate_comb_", L" kbps", kSubBitRates,
                 std::size(kSubBitRates));
}

void CChnConfig::ShowNewDevFailure() { ShowMessage(L"ChnConfig_Message_ClueOn", L"ChnConfig_newDev_getResolutionFailed"); }

void CChnConfig::SetNewDevChnList() {
    if (!GetOwner() || !m_pControl) return;
    // The value lists and positions are emptied before the device is asked. A failure return
    // further down therefore leaves the combos as they were but not these arrays.
    ClearBitRateLists();
    const std::wstring id = CurrentDeviceId();
    const std::wstring channel = std::to_wstring(m_nChannel);
    const std::wstring mainQuery = L"CMD:RESOLUTION CHN:" + channel + L" STREAMTYPE:0";
    const std::wstring subQuery = L"CMD:RESOLUTION CHN:" + channel + L" STREAMTYPE:1";
    DebugLogW("ChnConfig:SetNewDevChnList", L"%s", mainQuery.c_str());
    DebugLogW("ChnConfig:SetNewDevChnList", L"%s", subQuery.c_str());
    const std::wstring mainAnswer = m_pControl->GetDeviceParam(id, mainQuery);
    const std::wstring subAnswer = m_pControl->GetDeviceParam(id, subQuery);
    DebugLogW("ChnConfig:SetNewDevChnList", L"%s", mainAnswer.c_str());
    DebugLogW("ChnConfig:SetNewDevChnList", L"%s", subAnswer.c_str());
    // Both streams must answer. If either answer or its type list is empty, the failure message is
    // shown and no combo is touched.
    if (mainAnswer.empty() || subAnswer.empty()) return ShowNewDevFailure();
    const std::wstring mainTypes = chnlists::ResolutionTypeList(mainAnswer);
    const std::wstring subTypes = chnlists::ResolutionTypeList(subAnswer);
    if (mainTypes.empty() || subTypes.empty()) return ShowNewDevFailure();
    // Each mask uses bit type - 1 for a resolution type, so type 3 is tested as 1u << 2, which is
    // 4.
    const unsigned mainOffered = chnlists::OfferedTypes(mainTypes, 8);
    const unsigned subOffered = chnlists::OfferedTypes(subTypes, 6);

    // Type 7 is offered but has no table of its own.
    for (int type : {1, 2, 3, 4, 5, 6, 8}) {
        if (!(mainOffered & (1u << (type - 1)))) continue;
        const std::wstring answer =
            m_pControl->GetDeviceParam(id, L"CMD:RESOLUTIONBITRATELIST RESOLUTIONTYPE:" + std::to_wstring(type));
        DebugLogW("ChnConfig:SetNewDevChnList", L"%s", answer.c_str());
        if (answer.empty()) return ShowNewDevFailure();
        // The 12 skips the label "BITRATELIST:" itself. Without the label the list stays empty,
        // and the loop below still runs once and stores the number read from an empty text.
        const size_t at = answer.find(L"BITRATELIST:");
        const std::wstring list = at == std::wstring::npos ? std::wstring() : answer.substr(at + 12);
        BitRateValueList& values = m_valueLists[type - 1];
        size_t start = 0;
        // Splits at commas and stops at kMaxValues, dropping the rest. For "512, 768" the first
        // part ends at comma 3, start becomes 4, and " 768" is trimmed before it is read. Using <=
        // lets a trailing comma yield one more, empty part; substr accepts a start equal to the
        // size.
        while (values.count < BitRateValueList::kMaxValues && start <= list.size()) {
            const size_t comma = list.find(L',', start);
            const std::wstring part = list.substr(start, comma == std::wstring::npos ? comma : comma - start);
            values.values[values.count++] = devparam::ReadNumber(devparam::Trim(part));
            if (comma == std::wstring::npos) break;
            start = comma + 1;
        }
    }
    // The combos are filled only now, after every query has succeeded, so a failure cannot leave a
    // half-filled resolution list.
    FillResolutionList(kRecResolution, mainOffered, m_recPositions);
    FillResolutionList(kSubResolution, subOffered, m_subPositions);

    for (const auto& [list, prefix] : {std::pair{kRecFrameRate, L"chnconfig_framerate_comb_"},
                                       std::pair{kSubFrameRate, L"chnconfig_sub_framerate_comb_"}}) {
        FillNumbered(FindCombo(list), prefix, L" fps", kNewFrameRates, std::size(kNewFrameRates), kNewFrameRateSuffixes);
    }
    FillKindLists(true);
}

// Rows are added in order of type, while positions is indexed by resolution code, so RecPosition
// and SubPosition can turn a code into its row. If only types 1 and 3 are offered with one
// resolution each, the type 3 resolution lands in the second row. Codes in kResolutions must stay
// within 0 to 7.
void CChnConfig::FillResolutionList(const wchar_t* listName, unsigned offered, int (&positions)[8]) {
    dui::CComboUI* combo = FindCombo(listName);
    if (!combo) return;
    combo->RemoveAll();
    for (int type = 1; type <= 8; ++type) {
        if (!(offered & (1u << (type - 1)))) continue;
        // The scan does not stop at the first match, so one type can add several rows, all named
        // after that type.
        for (const chnlists::Resolution& r : chnlists::kResolutions) {
            if (r.type != type) continue;
            const int position = combo->AddItem(std::to_wstring(type).c_str(), r.text);
            positions[r.code] = position;
        }
    }
    combo->SelectItem(0);
}

// Works from the tables that SetNewDevChnList stored, so that method has to succeed before the
// results reflect the device.
int CChnConfig::Record_GetBitRateValue(int frameRate, int index, int code) const {
    return chnlists::ComputeBitRate(m_valueLists, frameRate, index, code);
}

void CChnConfig::FillComputedBitRates(const wchar_t* listName, int code, int frameRate) {
    dui::CComboUI* combo = FindCombo(listName);
    if (!combo) return;
    combo->RemoveAll();
    // The row number is the index given to the computation, so row order matters when a bit rate
    // is matched to a quality. All rows share one item name; the rate is carried in the tag.
    for (int i = 0; i < 6; ++i) {
        const int value = Record_GetBitRateValue(frameRate, i, code);
        combo->AddItem(L"rec_bitrate_0", (std::to_wstring(value) + L" kbps").c_str(), static_cast<UINT_PTR>(value));
    }
    combo->SelectItem(0);
}

void CChnConfig::FillRecBitRates(int code, int frameRate) { FillComputedBitRates(kRecBitRate, code, frameRate); }
void CChnConfig::FillSubBitRates(int code, int frameRate) { FillComputedBitRates(kSubBitRate, code, frameRate); }

// Selects by tag, as item names can repeat or be empty. The list must already hold the rates for
// the current device, since refilling it discards the selection.
void CChnConfig::SelectFrameRate(int value) {
    dui::CComboUI* c = FindCombo(kRecFrameRate);
    if (c) c->SelectItem(comboitems::FindTag(c, static_cast<UINT_PTR>(value)));
}
void CChnConfig::SelectSubFrameRate(int value) {
    dui::CComboUI* c = FindCombo(kSubFrameRate);
    if (c) c->SelectItem(comboitems::FindTag(c, static_cast<UINT_PTR>(value)));
}
void CChnConfig::SelectBitRate(int value) {
    dui::CComboUI* c = FindCombo(kRecBitRate);
    if (c) c->SelectItem(comboitems::FindTag(c, static_cast<UINT_PTR>(value)));
}
void CChnConfig::SelectSubBitRate(int value) {
    dui::CComboUI* c = FindCombo(kSubBitRate);
    if (c) c->SelectItem(comboitems::FindTag(c, static_cast<UINT_PTR>(value)));
}

// Older kind: the device's own list replaces the fixed one; an empty answer
// or list text takes the fallback.
void CChnConfig::ReplaceWithDeviceList(const wchar_t* listName, const std::wstring& query, bool frameRates) {
    dui::CComboUI* combo = FindCombo(listName);
    if (combo) combo->RemoveAll();
    // The query goes to the page's current device, so that device must be set before any of the
    // four list getters is called.
    const std::wstring answer = m_pControl ? m_pControl->GetDeviceParam(CurrentDeviceId(), query) : std::wstring();
    DebugLogW("ChnConfig:ReplaceWithDeviceList", L"%s", answer.c_str());
    std::wstring list;
    // The list is whatever follows the first colon after the second space. In "A B C:64,128" the
    // spaces are at 1 and 3 and the colon at 5, which leaves "64,128". If a space or the colon is
    // missing, list stays empty and the fallback applies.
    const size_t first = answer.find(L' ');
    const size_t second = first == std::wstring::npos ? first : answer.find(L' ', first + 1);
    if (second != std::wstring::npos) {
        const size_t colon = answer.find(L':', second + 1);
        if (colon != std::wstring::npos) list = answer.substr(colon + 1);
    }
    if (list.empty()) {
        // The top frame rate depends on m_nVideoStandard: 0 gives "25,20,15,10,5,3,1", any other
        // value starts at 30. GetDvrSystemInfo should therefore run before the frame-rate lists
        // are requested.
        list = frameRates ? std::wstring(m_nVideoStandard == 0 ? L"25," : L"30,") + L"20,15,10,5,3,1"
                          : L"64,128,256,384,512,768,1024,1536,2048";
    }
    if (!combo) return;
    // Items get empty names and only the tag identifies them. Nothing is selected here, unlike in
    // the other fillers; that is left to the Select methods.
    for (const auto& [text, tag] : chnlists::SplitListText(list, frameRates ? L" fps" : L" kbps"))
        combo->AddItem(L"", text.c_str(), static_cast<UINT_PTR>(tag));
}

// VIDEOTYPE 0 asks for the main stream and 1 for the sub stream, the same numbering as STREAMTYPE
// in the resolution queries.
void CChnConfig::GetDeviceBitRateList(const std::wstring&, const std::wstring& channel) {
    ReplaceWithDeviceList(kRecBitRate, L"CMD:GETBITRATELIST CHN:" + channel + L" VIDEOTYPE:0", false);
}
void CChnConfig::GetDeviceSubBitRateList(const std::wstring&, const std::wstring& channel) {
    ReplaceWithDeviceList(kSubBitRate, L"CMD:GETBITRATELIST CHN:" + channel + L" VIDEOTYPE:1", false);
}
void CChnConfig::GetFrameRateList(const std::wstring&, const std::wstring& channel) {
    ReplaceWithDeviceList(kRecFrameRate, L"CMD:GETFRAMERATELIST CHN:" + channel + L" VIDEOTYPE:0", true);
}
void CChnConfig::GetSubFrameRateList(const std::wstring&, const std::wstring& channel) {
    ReplaceWithDeviceList(kSubFrameRate, L"CMD:GETFRAMERATELIST CHN:" + channel + L" VIDEOTYPE:1", true);
}

void CChnConfig::GetDvrSystemInfo(const std::wstring& deviceId) {
    const std::wstring answer = m_pControl ? m_pControl->GetDeviceParam(deviceId, L"SYSTEMINFO") : std::wstring();
    DebugLogW("ChnConfig:GetDvrSystemInfo", L"%s", answer.c_str());
    // Without an answer the previous video standard is kept. Otherwise the standard is the second
    // positional item, hence the single Skip.
    if (answer.empty()) return;
    devparam::PositionalReader reader(answer);
    reader.Skip();
    m_nVideoStandard = devparam::ReadNumber(reader.Next());
}

namespace {

int ValueOfText(const std::wstring& text) {
    const chnlists::Resolution* r = chnlists::ByText(text);
    return r ? r->deviceValue : 0;
}

// The code indexes the position arrays and feeds the bit-rate computation; deviceValue is a
// separate numbering and must not be swapped with it. Both lookups give 0 for an unknown text.
int CodeOfText(const std::wstring& text) {
    const chnlists::Resolution* r = chnlists::ByText(text);
    return r ? r->code : 0;
}

}  // namespace

// These four go by the displayed text because a row number means different resolutions on
// different devices.
int CChnConfig::RecResolutionValue() { return ValueOfText(comboitems::SelectedText(FindCombo(kRecResolution))); }
int CChnConfig::SubResolutionValue() { return ValueOfText(comboitems::SelectedText(FindCombo(kSubResolution))); }
int CChnConfig::RecBitRateCode() { return CodeOfText(comboitems::SelectedText(FindCombo(kRecResolution))); }
int CChnConfig::SubBitRateCode() { return CodeOfText(comboitems::SelectedText(FindCombo(kSubResolution))); }
