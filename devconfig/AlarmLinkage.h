// CAlarmLinkage: the alarm-linkage page of the configuration window's device
// part ("AlarmLinkage.xml", shown with the multi-select tree) and the alarm
// linkage itself: each vehicle's rule matrix and daily window, the rules
// file, the active rules the alarms are matched against, and the actions
// they set off (alarm sound, snapshots, linked recording, flashing icon)
// with their runtime tables and the three workers that end them.
//
// Files: AlarmLinkage.cpp (the page, the rules file), AlarmLinkageActions.cpp
// (the alarm entry, the stop operations, the runtime tables).
//
// Threads: UI thread, except the table reads the workers make under the
// tables' own locks (SoundVehicleCount, FlashVehicleCount, PlayAlarmSound).
// Locks: rule, sound, flash, recording and alarm lock, never two at once.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devconfig/AlarmLinkageRules.h"
#include "devconfig/AlarmLinkageThreads.h"
#include "devconfig/ConfigPage.h"
#include "dui/UIlib.h"
#include "media/WavePlayer.h"
#include "shell/Locker.h"

class IPageHost;
class CConfigDlg;
class CLinkage;
class IAlarmLinkageHost;

// Hosts the matrix window in the page's layout, as CWndUI hosts a window.
class CAlarmLinkageUI : public dui::CWndUI {
public:
    LPCTSTR GetClass() const override { return L"AlarmLinkageUI"; }
};

class CAlarmLinkage : public CConfigPage {
public:
    static constexpr const wchar_t* kRulesFile = L"AlarmLinkageConfigInfo.dat";
    static constexpr int kMinSeconds = 10;
    static constexpr int kMaxSeconds = 1800;

    CAlarmLinkage(std::wstring skinFile, IPageHost* pMainFrm, dui::CPaintManagerUI* pm);
    ~CAlarmLinkage() override;

    // ---- The page ----
    bool CreatePage();
    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg);
    // Loads the rules file; false without a host or when the file has no element.
    bool ReadConfig();
    // Saves the page's matrix, times and durations for `vehicles`; false
    // when nothing was written (the operator has been told why).
    bool WriteConfig(const std::vector<std::wstring>& vehicles);
    CLinkage* GetMatrix() const { return m_pMatrix.get(); }
    // The rules file's path; tests point it elsewhere.
    void SetRulesPath(std::wstring path) { m_rulesPath = std::move(path); }
    const std::wstring& RulesPath() const { return m_rulesPath; }

    // ---- The linkage ----
    // The main window's side of the actions; null until the main window
    // sets it (the linkage then acts on nothing).
    void SetHost(IAlarmLinkageHost* host);
    IAlarmLinkageHost* Host() const { return m_host; }
    void OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount, int alarmType,
                 int alarmState);
    void OnDeviceOffline(const std::wstring& vehicleName);
    static void TodoCallback(int kind, const std::wstring& vehicleName, void* user);
    void OnTodo(int kind, const std::wstring& vehicleName);
    void StopVehicleRecords(const std::wstring& vehicleName);
    void AddRecordChannel(int channel, const std::wstring& vehicleName, const std::wstring& path);
    void FlashTick();
    // Stops every linked recording (the program is ending).
    void StopAllRecords();
    // Sets both stop requests of the to-do worker (the main window's label).
    void RequestStopActions();

    // Reads for the workers and the alarm information panel.
    size_t SoundVehicleCount();
    size_t FlashVehicleCount();
    void PlayAlarmSound();
    // The vehicle's raised linkage types, ascending; false when not listed.
    bool ActiveAlarmsOf(const std::wstring& vehicleName, std::set<int>& types);
    std::map<std::wstring, std::set<int>> SoundSet();
    std::map<std::wstring, std::set<int>> FlashSet();
    std::map<std::wstring, std::map<int, std::wstring>> RecordTable();
    CAlaramLinkTodoThread& TodoThread() { return m_todo; }
    CAlarmSound& SoundThread() { return m_sound; }
    CAlarmBusNumber& FlashThread() { return m_flash; }
    int SoundSeconds() const { return m_soundSeconds; }
    int RecordSeconds() const { return m_recordSeconds; }
    // Starts no worker thread: the caller runs the workers' cycles itself.
    void DriveWorkersByHand() { m_workersByHand = true; }
    // Hands the page-wide durations to the to-do worker.
    void ApplyDurations();
    // The page's start and end times (the time controls when they exist).
    void SetTimes(const TimeOfDay& start, const TimeOfDay& end);
    void SetDurations(int soundSeconds, int recordSeconds);

private:
    void OnVehicleClick(dui::TreeListNode* node);
    void OnSave();
    void StartWorker(CKvThread& worker);
    void EmptyRuntimeTables(bool alarmsToo);
    TimeOfDay TimeOf(dui::CDateTimeUI* control, const TimeOfDay& fallback) const;
    void ShowTimes(const TimeOfDay& start, const TimeOfDay& end);
    bool ReadDurationEdit(const wchar_t* name, int& seconds, bool emptyAs30) const;
    dui::CTreeListUI* Tree() const;

    IPageHost* m_pMainFrm;
    IAlarmLinkageHost* m_host = nullptr;
    std::wstring m_rulesPath;
    std::wstring m_soundPath;
    std::unique_ptr<CLinkage> m_pMatrix;
    std::wstring m_clickedVehicle;
    std::vector<std::wstring> m_selected;

    // Page-wide values: the times shown and the two durations.
    TimeOfDay m_start{0, 0, 0};
    TimeOfDay m_end{23, 59, 59};
    int m_soundSeconds = kDefaultLinkageSeconds;
    int m_recordSeconds = kDefaultLinkageSeconds;

    LinkageRuleTable m_rules;  // UI thread only
    bool m_workersByHand = false;

    Locker m_ruleLock;  // m_active
    ActiveRuleTable m_active;
    Locker m_soundLock;  // m_soundSet
    std::map<std::wstring, std::set<int>> m_soundSet;
    Locker m_flashLock;  // m_flashSet
    std::map<std::wstring, std::set<int>> m_flashSet;
    Locker m_recordLock;  // m_records
    std::map<std::wstring, std::map<int, std::wstring>> m_records;
    Locker m_alarmLock;  // m_alarms
    std::map<std::wstring, std::set<int>> m_alarms;

    media::WavePlayer m_player;
    // Declared last: destroyed (stopped) first.
    CAlaramLinkTodoThread m_todo;
    CAlarmSound m_sound;
    CAlarmBusNumber m_flash;
};
