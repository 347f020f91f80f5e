// MyPlayerWnd: the video window in the middle of the playback control bar.
// It hosts the playback instance of the device control (id 5000): every
// playback, seek, speed, sound and snapshot of the playback page goes to it,
// and it receives that instance's events: download progress of recordings
// (queued for the page's progress worker) and pictures (to the picture page),
// and event 27 (no playback sound). A one-second timer keeps the bar's slider
// with the playing pane and starts the next file of a local list near the end.
//
// It is also the page's way onto the UI thread: workers hand it work
// (PostToUi), which runs in its window procedure.
//
// Threads: UI thread, except PostToUi (any thread).
#pragma once

#include <functional>
#include <string>

#include "control/Dravlink.h"
#include "control/WindowExecutor.h"
#include "dravlink/Control.h"

class CKvPlayBack;

// The state of one pane, read from the control's pane-state text.
struct PaneState {
    int playSource = 0;      // 0 nothing, 1 live video, 2 local file, 3 or 4 a device's recording
    std::wstring deviceId;   // live video only; at most 31 characters
    int channel = 0;
    int hasAudio = 0;
};
PaneState ParsePaneState(const std::wstring& text);
// The text between the first `key` and the next `terminator` after it;
// empty when either is missing.
std::wstring ExtractItemValue(const std::wstring& key, const std::wstring& terminator, const std::wstring& text);
// True for a name whose text after its last "." is "jpg" in any case.
bool IsJpgFileName(const std::wstring& name);

class MyPlayerWnd : public dravlink::EventSink {
public:
    static constexpr UINT kControlId = 5000;
    static constexpr UINT kWindowId = 80003;
    static constexpr UINT_PTR kPositionTimer = 1;

    explicit MyPlayerWnd(CKvPlayBack* owner);
    ~MyPlayerWnd() override;
    MyPlayerWnd(const MyPlayerWnd&) = delete;
    MyPlayerWnd& operator=(const MyPlayerWnd&) = delete;

    // Creates the window (text "playback_playerwnd") and its control instance.
    bool Create(HWND parent);
    HWND GetSafeHwnd() const { return m_hWnd; }
    CDravlink& GetControl() { return m_ctrl; }
    CKvPlayBack* GetOwner() const { return m_owner; }

    PaneState GetPaneState(int pane);
    void SeekToSlider();
    // The position timer's work (also called by tests).
    void OnTimer();

    int OnControlEvent(int eventId, const dravlink::Args& args) override;
    void OnDownloadProgress(const std::wstring& device, const std::wstring& file, long error, long done, long total);
    void OnEvent27();

    // Runs `work` on the UI thread, in this window's procedure.
    void PostToUi(std::function<void()> work);

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    CKvPlayBack* m_owner;
    HWND m_hWnd = nullptr;
    CDravlink m_ctrl;
    CWindowExecutor m_executor;
};
