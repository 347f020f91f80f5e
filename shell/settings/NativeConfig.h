// CNativeConfig: the page of the client local settings (skin
// "NativeConfig.xml"), hosted by the configuration window's client tab. It
// edits "NativeConfigInfo.dat" and hands each saved record to the main
// window (ISettingsOwner::SetNativeConfig).
//
// Threads: UI thread.
#pragma once

#include "dui/UIlib.h"
#include "shell/ProgramState.h"

#include <string>

class ISettingsOwner;

class CNativeConfig : public dui::INotifyUI {
public:
    CNativeConfig(std::wstring skinFile, ISettingsOwner* owner);
    ~CNativeConfig() override = default;

    bool CreatePage(dui::CPaintManagerUI& pm);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    void InitPage(HWND msgOwner);
    void OnNotify(dui::TNotifyUI& msg);
    void Notify(dui::TNotifyUI& msg) override { OnNotify(msg); }
    bool ReadConfig();
    // Checks the edits, writes the file and applies it; without a message
    // owner nothing happens.
    void SaveConfig();
    std::wstring GetInfoFolder() const;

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
    dui::CControlUI* Find(const wchar_t* name) const;
    void Message(const wchar_t* textId);
    void FocusAndSelect(const wchar_t* editName);

    std::wstring m_skinFile;
    ISettingsOwner* m_pOwner;
    HWND m_hMsgOwner = nullptr;
    dui::CPaintManagerUI* m_pm = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    std::wstring m_infoFolder;
    Values m_values;
};
