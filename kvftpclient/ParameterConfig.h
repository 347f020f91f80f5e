// CParameterConfig: the upload rules page of KvFTPClient ("FTPConfig.xml").
// It shows the upload rules of the device last clicked in the main window's
// tree in eight tabs (Record, IO1 to IO6, Alarm), lets the operator set each
// tab's rule with the rule dialog, and Save sends the rules of every checked
// tab to every checked device as rules messages (command 10516).
//
// The tab labels are the page's model: showing a device writes them, the rule
// dialog writes them, and Save reads the rule items back out of them.
//
// The page remembers the last rules message of each device (sent by the
// service or saved here) and shows a device from that store; for a device it
// does not hold it asks the service (command 10518).
//
// Threads: the link's receive thread calls StoreDeviceRules; everything else
// runs on the UI thread. The page lock guards the checked-device map and the
// rules store; Save holds it while it builds, stores and sends.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UITreeList.h"
#include "kvftpclient/DuiDlg.h"
#include "kvftpclient/UploadMessages.h"

class CKvFTPMainDlg;

// The result of one run of the rule dialog.
struct UploadRule {
    std::uint32_t channels = 0;  // bit n-1: channel n (1 to 8)
    std::uint32_t networks = 0;  // 1 WIFI, 2 Ethernet, 4 3G/4G
    int secondsBefore = 0;
    int secondsAfter = 0;
    int start = 0;  // seconds since midnight
    int end = 0;
    std::wstring timeText;  // HH:MM:SS-HH:MM:SS
    bool confirmed = false;
};

class CParameterConfig : public CDuiChildDlg {
public:
    void SetOwner(HWND hwnd, CKvFTPMainDlg* owner) {
        m_hOwner = hwnd;
        m_pOwner = owner;
    }
    void InitPage();
    void OnClick(dui::TNotifyUI& msg);
    void OnDeviceCheckChanged(dui::TreeListNode* node);
    // True when the device's rules were in the store (and are shown).
    bool ShowDeviceRules(const std::wstring& deviceId, const std::wstring& deviceName);
    // A rules message of the service: the header in network order and the
    // body, `length` bytes in all (receive thread).
    void StoreDeviceRules(std::uint32_t length, const std::uint8_t* message, const std::wstring& deviceName);

    // The stored message of a device (empty when none) and the checked names.
    std::vector<std::uint8_t> StoredRules(const std::wstring& deviceName) const;
    std::vector<std::wstring> CheckedDevices() const;

    // Label forms.
    static std::wstring TimeLabel(std::uint32_t start, std::uint32_t end);
    static std::wstring NetworkLabel(std::uint32_t networks);
    static std::wstring ChannelLabel(std::uint32_t channels);
    static std::wstring SecondsLabel(const wchar_t* prefixKey, int seconds);
    // Label readers.
    static void ParseTimeText(const std::wstring& text, std::uint32_t& start, std::uint32_t& end);
    static std::uint32_t ParseNetText(const std::wstring& text);
    static std::uint32_t AddNetToken(const std::wstring& token);

private:
    struct Stored {
        std::uint32_t length = 0;
        std::vector<std::uint8_t> bytes;
    };

    void SetTabChecked(const std::wstring& box, bool on);
    void SetIoTabEnabled(int n, bool on);
    void SetTabEnabled(const std::wstring& box, bool on);
    void OnTabCheckClicked(const std::wstring& box);
    void RunRuleDialog(const std::wstring& button, bool alarmMode);
    // The rule a tab shows, read back from its labels; false for a tab
    // without one.
    bool TabRule(const std::wstring& button, UploadRule& rule);
    // The channels 1 to 8 a channel label names, in its order.
    std::vector<std::uint32_t> ParseChannelLabel(const std::wstring& label);
    void ApplyRuleToTab(const std::wstring& button, const UploadRule& rule);
    void ShowIoRule(int n, const std::wstring& time, const std::wstring& network, const std::wstring& before,
                    const std::wstring& after);
    void Save();
    bool BuildRulesBody(std::uint8_t* body, std::size_t& length);
    int BuildRecordItems(std::uint8_t* out);
    void BuildIoItem(int n, std::uint8_t* out);
    void BuildAlarmItem(std::uint8_t* out);
    // One IO or Alarm item read from the tab's labels (by name).
    void BuildAlarmLikeItem(std::uint8_t type, const std::wstring& timeLabel, const std::wstring& netLabel,
                            const std::wstring& beforeLabel, const std::wstring& afterLabel, std::uint8_t* out);
    void ParseTimeLabel(const std::wstring& label, std::uint32_t& start, std::uint32_t& end);
    std::uint32_t ParseNetLabel(const std::wstring& label);
    std::wstring LabelText(const std::wstring& name);
    void SetLabel(const std::wstring& name, const std::wstring& text);
    bool IsChecked(const std::wstring& box);

    HWND m_hOwner = nullptr;
    CKvFTPMainDlg* m_pOwner = nullptr;
    mutable std::mutex m_lock;
    std::map<std::wstring, dui::TreeListNode*> m_checked;  // device name -> node
    std::map<std::wstring, Stored> m_store;                  // device name -> last rules message
};

// The rules page of the process.
extern CParameterConfig g_ParameterConfig;
