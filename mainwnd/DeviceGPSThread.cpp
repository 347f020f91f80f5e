#include "mainwnd/DeviceGPSThread.h"

#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/preview/KvPreview.h"
#include "search/KvHistory.h"
#include "win/Clock.h"
#include "win/Window.h"

CDeviceGPSThread::~CDeviceGPSThread() { Stop(); }

void CDeviceGPSThread::Push(const wchar_t* text) {
    if (!text) return;
    GpsQueueEntry entry;
    entry.text = std::wstring_view(text).substr(0, kMaxTextChars);
    PushEntry(std::move(entry));
}

// Each round takes the whole queue: a push onto a queue that already holds
// entries finds its round woken already, or due; a tree click wakes it now.
void CDeviceGPSThread::PushEntry(GpsQueueEntry entry) {
    const bool click = !entry.isText || entry.requery;
    bool wake = false;
    {
        CLockerGuard lock(m_lock);
        wake = m_queue.empty() || click;
        m_clicks += click;
        m_queue.push_back(std::move(entry));
    }
    if (wake) Wake();
}

size_t CDeviceGPSThread::QueuedCount() {
    CLockerGuard lock(m_lock);
    return m_queue.size();
}

// Each round takes what is queued, in arrival order: a fleet of a hundred
// thousand vehicles reports ten thousand fixes a second, far more than one
// text per round of the loop interval.
void CDeviceGPSThread::Run(void* user) {
    auto* main = static_cast<CMainFrmDlg*>(user);
    if (!main) return;
    if (main->TakeClosePending()) {
        ClosePending(main);
        return;
    }
    std::deque<GpsQueueEntry> batch;
    const std::uint32_t now = win::GetTickCount();
    {
        CLockerGuard lock(m_lock);
        if (m_queue.empty()) return;
        if (m_clicks == 0 && m_tookOnce && now - m_tookTick < kLivePaceMs) {
            SetLoopInterval(kLivePaceMs - (now - m_tookTick));
            return;
        }
        batch.swap(m_queue);
        m_clicks = 0;
    }
    m_tookOnce = true;
    m_tookTick = now;
    SetLoopInterval(kUntilWoken);
    for (GpsQueueEntry& entry : batch) {
        if (IsStopping()) return;
        Handle(main, entry);
    }
}

void CDeviceGPSThread::ClosePending(CMainFrmDlg* main) {
    // A replay ends at its next step and a fetch at its next page; a call the
    // web service never answers would hold the exit for the call's whole
    // time-out, so the wait is bounded: the window's destruction ends the
    // process without joining the history worker.
    if (CKvHistory* history = main->GetHistory()) {
        const std::uint32_t start = win::GetTickCount();
        while (history->IsBusy() && !IsStopping() && win::GetTickCount() - start < kCloseWaitMs) {
            history->Replay().Stop.store(1);
            win::Sleep(kClosePollMs);
        }
    }
    win::PostMessage(main->GetHWND(), WM_CLOSE, 1, 0);
}

void CDeviceGPSThread::Handle(CMainFrmDlg* main, GpsQueueEntry& entry) {
    auto handOff = std::make_unique<GpsHandOff>();
    handOff->requery = entry.requery;
    if (entry.requery) {
        CKvPreview* preview = main->GetPreview();
        if (!preview) return;
        entry.text = preview->RequestGps(entry.deviceId).substr(0, kMaxTextChars);
        if (entry.text.empty()) return;
        handOff->requeryDeviceId = entry.deviceId;
    }
    if (!entry.isText && !entry.requery) {
        handOff->deviceId = entry.deviceId;
        handOff->gps = entry.stored;
    } else {
        if (!ParseGpsText(entry.text, handOff->deviceId, handOff->gps)) return;
        handOff->fromText = 1;
    }
    GpsHandOff* record = handOff.release();
    if (!win::PostMessage(main->GetHWND(), WM_GPS_PARSED, 0, reinterpret_cast<LPARAM>(record))) delete record;
}
