// CDashshipSpeedGraphWnd: the chart under the zone track replay's map: the
// water value of each replayed point over the minutes since the first. It
// has the layout, the points and the time axis of the history page's speed
// chart; only its axis titles differ, and they do not follow the km/mile
// setting, and its value axis fits the values (water levels are a few
// units where speeds reach 200).
//
// Threads: UI thread only.
#pragma once

#include "search/SpeedGraphWnd.h"

class CDashshipSpeedGraphWnd : public CSpeedGraphWnd {
public:
    using CSpeedGraphWnd::CSpeedGraphWnd;
    // The series and axes of the speed chart, with the zone chart's titles
    // and a value axis of 0 to 10.
    void InitChart();
    // Adds the point; the value axis grows to keep it clear of the top.
    void AddSpeedPoint(double elapsedSeconds, double value);
    // Removes the points; the value axis goes back to 0 to 10.
    void ClearPoints();
};
