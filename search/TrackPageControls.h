// The controls that the two track replay pages (the history track and the
// zone track) share by name: the page factory's map view and tab layout,
// the play, pause, resume, stop and clear buttons, the speed and progress
// sliders, the pickers, the labels and the list and chart tabs.
//
// Threads: UI thread.
#pragma once

#include "dui/UIlib.h"
#include "search/TrackReplay.h"

// The track pages' control factory body: the map view ("wkeWebkit") and the
// tab layout ("AnimationTabLayout"); nothing for other classes.
dui::CControlUI* CreateTrackPageControl(LPCTSTR pstrClass);
// Texts, sliders (speed at its default step, progress 0..100), pickers
// (today 00:00:00 to 23:59:59), Play shown, Pause and Resume hidden, the
// wait label hidden; the replay takes the default interval.
void InitTrackControls(dui::CControlUI* root, CTrackReplay& replay);
// Play hidden and Pause shown while `playing`, Resume hidden.
void ShowTrackPlayButtons(dui::CControlUI* root, bool playing);
// Pause, Resume, Stop, Clear, the speed slider and the list and chart tabs;
// true when the notification was one of them.
bool HandleTrackControl(dui::TNotifyUI& msg, dui::CControlUI* root, CTrackReplay& replay);
