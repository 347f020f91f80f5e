// CIOWarningDlg: the IO alarm page of the configuration window
// ("InputIOWarning.xml", tab "ConfigDevice_IOWarning"): how a recorder
// reacts to each alarm input: enabled, trigger level and logic, buzzer,
// alarm outputs, picture switch, delay, report type, event name, the
// channels recorded and photographed, and the inputs the setting is copied
// to. The device answers one XML document for all inputs; one input is
// written back at a time.
//
// Threads: each fetch and each save runs on a short-lived thread of its
// own; the page joins them when it goes. Only the UI thread touches the
// controls and shows message boxes: the threads hand their results over.
// The fetch state (device and time of the last fetch) is guarded by the
// fetch mutex, which only fetch threads take; the channel count by the page
// lock, which no thread holds during a device call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "devconfig/ConfigPage.h"
#include "devconfig/IOAlarmDocument.h"
#include "shell/Locker.h"

class CIOWarningDlg : public CConfigPage {
public:
    CIOWarningDlg(std::wstring skinFile, CDravlink* control);
    ~CIOWarningDlg() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);

    // The values a save would write from the controls; false (after its
    // message, if any) when they are not accepted.
    bool GetConfgiSetttingFromGUI(IOAlarmSettings& out);
    // Clears every option, combo and edit.
    void ClearControls();

    const IOAlarmChannelConfig& ShownRecord() const { return m_shown; }
    const std::vector<int>& Channels() const { return m_channels; }
    // True while a fetch or save thread runs.
    bool IsBusy() const { return m_nRunning.load() > 0; }
    int FetchCount() const { return m_nFetches.load(); }

private:
    // Fetch thread: fetches the chosen device unless it was fetched within
    // the interval.
    void OnClickIOWarningBtn();
    void GetIOWarningConfigInfo(const std::wstring& deviceId);
    // Save thread: writes the values for the device whose document is shown.
    void SetIOWarningConfigInfo(const IOAlarmSettings& settings, const std::wstring& device);
    void TakeDevice(dui::TreeListNode* node, bool fromTab);
    void OnSnapshotEdit(const std::wstring& name);
    // Runs `work` on a thread of its own; finished threads are joined here.
    void StartThread(std::function<void()> work);
    void JoinFinished(bool all);

    // Filling the controls from the record shown.
    void FillChannelCombos();
    void FillControls();
    void FillMaskOptions(const wchar_t* prefix, std::uint32_t valid, std::uint32_t selected);
    void FillSnapshotEdits();

    bool m_bInit = false;
    IOAlarmChannelConfig m_shown;
    std::wstring m_sShownDevice;  // the device whose document the page shows
    std::vector<int> m_channels;                       // UI thread
    std::map<int, IOAlarmChannelConfig> m_records;     // UI thread

    Locker m_lock;         // guards m_nChannelCount
    int m_nChannelCount = 0;

    std::mutex m_fetchMutex;  // guards the fetch state; held by fetch threads only
    std::wstring m_sFetchedId;
    std::uint64_t m_fetchTime = 0;
    bool m_bFetched = false;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_threads;  // UI thread
    std::atomic<int> m_nRunning{0};
    std::atomic<int> m_nFetches{0};
};
