// CNativeConfig: the page of the client local settings (skin
// "NativeConfig.xml"), hosted by the configuration window's client tab. It
// edits "NativeConfigInfo.dat" and hands each saved record to the main
// window (ISettingsOwner::SetNativeConfig).
//
// Threads: UI thread.
#pragma once

#include "shell/ProgramState.h"
#include "shell/settings/SettingsPage.h"

#include <string>

class CNativeConfig : public CSettingsPage {
public:
    CNativeConfig(std::wstring skinFile, ISettingsOwner* owner) : CSettingsPage(std::move(skinFile), owner) {}

    void InitPage(HWND msgOwner);
    void OnNotify(dui::TNotifyUI& msg) override;
    bool ReadConfig();
    // Checks the edits, writes the file and applies it; without a message
    // owner nothing happens.
    void SaveConfig();

    // The file's values as the page keeps them (decimal texts).
    struct Values {
        std::wstring IO = L"0", IOName = L"0", Sytle = L"0";
        std::wstring ShutdownView = L"10", RemoteSnap = L"5";
        std::wstring CheckConvertgps = L"1", CheckShutdownView = L"0", CheckJPG = L"1";
        std::wstring bRemoteSnap = L"0", MapType = L"0", MPHKM = L"0";
        std::wstring VideoSlowTime = L"2";
    };
    const Values& GetValues() const { return m_values; }
    // The record the page hands to the main window.
    LocalSettingsRecord Record() const;

private:
    void FocusAndSelect(const wchar_t* editName);

    Values m_values;
};
