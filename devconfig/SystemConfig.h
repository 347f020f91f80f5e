// CSystemConfig: the system page of the configuration window
// ("SystemConfig.xml", tab "Config_Device_System"): what a recorder does
// when its disk is full, video standard, key-lock time, menu language,
// switch time, shut-down, preview and disk-write delays, start mode, how
// its clock is set, and the over-speed and fatigue-driving alarms. Blocks
// "SYSTEMINFO", "ADJUSTTIME", "ALARMOVERSPEED" and "ALARMFATIGUEDRIVING";
// newer recorders get other key-lock and preview-delay choices.
//
// Threads: UI thread; the reads run on the page's worker (CDevicePage).
#pragma once

#include <map>
#include <optional>

#include "devconfig/DevicePage.h"

class CSystemConfigThread final : public CDevicePageThread {};

class CSystemConfig : public CDevicePage {
public:
    CSystemConfig(std::wstring skinFile, CDravlink* control);
    ~CSystemConfig() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    void ClearFields() override;
    void RebuildKeyLockList();
    // The position of a key-lock time (seconds) in the list for the kind.
    static int KeyLockIndex(int seconds, bool newDevice);

    // What the four reads found; an empty answer leaves its block unset.
    struct Values {
        bool newDevice = false;
        struct System {
            int diskFull = 0, videoFormat = 0, keyLock = 0, language = 0, switchTime = 0, startMode = 0;
            std::wstring shutDelay, previewDelay, writeDelay;
        };
        struct Adjust {
            int type = 0, zone = 0;
            std::wstring zoneNumber;
        };
        struct Alarm {
            int enable = 0, display = 0, buzzer = 0, voice = 0;
            int speed = 0, hours = 0, minutes = 0;
        };
        std::optional<System> system;
        std::optional<Adjust> adjust;
        std::optional<Alarm> overSpeed, fatigue;
        // The list items' values as the device sent them, by key.
        std::map<std::wstring, std::wstring> sent;
    };
    static Values ParseAll(const std::wstring& system, const std::wstring& adjust, const std::wstring& overSpeed,
                           const std::wstring& fatigue, bool newDevice);

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;
    void BeforeLoad() override;

private:
    void Show(const Values& v);
    void WriteSystemConfig(const std::wstring& deviceId);
    // What the device last sent for a list item ("" when it sent nothing).
    std::wstring SentValue(const std::wstring& deviceId, const wchar_t* key) const;

    CSystemConfigThread m_worker;
    bool m_bNewDevice = false;  // of the values shown
    // The list items' values the shown device sent: an unselected list writes them back.
    std::wstring m_sentDevice;
    std::map<std::wstring, std::wstring> m_sent;
    // The kind of the device asked for, taken on the UI thread (the device
    // records are the UI thread's) for the worker's read.
    std::atomic<bool> m_bLoadNewDevice{false};
};
