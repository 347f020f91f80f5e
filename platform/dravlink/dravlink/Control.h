// The device control: one instance per host (preview, playback, update). Every
// property and method of the automation interface is reached through Invoke by
// dispatch id with the argument types of DispatchTable.h.
//
// The control is a network client of the platform (sim/PROTOCOL.md). The first
// instance that logs in with a server address owns the process-wide login;
// instances that log in with empty texts and port 0 attach to it.
//
// A login reads the user's group and device lists before it reports the
// connected state; the list methods answer from them without a network wait.
//
// Live video plays in up to 64 panes (ControlMedia.cpp): each pane's stream is
// decoded on the pane's own worker (LivePane.h), which also records it, writes
// its snapshots and plays its sound; voice talk runs in VoiceTalk.h. The
// control answers the pane state text itself and fires the pane event (19,
// also when the platform ended a pane's video) and the record state (31).
//
// Threads: Invoke may be called from any thread; calls that go to the platform
// block the caller until the answer arrives (or the connection drops, or the
// call times out). Events
// are handed to the host's Executor, which runs them on the host's UI thread,
// and from there to its EventSink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dravlink/DispatchTable.h"
#include "dravlink/Value.h"

namespace dravlink {

class EventSink {
public:
    virtual ~EventSink() = default;
    // One event of the control with its arguments in declaration order.
    virtual int OnControlEvent(int eventId, const Args& args) = 0;
};

// What a host's queue may do with an event while its UI thread is behind a
// flood: a later event with the same non-empty `coalesceKey` replaces one
// that still waits (keeping its place), and a `droppable` one may be dropped
// when the queue is full. Server states, operation results and pane events
// are neither: they always arrive.
struct EventTraits {
    int eventId = 0;
    std::wstring coalesceKey;  // device-info events: the device id
    bool droppable = false;    // the streams: device info, status, GPS, alarms
};
EventTraits TraitsOf(int eventId, const Args& args);

// Runs work on the host's UI thread (the host's message queue).
class Executor {
public:
    virtual ~Executor() = default;
    virtual void Post(std::function<void()> work) = 0;
    // An event for the host's sink; queued as any work unless the host
    // bounds its queue.
    virtual void PostEvent(const EventTraits& traits, std::function<void()> work) {
        (void)traits;
        Post(std::move(work));
    }
};

enum class InvokeKind { Method, PropertyGet, PropertyPut };

enum InvokeError {
    kInvokeOk = 0,
    kUnknownDispId = 1,
    kBadArgs = 2,
};

struct ControlCore;
struct PaneImage;
struct ViewSize;

class Control {
public:
    Control();
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The host's sink and the executor of its UI thread. With no executor,
    // events are delivered on the control's network thread (for tools only).
    void SetHost(EventSink* sink, Executor* executor);

    // Calls one property or method. Arguments are checked against the table:
    // a wrong count or type answers an Empty value and error kBadArgs.
    Value Invoke(int dispid, InvokeKind kind, const Args& args, int* error = nullptr);

    // The interface text number `index` (0..16) as the control shows it.
    std::wstring UIText(int index) const;

    // What the control's window shows (PaneWindow.h).
    struct PaneView {
        int wndNum = 0;
        int curWnd = 0;
        std::int32_t selColor = 0;  // 0xBBGGRR
        std::wstring emptyText;     // the caption of a pane without video
        // The picture each pane shows, by pane index; null for a pane
        // without video (or none decoded yet at the size it is drawn).
        std::vector<std::shared_ptr<const PaneImage>> images;
        std::vector<bool> live;     // the pane plays live video
    };
    PaneView Panes() const;

    // What a pane's live video came to, for tests and benchmarks.
    struct PaneCounts {
        bool live = false;
        std::uint64_t decoded = 0;      // pictures decoded
        std::uint64_t dropped = 0;      // frames dropped as damaged, of a wrong size, or too late
        std::uint64_t shown = 0;        // pictures scaled for the window (none while it does not show the pane)
        std::uint64_t voiceFrames = 0;  // voice frames of its sound
        int width = 0;                  // the last picture's size
        int height = 0;
        std::uint32_t stamp = 0;        // the last picture's stamp: ms into the stream, or of a recording
        std::size_t peakQueuedBytes = 0;  // the most bytes its queue held
        std::size_t peakKeptBytes = 0;    // the most bytes it kept for a recording
    };
    PaneCounts PaneStats(int index) const;
    // A copy of the picture pane `index` shows (planar 4:2:0, tightly
    // packed); false for a pane without a decoded picture.
    bool PanePicture(int index, std::vector<std::uint8_t>& i420, int& width, int& height) const;
    // Voice frames of the talk sent to the device and received from it.
    struct TalkCounts {
        bool active = false;
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };
    TalkCounts Talk() const;
    // A press on pane `index` of the window: the pane becomes the selected one
    // and the host hears of it, the left button as the pane event (pane
    // index, 0) and the right button as the pane-menu event with the point in
    // the host window's client coordinates.
    void PanePressed(int index, bool right, int hostX, int hostY);
    // Called after every change of what the window shows, on the thread that
    // made it, with no lock held: with the pane whose picture changed, or -1
    // when more changed; empty to stop.
    void SetViewListener(std::function<void(int pane)> listener);
    // Asked by a pane's worker, on that thread, for each picture: the size
    // the window draws the pane's picture at, 0 x 0 when it does not show
    // it (the picture is then not scaled); empty to stop.
    void SetViewSizer(std::function<ViewSize(int pane)> sizer);

private:
    std::shared_ptr<ControlCore> core_;
};

// Milliseconds between reconnection attempts after a lost connection
// (process-wide; tests shorten it).
void SetReconnectInterval(unsigned ms);
// Milliseconds a call, and each step of a login, waits for the platform's answer.
void SetCallTimeout(unsigned ms);
// Milliseconds of quiet after which the control tells the platform it is there.
void SetKeepAliveInterval(unsigned ms);

}  // namespace dravlink
