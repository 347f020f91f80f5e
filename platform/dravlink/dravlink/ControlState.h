// What one control instance keeps beside its host, shared by the units that
// answer its methods (Control.cpp, ControlMedia.cpp). Internal to the control.
//
// Threads: the core's mutex guards every field; the panes and the talk are
// used outside it (they guard themselves) once a caller took its pointer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "dravlink/AlarmRecording.h"
#include "dravlink/FilePlayer.h"
#include "dravlink/LivePane.h"
#include "dravlink/Session.h"
#include "dravlink/TextList.h"
#include "dravlink/VoiceTalk.h"

namespace dravlink {

// The most panes a window splits into; pane indexes run from 0.
constexpr int kMaxPanes = 64;

// A host's place in one of the login's lists.
struct ListCursor {
    std::shared_ptr<const TextList> list;
    std::size_t next = 0;
};

// Per-instance state beyond the host: properties, the cursors of the lists
// that callers read "count first, then one next call per record", and the
// panes' live video, the pane that is heard and the voice talk.
struct InstanceState {
    std::int16_t wndNum = 4;
    std::int16_t fullScreen = 0;
    std::int16_t curWnd = 0;
    std::int32_t selColor = 0xFFFF00;  // the program's own colour, until it sets one
    std::int16_t offlineFlag = 0;
    std::int16_t openOption = -1;
    std::map<int, std::int16_t> options;  // switches 26..29, 69, 71
    std::wstring uiTexts[17];
    std::function<void(int)> viewListener;  // the window, to repaint (a pane or -1 all)
    std::function<ViewSize(int)> viewSizer;  // the window: where a pane's picture is drawn
    std::shared_ptr<Session> ownSession;  // the login this instance made
    ListCursor groups, devices;
    std::map<std::wstring, std::deque<std::wstring>> recordFiles, logs, logs2, events;
    std::array<std::shared_ptr<LivePane>, kMaxPanes> panes;
    int soundPane = -1;
    std::shared_ptr<VoiceTalk> talk;
    // Linked recordings by their local file: the channel's stream and its writer.
    struct LinkedRecording {
        std::string device;
        int channel = 0;
        std::shared_ptr<AlarmRecording> sink;
    };
    std::map<std::wstring, LinkedRecording> alarmRecordings;
    // The recording that plays (a local file or one on a device) and the
    // pane it plays in; at most one per instance.
    std::shared_ptr<FilePlayer> player;
    int playerPane = -1;
    bool playbackMuted = false;  // the recording that plays is not heard
};

// The instance state lives beside the core; one mutex guards both.
struct ControlCoreWithState : ControlCore {
    InstanceState state;
};

// Tells the window that what it shows changed (only pane `pane`'s picture,
// or -1 more); takes the core's lock.
void NotifyView(ControlCore& core, const InstanceState& st, int pane = -1);

// The size the window draws pane `pane`'s picture at (0 x 0: not shown, or no
// window); takes the core's lock.
ViewSize ViewSizeOf(ControlCore& core, const InstanceState& st, int pane);

// The methods of live video, recording, snapshots, sound, voice talk and
// remote pictures (ControlMedia.cpp). Answers false for another dispid.
bool CallMedia(ControlCore& core, InstanceState& st, int dispid, const Args& args, Value& result);
// Ends every linked recording: the streams close and the files are completed.
void EndAlarmRecordings(InstanceState& st, std::mutex& mutex);
// Closes every pane's video and the talk (the instance ends).
void EndMedia(ControlCore& core, InstanceState& st);

}  // namespace dravlink
