// CFTPConfigSet: the modal dialog ("FTPConfigSet.xml") in which the operator
// enters one upload rule for one tab of the rules page: the daily time range,
// the networks, and either the channels (Record tab) or the seconds before
// and after the alarm (Alarm and IO tabs). OK checks the values and keeps
// them only when they pass; Cancel and the close button keep nothing.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "kvftpclient/DuiDlg.h"
#include "kvftpclient/ParameterConfig.h"

class CFTPConfigSet : public CDuiDlg {
public:
    // Alarm mode (the default) for the Alarm and IO tabs, Record mode otherwise.
    void SetAlarmMode(bool alarm) { m_bAlarmMode = alarm; }
    // Copies the values into `rule` (nothing without one).
    void GetRule(UploadRule* rule) const;
    // The tab's rule as stored, shown when the dialog opens in place of the
    // defaults (every channel and network, the whole day, 5 seconds).
    void SetShownRule(const UploadRule& rule) {
        m_shown = rule;
        m_hasShown = true;
    }
    // Reads and checks the controls; reports the first fault.
    bool Validate();

    void InitWindow() override;
    void Notify(dui::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"FTPConfigSet"; }
    dui::CDuiString GetSkinFile() override { return L"FTPConfigSet.xml"; }

private:
    dui::CCheckBoxUI* CheckBox(const wchar_t* name);
    void ShowRule(const UploadRule& rule);
    bool IsChecked(const wchar_t* name);

    bool m_bAlarmMode = true;
    std::uint32_t m_channels = 0;
    std::uint32_t m_networks = 0;
    int m_secondsBefore = 0;
    int m_secondsAfter = 0;
    int m_start = 0;
    int m_end = 0;
    std::wstring m_timeText;
    bool m_bConfirmed = false;
    dui::CDateTimeUI* m_pStart = nullptr;
    dui::CDateTimeUI* m_pEnd = nullptr;
    UploadRule m_shown;
    bool m_hasShown = false;
};
