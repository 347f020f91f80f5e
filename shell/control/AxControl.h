// CAxControl: the child dialog that hosts the preview instance of the device
// control, sets the control's interface texts and relays 16 of its events to
// the main window (its parent) as private messages (control/ControlEvents.h).
//
// Threads: UI thread only. The control's events reach the dialog as posted
// work (CWindowExecutor) and run in its window procedure; the relay sends the
// messages synchronously, so the texts and stack records it passes are valid
// during the receiver's handling only.
#pragma once

#include "control/ControlEvents.h"
#include "control/Dravlink.h"
#include "control/WindowExecutor.h"
#include "win/WinMessages.h"

class CAxControl : public dravlink::EventSink {
public:
    enum { IDD = 101 };
    static constexpr UINT kControlId = 1001;

    CAxControl(UINT templateId, HWND parent);
    ~CAxControl() override;
    CAxControl(const CAxControl&) = delete;
    CAxControl& operator=(const CAxControl&) = delete;

    // Creates the dialog window under `parent` and initialises it.
    BOOL Create(UINT templateId, HWND parent);
    HWND GetSafeHwnd() const { return m_hWnd; }
    CDravlink& GetControl() { return m_ctrl; }
    // How the control's events have queued (for diagnostics and tests).
    CWindowExecutor::Stats GetEventStats() const { return m_executor.GetStats(); }

    // The sink of the control's events (run on the UI thread).
    int OnControlEvent(int eventId, const dravlink::Args& args) override;

protected:
    virtual void DoDataExchange();
    virtual BOOL OnInitDialog();
    void OnSize(UINT type, int cx, int cy);

    // Event handlers.
    void OnDeviceInfo(const std::wstring& text);
    void OnGpsNotify(const std::wstring& text);
    void OnVideoWndEvent(long a, long b);
    void OnVideoWndRButton(long x, long y);
    void OnAlarmText(const std::wstring& text);
    void OnAlarmText2(const std::wstring& text);
    void OnRemoteUpdateEvent(const std::wstring& device, short stage, long error, long current, long total);
    BOOL OnServerState(const std::wstring& text);
    void OnFormatResult(short disk, long error, long percent);
    void OnDeviceStatus(const std::wstring& text);
    void OnEvent29(short value, const std::wstring& text);
    void OnEvent26(const std::wstring& text, short value16, long value32, const std::wstring& text2);
    void OnRecordState(short state);
    void OnEventDownloadState(const std::wstring& text, long value, const std::wstring& path);
    void OnEventDownloadProgress(const std::wstring& device, long first, long error, long countFirst,
                                 long countSecond, long done, long total);
    void OnZoneAlarm(const std::wstring& text, const std::wstring& second);

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND Parent() const;
    LRESULT SendText(UINT msg, const std::wstring& text);

    UINT m_templateId;
    HWND m_parentAtConstruction;
    HWND m_hWnd = nullptr;
    CDravlink m_ctrl;
    CWindowExecutor m_executor;
};
