// SVoipThread: the voice worker of the live-preview page. The voice button,
// the device tree's menu and the sound actions that end voice talk queue
// their requests here; the worker carries them out one after another in the
// order they came, so two toggles never interleave and the control's talk
// calls (a start waits up to the control's call time-out for the recorder)
// never hold the UI thread. After each request it asks the main window to
// show the talk state (WM_VOICE_TALK_SHOW).
//
// Threads: Queue and Pending on any thread, as a rule the UI thread; Run on
// the worker, which touches no window. The SThread lock guards the queue and
// the busy flag only and is never held across a control call.
#pragma once

#include <deque>

#include "preview/KvPreview.h"
#include "shell/SThread.h"

class SVoipThread : public SThread {
public:
    using Request = CKvPreview::VoiceRequest;

    explicit SVoipThread(CKvPreview* page) : m_pPage(page) {}
    // Waits for a request in flight: it uses the page, and its control calls
    // end within the control's call time-out. Requests still queued are dropped.
    ~SVoipThread() override { Stop(INFINITE); }

    void Queue(const Request& request);
    // Requests queued or being carried out.
    size_t Pending();

protected:
    void Run() override;

private:
    // Takes the next request; false when there is none.
    bool Take(Request& out);

    CKvPreview* m_pPage;
    std::deque<Request> m_queue;
    bool m_busy = false;
};
