// SVoipThread: the voice worker of the device tree's menu. It runs one voice
// talk toggle with the vehicle that was selected when the menu was chosen,
// then asks the main window to show the talk state (WM_VOICE_TALK_SHOW).
//
// Threads: created, started and stopped by the page on the UI thread; Run
// makes the control calls on the worker and touches no window.
#pragma once

#include "preview/KvPreview.h"
#include "shell/SThread.h"

class SVoipThread : public SThread {
public:
    SVoipThread(CKvPreview* page, const CKvPreview::VoiceTalkTarget& target) : m_pPage(page), m_target(target) {}
    // Waits for a toggle in flight: it uses the page, and its control calls
    // end within the control's call time-out.
    ~SVoipThread() override { Stop(INFINITE); }

protected:
    void Run() override;

private:
    CKvPreview* m_pPage;
    CKvPreview::VoiceTalkTarget m_target;
};
