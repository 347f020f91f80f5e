// CTrackReplay: the step loop that replays a drawn track point by point on a
// map page: a marker moves along the path at one of seven speeds, with
// pause, seek, clear and stop asked for by the page through the engine's
// flags. It knows nothing of the page it serves: the page hands it the map
// script runner, what to do at each point and how to show the progress, and
// the clock it sleeps on, so a second track page can use it as it is.
//
// Threads: the flags, the interval and the seek index are written by the UI
// thread and read by the replaying worker at every step; Run runs on the
// worker only. The callbacks run on the worker.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace win {
class Clock;
}

class CTrackReplay {
public:
    // Replay speed steps of the speed slider (values 0..6).
    static constexpr int kSpeedSteps = 7;
    static constexpr int kDefaultStep = 3;
    // Interval in ms of a slider value (clamped to 0..6).
    static int IntervalOfStep(int step);
    // Tool-tip text id of a slider value.
    static const wchar_t* TooltipOfStep(int step);

    struct Steps {
        // Runs one map script (synchronously: the path is drawn in order).
        std::function<void(const std::wstring&)> script;
        // Point `index` is reached: show it in the list and the chart.
        std::function<void(int index)> point;
        // The progress slider's new value.
        std::function<void(int value)> progress;
        // The page's calls that clear the path and move the marker.
        std::wstring cleanScript = L"CleanHistoryPath()";
        std::wstring showFormat = L"ShowHistoryPoint('%d')";
        // When set, the marker's move to a point in place of showFormat.
        std::function<std::wstring(int index)> show;
    };

    // `clock`: the clock the steps wait on; null takes the program's clock
    // at each wait.
    explicit CTrackReplay(win::Clock* clock = nullptr);

    // Requests of the page (UI thread).
    std::atomic<int> Stop{0};
    std::atomic<int> Pause{0};
    std::atomic<int> Seek{0};
    std::atomic<int> Clear{0};
    std::atomic<int> Busy{0};
    std::atomic<int> SeekIndex{0};
    std::atomic<int> IntervalMs{160};
    // Counts the replays asked for: a replay whose generation is no longer
    // the current one ends at its next step and leaves the flags alone, so
    // a new track can take over a running replay at once.
    std::atomic<int> Generation{0};

    // UI thread: a new replay is asked for (busy set, the other requests
    // cleared); answers its generation.
    int Begin();
    bool IsCurrent(int generation) const { return Generation.load() == generation; }

    // Before a replay runs (tests): the clock the steps wait on.
    void SetClock(win::Clock* clock) { m_clock = clock; }

    // Processor count that decides the thinned marker of the fastest steps;
    // the machine's by default.
    void SetProcessorCount(unsigned n) { m_processors = n; }
    unsigned ProcessorCount() const { return m_processors; }

    // The step loop over `count` points (worker). Ends at the last point, on
    // stop, when the busy flag is cleared or a newer replay was asked for.
    void Run(int count, const Steps& steps);
    // Idle again: stop, busy, pause, seek and clear cleared.
    void Reset();
    // The same, unless a newer replay was asked for meanwhile.
    bool Reset(int generation);
    // Waits `ms` on the engine's clock.
    void Wait(unsigned ms);

private:
    win::Clock* m_clock;
    unsigned m_processors;
};
