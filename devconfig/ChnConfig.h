// CChnConfig: the channel page of the configuration window ("ChnConfig.xml",
// tab "Config_Device_Chn"): per channel, how a recorder encodes its main
// stream (the recording) and its sub stream: bit rate, stream type, bit-rate
// type, picture quality, frame rate and resolution, and the channels the
// same settings are copied to. Blocks "RECORDPARAMINFO" and
// "SUBSTREAMINFO", read with per-channel "CMD:" queries.
//
// Unlike the other device pages it reads the device on the UI thread at the
// moment a device or channel is chosen. The twelve value lists depend on the
// recorder's kind: fixed lists (with the device's own bit-rate and
// frame-rate lists) for the older kind; for the newer kind the resolutions
// the device reports and bit rates computed from its tables, with bit rate
// and quality coupled (ChnConfigLists.cpp).
//
// Threads: UI thread only; the worker exists as on every device page but
// nothing raises its load flag.
#pragma once

#include <string>

#include "devconfig/ChannelValues.h"
#include "devconfig/DevicePage.h"
#include "devconfig/ParamText.h"

class CChnConfigThread final : public CDevicePageThread {};

class CChnConfig : public CDevicePage {
public:
    CChnConfig(std::wstring skinFile, CDravlink* control);
    ~CChnConfig() override;

    void InitPage(CConfigDlg* owner, dui::CTreeListUI* tree);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);

    void LoadChannel();
    void GetStreamInfo(const std::wstring& deviceId, const std::wstring& channel);
    void GetSubStreamInfo(const std::wstring& deviceId, const std::wstring& channel);
    long SetStreamInfo(const std::wstring& deviceId, const std::wstring& channel);
    long SetSubStreamInfo(const std::wstring& deviceId, const std::wstring& channel);
    void BuildCopyMask();
    void FillChannelList(dui::TreeListNode* node);
    void ShowChannels5To8(bool shown);
    void ClearFields() override;

    // ---- Value lists (ChnConfigLists.cpp) ----
    void SetOldDevChnList();
    void SetNewDevChnList();
    void ClearBitRateLists();
    int Record_GetBitRateValue(int frameRate, int index, int code) const;
    void FillRecBitRates(int code, int frameRate);
    void FillSubBitRates(int code, int frameRate);
    void SelectFrameRate(int value);
    void SelectSubFrameRate(int value);
    void SelectBitRate(int value);
    void SelectSubBitRate(int value);
    void GetDeviceBitRateList(const std::wstring& deviceId, const std::wstring& channel);
    void GetDeviceSubBitRateList(const std::wstring& deviceId, const std::wstring& channel);
    void GetFrameRateList(const std::wstring& deviceId, const std::wstring& channel);
    void GetSubFrameRateList(const std::wstring& deviceId, const std::wstring& channel);
    void GetDvrSystemInfo(const std::wstring& deviceId);
    int RecResolutionValue();
    int SubResolutionValue();
    int RecBitRateCode();
    int SubBitRateCode();

    int CurrentChannel() const { return m_nChannel; }
    int CopyMask() const { return m_nCopyMask; }
    int VideoStandard() const { return m_nVideoStandard; }
    bool IsNewDevice() const { return m_bNewDevice; }
    const BitRateValueList& ValueList(int type) const { return m_valueLists[type - 1]; }
    int RecPosition(int code) const { return m_recPositions[code]; }
    int SubPosition(int code) const { return m_subPositions[code]; }

    // The six lists of one stream.
    struct Stream;

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;

private:
    void OnTreeItemClick(dui::TNotifyUI& msg);
    void OnTabClick(dui::CTreeListUI* tree);
    void OnChannelSelect();
    void Save();
    void SelectAll(const wchar_t* prefix, bool& state);
    bool OnCouplingSelect(const std::wstring& name);
    void ApplyCoupling(const Stream& s);
    void OnResolutionOrFrameRate(const Stream& s);
    void SelectOnBehalf(dui::CComboUI* list, int position);
    void ShowNewDevFailure();
    void FillKindLists(bool newer);
    void ReadStreamItems(const Stream& s, devparam::PositionalReader& r);
    void ReplaceWithDeviceList(const wchar_t* listName, const std::wstring& query, bool frameRates);
    void FillComputedBitRates(const wchar_t* listName, int code, int frameRate);
    void FillResolutionList(const wchar_t* listName, unsigned offered, int (&positions)[8]);

    CChnConfigThread m_worker;
    bool m_bNewDevice = false;
    int m_nChannel = 0;
    dui::CControlUI* m_pBusy = nullptr;
    bool m_bInit = false;
    int m_nRecBitRate = 0, m_nSubBitRate = 0, m_nRecBitType = 0, m_nSubBitType = 0;
    BitRateValueList m_valueLists[8];
    int m_nRecResolution = 0, m_nSubResolution = 0, m_nRecFrameRate = 0, m_nSubFrameRate = 0;
    int m_recPositions[8] = {};
    int m_subPositions[8] = {};
    dui::CTreeListUI* m_pTree = nullptr;
    bool m_bCopySelectAll = true;
    bool m_bValidSelectAll = true;
    int m_nCopyMask = 0;
    int m_nVideoStandard = 0;
    bool m_bBusy = false;
    bool m_bInSelect = false;
};
