// CTrackPage: what the two track replay pages (the history track and the
// zone track) share around their replay: the replay engine, the hand-over
// of control changes and map scripts to the UI thread, the map view, the
// page's root, and the worker's pass that either replays loaded rows or
// fetches a track. Each page fetches and draws its own records.
//
// Threads: RunMapScriptNow and the play buttons on the UI thread; WorkerPass,
// RunMapScript and ResetReplayControls on the page's worker. The replay's
// flags are shared as CTrackReplay says.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "dui/UIlib.h"
#include "search/SearchWnd.h"
#include "search/TrackReplay.h"

namespace kvweb {
class CWkeWebkitUI;
}

class CTrackPage {
public:
    explicit CTrackPage(win::Clock* clock) : m_replay(clock) {}
    virtual ~CTrackPage() = default;
    CTrackPage(const CTrackPage&) = delete;
    CTrackPage& operator=(const CTrackPage&) = delete;

    CTrackReplay& Replay() { return m_replay; }
    kvweb::CWkeWebkitUI* GetMap() const { return m_pMap; }
    // One pass of the page's polling worker.
    void WorkerPass();

protected:
    // Worker: the loaded rows (mode 0) replayed, or a track fetched (mode 1).
    virtual void ReplayLoaded(int generation) = 0;
    virtual void Fetch(int generation) = 0;
    // Any thread: the page's worker runs its next pass now.
    virtual void WakeWorker() = 0;

    // UI thread: runs a map script at once in the view's window.
    void RunMapScriptNow(const std::wstring& script);
    // Worker: runs a map script on the UI thread and waits for it; nothing
    // once the page is being destroyed.
    void RunMapScript(const std::wstring& script);
    // Worker: idle again (flags, buttons, wait label) unless a newer replay
    // took over.
    void ResetReplayControls(int generation);
    void ShowPlayButtons(bool playing);
    // UI thread: a running replay ends at its next step (a loaded track
    // takes over).
    void EndRunningReplay();
    // UI thread: the operator's replay controls. A seek (the progress
    // slider) empties the views through `clearViews` and moves a running
    // replay; with no replay running there is nothing to refill them, so
    // they stay. Clear takes the path off the map at once when no replay
    // runs (a running one does it at its next step). True when handled.
    bool HandleReplayControl(dui::TNotifyUI& msg, const std::function<void()>& clearViews);
    // UI thread: the loaded rows are replayed next; Pause shows.
    void BeginLoadedReplay();
    // UI thread: a track is fetched and replayed next.
    void BeginFetchedReplay();
    // UI thread: the save (`save`) or open dialog of a track file over
    // `owner`; false when cancelled.
    static bool ChooseTrackFile(HWND owner, bool save, const wchar_t* filter, const wchar_t* ext, std::wstring& path);
    // UI thread: `bytes` written to `path` (replacing a file) with the
    // export button off meanwhile: 0, or -1.
    int WriteTrackBytes(const std::wstring& path, const std::string& bytes);
    // The destructors' first step: the replay ends and no map script is
    // waited for any more.
    void AbandonReplay();

    CTrackReplay m_replay;
    CPageTasks m_tasks;
    std::atomic<bool> m_abandon{false};
    std::atomic<int> m_queryMode{1};
    dui::CControlUI* m_pRoot = nullptr;
    kvweb::CWkeWebkitUI* m_pMap = nullptr;
};
