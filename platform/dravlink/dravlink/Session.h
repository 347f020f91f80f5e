// The platform login that the control instances of a process share: one TCP
// connection, its reader thread, pending calls, reconnection, the group and
// device lists of the login, and the event fan-out to the attached instances.
// Internal to the control.
//
// A login is complete only once the lists are read: the connected state is
// reported after them, so the hosts' list calls answer from memory. After a
// lost connection the session logs in again, reads the lists again and raises
// the device-info event for every device whose online state differs from the
// one it last reported.
//
// Threads: Call and the Attach/Route/list functions are safe from any thread.
// The session's own thread runs Run(): the logins and the reader; it never
// waits for a host's UI thread (events are posted through each host's
// Executor). Every wait on the platform has a time-out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravlink/Control.h"
#include "dravlink/MediaSink.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"
#include "dravlink/TextList.h"

namespace dravlink {

// What one instance keeps: its host and its local state.
struct ControlCore : std::enable_shared_from_this<ControlCore> {
    std::mutex mutex;
    EventSink* sink = nullptr;
    Executor* executor = nullptr;
    bool attached = false;  // receives the login's events
    bool owner = false;     // made the login

    // Posts the event to the host's UI thread (or delivers it at once without
    // an executor).
    void Deliver(int eventId, Args args);
    // Runs `work` on the host's UI thread; without an executor on a thread of
    // its own, never on the caller's.
    void RunLater(std::function<void()> work);
};

class Session : public std::enable_shared_from_this<Session> {
public:
    // The login of the process; null before the first login and after logout.
    static std::shared_ptr<Session> Current();
    // Starts a new login (replacing any current one). The outcome arrives as
    // the server-state event on the attached instances.
    static std::shared_ptr<Session> Start(const std::string& host, int port,
                                          const std::string& user, const std::string& password);
    // Ends the current login if it is `s`.
    static void End(const std::shared_ptr<Session>& s);

    static void Attach(const std::shared_ptr<ControlCore>& core);
    static void Detach(ControlCore* core);

    ~Session();

    // Sends a request and waits for its answer; nothing when the connection is
    // down, the call timed out, or the login ended meanwhile.
    std::optional<proto::Frame> Call(std::uint32_t code, std::vector<proto::Field> fields,
                                     std::uint32_t* idOut = nullptr);
    // A fresh request id (for transfers that are registered before the call).
    std::uint32_t NextId();
    // Sends a request with a given id and waits for its answer.
    std::optional<proto::Frame> CallWithId(std::uint32_t id, std::uint32_t code,
                                           std::vector<proto::Field> fields);

    // Events of an operation go to the instance that started it.
    void Route(int eventId, const std::shared_ptr<ControlCore>& core);

    // Registers an event-file transfer before its request is sent: the file
    // is written under a fresh name in `folder` and takes its final name only
    // when it is complete. False when the folder cannot take it.
    bool BeginDownload(std::uint32_t id, std::weak_ptr<ControlCore> core, const std::wstring& folder);
    void CancelDownload(std::uint32_t id);
    // A recording or picture transfer into `localPath` (a Windows path) for
    // request `id`: with `resume` > 0 the file's first `resume` bytes are
    // kept and the platform sends the rest. Progress and the end go to the
    // core as event 1 (device, local path, error, done, total). False when
    // the file cannot be opened (or is shorter than `resume`).
    bool BeginFileTransfer(std::uint32_t id, std::weak_ptr<ControlCore> core, const std::wstring& device,
                           const std::wstring& localPath, std::int64_t resume);
    void CancelFileTransfer(std::uint32_t id);
    // Ends the transfers of `device` that `core` started, without an event.
    void EndFileTransfers(const std::wstring& device, const ControlCore* core);

    // Live media. The platform is asked for a device channel's stream when
    // its first sink opens it, and told when its last sink closed it; after a
    // lost connection the streams are asked for again. OpenLive answers 0
    // with the stream's format, or the platform's failure code (2 unknown
    // device, 3 offline, 4 no such channel; -1 no connection).
    int OpenLive(const std::string& device, int channel, const std::shared_ptr<MediaSink>& sink,
                 LiveFormat& format);
    void CloseLive(const std::string& device, int channel, const MediaSink* sink);
    // Voice talk with a device: 0 with the device's voice codec, or the
    // failure code (5: another client talks with the device). A lost
    // connection ends the talk.
    int StartTalk(const std::string& device, const std::shared_ptr<MediaSink>& sink, int& codec);
    void StopTalk(const std::string& device, const MediaSink* sink);
    // Sends a media frame (the operator's voice); false when it cannot go.
    bool SendMedia(const proto::Frame& frame);

    int UserGroup();
    // The lists of the last completed login (empty before it).
    std::shared_ptr<const TextList> Groups();
    std::shared_ptr<const TextList> Devices();

private:
    struct Download {
        std::weak_ptr<ControlCore> core;
        std::wstring folder;     // the caller's folder, with its trailing separator
        std::string partPath;    // file-system path of the partial file
        std::string finalPath;   // where the complete file goes
        int fd = -1;             // -1 once the transfer failed
        std::int64_t total = -1; // bytes the platform announced; -1 until its answer
        std::int64_t end = 0;    // end of the furthest chunk written
    };
    struct FileTransfer {
        std::weak_ptr<ControlCore> core;
        std::wstring device;
        std::wstring localPath;   // as the caller named it (the event carries it)
        int fd = -1;
        std::int64_t done = 0;    // end of the furthest chunk written
        std::int64_t total = -1;  // bytes in all, from the chunks
        std::string createdPath;  // the file this transfer created (removed when refused)
    };
    // What a connection attempt came to; `state` and `code` are the server
    // state to report when it was the first attempt.
    struct Attempt {
        bool connected = false;
        int state = 0;
        int code = 0;
    };

    Session(std::string host, int port, std::string user, std::string password);
    void Stop();
    bool Stopping();
    void Run();
    bool WaitBeforeRetry();
    Attempt ConnectAndLogin(proto::FrameParser& parser, std::vector<proto::Frame>& early);
    std::optional<proto::Frame> Await(proto::FrameParser& parser, std::uint32_t id,
                                      std::vector<proto::Frame>& early);
    std::shared_ptr<TextList> FetchList(std::uint32_t code, proto::FrameParser& parser,
                                        std::vector<proto::Frame>& early);
    bool SendRequest(std::uint32_t id, std::uint32_t code, std::vector<proto::Field> fields);
    void FollowDeviceStates(bool report);
    void ReadLoop(proto::FrameParser parser);
    void OnResponse(proto::Frame frame);
    void OnEvent(const proto::Frame& frame);
    void OnFileChunk(const proto::Frame& frame);
    void OnMedia(proto::Frame frame);
    void EndSinks(const std::string& device, int channel, bool talk, int reason);
    void EndEverySink();
    void ResumeLive();
    bool SendWithoutAnswer(std::uint32_t id, std::uint32_t code, std::vector<proto::Field> fields);
    void OnDownloadEnd(const proto::Frame& frame);
    bool OnTransferChunk(const proto::Frame& frame);
    void OnTransferEnd(const proto::Frame& frame);
    void FailTransfers(std::int32_t error);
    void CloseDownloadLocked(Download& d, bool keep);
    void FailPending();
    void FireState(int state, int err);
    void Fire(int eventId, Args args);

    const std::string host_;
    const int port_;
    const std::string user_;
    const std::string password_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::shared_ptr<net::Socket> socket_;
    bool stopping_ = false;
    bool connected_ = false;
    int userGroup_ = 0;
    std::uint32_t nextId_ = 1;
    std::map<std::uint32_t, std::optional<proto::Frame>> pending_;
    std::map<int, std::weak_ptr<ControlCore>> routes_;
    std::map<std::uint32_t, Download> downloads_;
    std::map<std::uint32_t, FileTransfer> transfers_;
    // Sinks of the live streams by device and channel, and of the talks by
    // device; the streams asked for again after a reconnection, by request id.
    std::map<std::pair<std::string, int>, std::vector<std::weak_ptr<MediaSink>>> live_;
    std::map<std::string, std::weak_ptr<MediaSink>> talks_;
    std::map<std::uint32_t, std::pair<std::string, int>> resumes_;
    // Serialises the decision to ask for or let go of a stream with its
    // request, so that an open and a close of one stream reach the platform
    // in the order they were decided.
    std::mutex liveMutex_;
    std::shared_ptr<const TextList> groups_;
    std::shared_ptr<const TextList> devices_;
    // Device id -> the online state last reported to the hosts (session thread only).
    std::unordered_map<std::string, int> reported_;
    std::thread thread_;
};

}  // namespace dravlink
