// CCloseVideoThread: the close-video worker of the live-preview page. While
// the idle-close setting is on it checks the page's watched panes at start
// and then every 10 seconds (CKvPreview::CheckIdlePanes).
//
// Threads: started and stopped by the page on the UI thread; Run runs on the
// worker and reaches the page only through its page lock and posted messages.
#pragma once

#include <atomic>

#include "shell/KvThread.h"

class CCloseVideoThread : public CKvThread {
public:
    static constexpr DWORD kCheckIntervalMs = 10000;

    ~CCloseVideoThread() override { Stop(); }
    // The idle time after which a pane is asked about, in milliseconds.
    void SetLimit(DWORD ms) { m_limitMs.store(ms); }
    DWORD Limit() const { return m_limitMs.load(); }

protected:
    // `user` is the page.
    void Run(void* user) override;

private:
    std::atomic<DWORD> m_limitMs{60000};
};
