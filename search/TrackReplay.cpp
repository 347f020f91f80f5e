/*
 * Steps a worker through the points of a track, calling back at each point reached and running the
 * map scripts that move the marker. The UI thread steers it through atomic flags: Begin clears old
 * requests and numbers the replay, Run reads the flags before each point, and Reset(generation)
 * goes back to idle unless a later Begin has taken over. Speeds come from a table indexed by the
 * slider value.
 */
#include "search/TrackReplay.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win/Clock.h"
#include "win/Format.h"

namespace {

struct SpeedStep {
    int intervalMs;
    const wchar_t* tooltip;
};
// Indexed by slider value, each interval half the one before; step 3 (160 ms) equals the initial
// IntervalMs.
const SpeedStep kSteps[CTrackReplay::kSpeedSteps] = {
    {1280, L"History_STHalfSpeed8"}, {640, L"History_STHalfSpeed4"}, {320, L"History_STHalfSpeed2"},
    {160, L"History_STSpeed1"},      {80, L"History_STSpeed2"},      {40, L"History_STSpeed4"},
    {20, L"History_STSpeed8"},
};

int ClampStep(int step) { return std::clamp(step, 0, CTrackReplay::kSpeedSteps - 1); }

}  // namespace

int CTrackReplay::IntervalOfStep(int step) { return kSteps[ClampStep(step)].intervalMs; }

const wchar_t* CTrackReplay::TooltipOfStep(int step) { return kSteps[ClampStep(step)].tooltip; }

// hardware_concurrency may answer 0 when the count is unknown; that becomes 1, which Run treats as
// a slow machine.
CTrackReplay::CTrackReplay(win::Clock* clock)
    : m_clock(clock), m_processors(std::max(1u, std::thread::hardware_concurrency())) {}

void CTrackReplay::Reset() {
    Stop = 0;
    Busy = 0;
    Pause = 0;
    Seek = 0;
    Clear = 0;
}

int CTrackReplay::Begin() {
    Stop = 0;
    Pause = 0;
    Seek = 0;
    Clear = 0;
    const int generation = ++Generation;
    Busy = 1;
    return generation;
}

bool CTrackReplay::Reset(int generation) {
    if (!IsCurrent(generation)) return false;
    Reset();
    return true;
}

void CTrackReplay::Wait(unsigned ms) {
    win::Clock& clock = m_clock ? *m_clock : win::GetClock();
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    // A stop or an ended replay need not wait for the step's end.
    clock.WaitUntil(lock, cv, clock.DeadlineAfter(ms), [this] { return Stop.load() || !Busy.load(); });
}

void CTrackReplay::Run(int count, const Steps& steps) {
    int skip = 0;
    bool thinned = false;
    const int generation = Generation.load();
    for (int i = 0; i < count;) {
        if (!IsCurrent(generation)) break;
        // Tested after the generation, so an overtaken replay ends without wiping the path its
        // successor draws.
        if (Stop.load()) {
            steps.script(steps.cleanScript);
            break;
        }
        // Taken before Pause is looked at, so a seek also works while paused. An index of `count`
        // ends the loop without showing another point.
        if (Seek.load()) {
            i = std::clamp(SeekIndex.load(), 0, count);
            Seek = 0;
            continue;
        }
        if (Clear.load()) {
            steps.script(steps.cleanScript);
            Clear = 0;
        }
        if (!Busy.load()) break;
        if (Pause.load()) {
            Wait(10);
            continue;
        }
        steps.point(i);
        const bool last = i == count - 1;
        // Slow machines: the fastest steps run at 60 ms and move the marker
        // every fourth point only, so the map keeps up; that holds until the
        // speed slider sets another interval.
        if (m_processors <= 4 && IntervalMs.load() <= 40) {
            IntervalMs = 60;
            thinned = true;
        } else if (IntervalMs.load() != 60) {
            thinned = false;
        }
        auto show = [&] { steps.script(steps.show ? steps.show(i) : win::Format(steps.showFormat.c_str(), i)); };
        if (thinned) {
            // From the start, points 0, 1 and 2 are skipped and 3 is shown, then 7 and 11; the
            // last point is shown whatever the count.
            if (skip >= 3 || last) {
                skip = 0;
                show();
            } else {
                ++skip;
            }
        } else {
            show();
        }
        // The last point reports `count`, not its index: 5 points give 0, 1, 2, 3, 5.
        steps.progress(last ? count : i);
        ++i;
        const int interval = IntervalMs.load();
        Wait(interval > 0 ? static_cast<unsigned>(interval) : 10u);
    }
}
