/*
 * Fills the device panel from one device record. The storage kind comes from the device type and
 * storage code, while the state text joins one piece for each storage the record reports. Both are
 * static functions of the record alone, so the panel keeps no device data beyond what its controls
 * show.
 */
#include "mainwnd/MainFrmDeviceInfo.h"

#include "shell/SystemDep.h"

namespace {

std::wstring Trim(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    // Text made up of blanks only ends here, so the search for the last character below cannot
    // come back empty-handed.
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// The texts of a storage's set flags, each followed by a blank, trimmed;
// the "in order" text when none is set (null: nothing).
std::wstring FlagTexts(const BYTE (&flags)[4], const wchar_t* const (&keys)[4], const wchar_t* okKey) {
    std::wstring text;
    for (int i = 0; i < 4; ++i)
        if (flags[i]) text += GetLangText(keys[i]) + L" ";
    text = Trim(text);
    // Reached with empty text when no flag is set, or when the language texts of the set flags are
    // blank.
    if (text.empty() && okKey) text = GetLangText(okKey);
    return text;
}

// In this and the following tables the position matters: entry i is the text for flag i of the
// storage's flag array.
constexpr const wchar_t* kDiskKeys[4] = {L"MainFrm_Hdd_No", L"MainFrm_Hdd_NotFormat", L"MainFrm_Hdd_Full",
                                         L"MainFrm_disk_rwerror"};
constexpr const wchar_t* kOutKeys[4] = {L"MainFrm_outdisk_No", L"MainFrm_outdisk_NotFormat", L"MainFrm_outdisk_Full",
                                        L"MainFrm_outdisk_rwerror"};
constexpr const wchar_t* kSdKeys[4] = {L"MainFrm_Sd_No", L"MainFrm_Sd_NotFormat", L"MainFrm_Sd_Full",
                                       L"MainFrm_sd_rwerror"};
constexpr const wchar_t* kSd1Keys[4] = {L"MainFrm_Sd1_No", L"MainFrm_Sd1_NotFormat", L"MainFrm_Sd1_Full",
                                        L"MainFrm_sd1_rwerror"};
constexpr const wchar_t* kSd2Keys[4] = {L"MainFrm_Sd2_No", L"MainFrm_Sd2_NotFormat", L"MainFrm_Sd2_Full",
                                        L"MainFrm_sd2_rwerror"};

}  // namespace

void CMainFrmDeviceInfo::InitControls() {
    SetLabel(L"MainFrm_DeviceInfo_StID", L"MainFrm_Device_Name");
    SetLabel(L"MainFrm_DeviceInfo_StModel", L"MainFrm_Device_Model");
    SetLabel(L"MainFrm_DeviceInfo_StEdition", L"MainFrm_Device_Edition");
    SetLabel(L"MainFrm_DeviceInfo_StMedium", L"MainFrm_Device_Medium");
    SetLabel(L"MainFrm_DeviceInfo_StState", L"MainFrm_Device_State");
}

const wchar_t* CMainFrmDeviceInfo::StorageKindKey(const DeviceInfoRecord& d) {
    // Device types other than 2 and 4 ignore the storage code and know just two kinds: disk with
    // card, or one card.
    if (d.devType != 2 && d.devType != 4)
        return d.hasHdd == 1 && d.sdCount == 1 ? L"MainFrm_only_disk_sd" : L"MainFrm_only_sd1";
    switch (d.storeType) {
    case 1: return L"MainFrm_only_no";
    case 2: return L"MainFrm_only_disk_sd";
    case 3: return L"MainFrm_only_disk_sd_outdisk";
    case 4: return L"MainFrm_only_sd12";
    case 5: return L"MainFrm_only_sd12_outdisk";
    case 6: return L"MainFrm_only_sd1";
    case 7: return L"MainFrm_only_sd1_outdisk";
    case 8: return L"MainFrm_only_disk";
    case 9: return L"MainFrm_only_disk_outdisk";
    // An unknown code makes ShowDevice skip the medium control, which then still shows its earlier
    // text.
    default: return nullptr;
    }
}

std::wstring CMainFrmDeviceInfo::StorageStateText(const DeviceInfoRecord& d) {
    std::wstring text;
    const int store = d.storeType;
    // The disk counts if the storage code includes one or hasHdd is 1, but the "in order" text
    // needs hasHdd. With code 8, hasHdd 0 and no flags, this adds only a blank.
    if (store == 2 || store == 3 || store == 8 || store == 9 || d.hasHdd == 1)
        text += FlagTexts(d.hddFlags, kDiskKeys, d.hasHdd == 1 ? L"MainFrm_Hdd_Ok" : nullptr) + L" ";
    if (store == 3 || store == 5 || store == 7)
        text += FlagTexts(d.outStoreFlags, kOutKeys, d.hasOutStore == 1 ? L"MainFrm_outdisk_Ok" : nullptr) + L" ";
    // A single card uses the unnumbered texts, two cards the numbered ones; any other count adds
    // nothing.
    if (d.sdCount == 1) text += FlagTexts(d.sd1Flags, kSdKeys, L"MainFrm_Sd_Ok") + L" ";
    if (d.sdCount == 2)
        text += Trim(FlagTexts(d.sd1Flags, kSd1Keys, L"MainFrm_Sd1_Ok") + L" " +
                     FlagTexts(d.sd2Flags, kSd2Keys, L"MainFrm_Sd2_Ok")) + L" ";
    // Removes the blank left by the last piece. A full disk plus one card without flags gives the
    // disk-full text, a blank and the card's "in order" text.
    return Trim(text);
}

void CMainFrmDeviceInfo::ShowDevice(DeviceInfoRecord d) {
    SetText(Find(L"MainFrm_DeviceInfo_EtID"), d.deviceName);
    SetText(Find(L"MainFrm_DeviceInfo_EtModel"), d.model);
    SetText(Find(L"MainFrm_DeviceInfo_EtEdition"), d.version);
    if (const wchar_t* kind = StorageKindKey(d)) SetText(Find(L"MainFrm_DeviceInfo_EtMedium"), GetLangText(kind));
    SetText(Find(L"MainFrm_DeviceInfo_EtState"), StorageStateText(d));
}
