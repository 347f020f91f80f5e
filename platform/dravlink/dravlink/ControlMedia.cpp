// The control's media methods: live video in the panes, the panes' state
// texts, local recording and snapshots of the selected pane, the preview
// sound, voice talk, remote pictures saved into a folder and linked alarm
// recordings.
//
// File paths from the caller are written as given (the caller makes its names
// safe) but only when they are absolute; the names of remote pictures are the
// control's own, with the device id made safe as a path component.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <filesystem>

#include "dravlink/ControlState.h"
#include "dravlink/Protocol.h"
#include "win/CodePage.h"
#include "win/FreshFile.h"
#include "win/Path.h"

namespace dravlink {
namespace {

namespace fs = std::filesystem;

// Reason of a pane event the control raises itself: the pane's video ended.
constexpr std::int32_t kPaneVideoEnded = 1;
constexpr int kSnapshotWaitMs = 3000;

// The file-system path of a caller's Windows path; false for a path that is
// not absolute.
bool AbsolutePath(const std::wstring& windowsPath, std::string& out) {
    out = win::MapPath(windowsPath);
    return !out.empty() && out[0] == '/';
}

bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail) {
    if (s.size() < tail.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), s.rbegin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

ControlCoreWithState& Full(ControlCore& core) { return static_cast<ControlCoreWithState&>(core); }

std::shared_ptr<LivePane> Selected(ControlCore& core, InstanceState& st, int* index = nullptr) {
    std::lock_guard<std::mutex> lock(core.mutex);
    const int pane = st.curWnd;
    if (index) *index = pane;
    return pane >= 0 && pane < kMaxPanes ? st.panes[pane] : nullptr;
}

// Takes the pane's video out of the instance and ends it; the host hears of
// a recording that ended with it.
void ClosePane(ControlCore& core, InstanceState& st, int pane, const std::shared_ptr<LivePane>& only = nullptr) {
    if (pane < 0 || pane >= kMaxPanes) return;
    std::shared_ptr<LivePane> p;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (only && st.panes[pane] != only) return;
        p = std::move(st.panes[pane]);
        if (st.soundPane == pane) st.soundPane = -1;
    }
    if (!p) return;
    if (auto s = Session::Current()) s->CloseLive(p->Device(), p->Channel(), p.get());
    const bool recorded = p->Recording();
    p->Stop();
    if (recorded) core.Deliver(ev::RecordState, {Value::Short(static_cast<std::int16_t>(pane))});
    NotifyView(core, st);
}

// A callback for the platform's end of what plays in `pane` (a live stream or
// a device recording, held weakly by `slot`): on the host's thread, while the
// core and the thing still exist, `close` takes it out and the host hears of
// the pane's video ending.
template <class T, class Close>
std::function<void(int)> EndedOnHostThread(ControlCore& core, std::shared_ptr<std::weak_ptr<T>> slot, int pane,
                                           Close close) {
    std::weak_ptr<ControlCore> weak = core.weak_from_this();
    return [weak, slot, pane, close](int) {
        auto c = weak.lock();
        if (!c) return;
        c->RunLater([weak, slot, pane, close] {
            auto core = weak.lock();
            auto p = slot->lock();
            if (!core || !p || !close(*core, p)) return;
            core->Deliver(ev::VideoWndEvent, {Value::Long(pane), Value::Long(kPaneVideoEnded)});
        });
    };
}

// What a pane's worker asks of the window and tells it: the size its next
// picture is drawn at, and that a new one is there.
LivePane::Hooks PaneViewHooks(ControlCore& core, int pane) {
    std::weak_ptr<ControlCore> weak = core.weak_from_this();
    LivePane::Hooks hooks;
    hooks.viewSize = [weak, pane] {
        auto c = weak.lock();
        return c ? ViewSizeOf(*c, Full(*c).state, pane) : ViewSize{};
    };
    hooks.picture = [weak, pane] {
        if (auto c = weak.lock()) NotifyView(*c, Full(*c).state, pane);
    };
    return hooks;
}

// Opens a device channel's live video in `pane`, replacing what plays there.
std::int32_t OpenInPane(ControlCore& core, InstanceState& st, const std::wstring& device, int channel, int pane) {
    auto session = Session::Current();
    if (!session || device.empty() || channel < 0 || pane < 0 || pane >= kMaxPanes) return -1;
    std::weak_ptr<ControlCore> weak = core.weak_from_this();
    auto live = std::make_shared<std::weak_ptr<LivePane>>();
    LivePane::Hooks hooks = PaneViewHooks(core, pane);
    hooks.recordingEnded = [weak, pane] {
        if (auto c = weak.lock()) c->Deliver(ev::RecordState, {Value::Short(static_cast<std::int16_t>(pane))});
    };
    hooks.ended = EndedOnHostThread(core, live, pane, [pane](ControlCore& c, const std::shared_ptr<LivePane>& p) {
        ClosePane(c, Full(c).state, pane, p);
        return true;
    });
    auto p = std::make_shared<LivePane>(win::WideToUtf8(device), channel, std::move(hooks));
    *live = p;
    LiveFormat format;
    const int r = session->OpenLive(p->Device(), channel, p, format);
    if (r != 0) return r;
    p->Start(format);
    std::shared_ptr<LivePane> old;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        old = std::move(st.panes[pane]);
        st.panes[pane] = p;
        // The option holds for one open only.
        st.openOption = -1;
        if (st.soundPane == pane) st.soundPane = -1;
    }
    if (old) {
        session->CloseLive(old->Device(), old->Channel(), old.get());
        const bool recorded = old->Recording();
        old->Stop();
        if (recorded) core.Deliver(ev::RecordState, {Value::Short(static_cast<std::int16_t>(pane))});
    }
    NotifyView(core, st);
    return 0;
}

std::wstring PaneText(const std::shared_ptr<LivePane>& p, int source = 1) {
    if (!p) return L"PLAYSOURCE:0&DEVICEID:&CHN:0&RECSTATE:0&HAVEAUDIO:0&";
    if (source != 1)
        return L"PLAYSOURCE:" + std::to_wstring(source) + L"&DEVICEID:" + win::Utf8ToWide(p->Device()) +
               L"&CHN:" + std::to_wstring(p->Channel()) + L"&RECSTATE:0&HAVEAUDIO:0&";
    return L"PLAYSOURCE:1&DEVICEID:" + win::Utf8ToWide(p->Device()) + L"&CHN:" + std::to_wstring(p->Channel()) +
           L"&RECSTATE:" + (p->Recording() ? L"1" : L"0") + L"&HAVEAUDIO:" + (p->HasAudio() ? L"1" : L"0") + L"&";
}

// Ends the recording that plays, and takes its pane out of the window.
void EndPlayer(ControlCore& core, InstanceState& st) {
    std::shared_ptr<FilePlayer> player;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        player = std::move(st.player);
        if (player && st.playerPane >= 0 && st.panes[st.playerPane] == player->Pane()) {
            st.panes[st.playerPane].reset();
            if (st.soundPane == st.playerPane) st.soundPane = -1;
        }
        st.playerPane = -1;
    }
    if (!player) return;
    player->Stop();
    NotifyView(core, st);
}

// A pane for a recording, in the selected pane of the window.
std::shared_ptr<LivePane> PlayerPane(ControlCore& core, const std::wstring& device, int channel, int pane) {
    return std::make_shared<LivePane>(win::WideToUtf8(device), channel, PaneViewHooks(core, pane));
}

void StartPlayer(ControlCore& core, InstanceState& st, std::shared_ptr<FilePlayer> player, int pane) {
    ClosePane(core, st, pane);
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        st.player = std::move(player);
        st.playerPane = pane;
        st.panes[pane] = st.player->Pane();
        st.openOption = -1;
    }
    NotifyView(core, st);
}

// The recording that plays, of `source` (any with 0).
std::shared_ptr<FilePlayer> CurrentPlayer(ControlCore& core, InstanceState& st, int source = 0) {
    std::lock_guard<std::mutex> lock(core.mutex);
    return st.player && (source == 0 || st.player->GetSource() == source) ? st.player : nullptr;
}

std::int32_t PlayLocal(ControlCore& core, InstanceState& st, const std::wstring& path, int pane) {
    std::string fsPath;
    if (pane < 0 || pane >= kMaxPanes || !AbsolutePath(path, fsPath)) return -1;
    EndPlayer(core, st);
    auto player = FilePlayer::OpenLocal(fsPath, PlayerPane(core, L"", 0, pane));
    if (!player) return -1;
    StartPlayer(core, st, std::move(player), pane);
    return 0;
}

std::int32_t PlayRemote(ControlCore& core, InstanceState& st, const Args& a, int pane) {
    if (pane < 0 || pane >= kMaxPanes) return -1;
    EndPlayer(core, st);
    auto slot = std::make_shared<std::weak_ptr<FilePlayer>>();
    // The stream failed: the playback ends, unless another one plays by now.
    auto ended = EndedOnHostThread(core, slot, pane, [](ControlCore& c, const std::shared_ptr<FilePlayer>& p) {
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (Full(c).state.player != p) return false;
        }
        EndPlayer(c, Full(c).state);
        return true;
    });
    int result = -1;
    auto player = FilePlayer::OpenRemote(
        {proto::Field::Of(win::WideToUtf8(a[0].s)), proto::Field::Of(a[1].i), proto::Field::Of(a[2].i), proto::Field::Of(a[3].i),
         proto::Field::Of(a[4].i)},
        PlayerPane(core, a[0].s, a[1].i < 0 ? 0 : a[1].i, pane), std::move(ended), result);
    if (!player) return result ? result : -1;
    *slot = player;
    StartPlayer(core, st, std::move(player), pane);
    return 0;
}

void SetSoundPane(ControlCore& core, InstanceState& st, int pane) {
    std::shared_ptr<LivePane> before, after;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (st.soundPane >= 0) before = st.panes[st.soundPane];
        st.soundPane = pane;
        if (pane >= 0) after = st.panes[pane];
    }
    if (before && before != after) before->SetSound(false);
    if (after) after->SetSound(true);
}

void StopTalk(ControlCore& core, InstanceState& st, const std::wstring* device) {
    std::shared_ptr<VoiceTalk> talk;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (!st.talk || (device && st.talk->Device() != win::WideToUtf8(*device))) return;
        talk = std::move(st.talk);
    }
    talk->Stop();
}

std::int32_t StartTalk(ControlCore& core, InstanceState& st, const std::wstring& device) {
    // One talk at a time, and it takes the sound over from the panes.
    StopTalk(core, st, nullptr);
    SetSoundPane(core, st, -1);
    std::weak_ptr<ControlCore> weak = core.weak_from_this();
    auto slot = std::make_shared<std::weak_ptr<VoiceTalk>>();
    auto talk = std::make_shared<VoiceTalk>([weak, slot] {
        // The platform ended the talk: it ends here on the host's thread.
        if (auto c = weak.lock()) {
            c->RunLater([weak, slot] {
                auto core = weak.lock();
                auto t = slot->lock();
                if (!core || !t) return;
                {
                    std::lock_guard<std::mutex> lock(core->mutex);
                    if (Full(*core).state.talk != t) return;
                    Full(*core).state.talk.reset();
                }
                t->Stop();
            });
        }
    });
    *slot = talk;
    const int r = talk->Start(Session::Current(), win::WideToUtf8(device));
    if (r != 0) return r;
    std::lock_guard<std::mutex> lock(core.mutex);
    st.talk = std::move(talk);
    return 0;
}

// Local time as "%04d%02d%02d_%02d%02d%02d".
std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

// Takes one picture of every channel of the mask and stores them in the
// folder as "<device>_<date>_<time>_<channel from 1>.jpg".
std::int32_t CaptureToFolder(const std::wstring& device, const std::wstring& folder, std::int32_t mask) {
    auto session = Session::Current();
    std::string dir;
    if (!session || device.empty() || !AbsolutePath(folder, dir)) return -1;
    auto r = session->Call(proto::kOpCapture, {proto::Field::Of(win::WideToUtf8(device)), proto::Field::Of(mask)});
    if (!r) return -1;
    if (r->code != proto::kOk) return r->Int(0) ? r->Int(0) : -1;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string prefix = win::WideToUtf8(win::SafePathComponent(device)) + "_" + Stamp() + "_";
    const std::int32_t count = r->Int(0);
    std::int32_t written = 0;
    for (std::size_t i = 1; i + 1 < r->fields.size(); i += 2) {
        const std::string& jpeg = r->Text(i + 1);
        const std::int32_t channel = r->Int(i);
        // Only JPEG pictures of a channel are taken.
        if (channel < 0 || channel >= 99 || jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
            static_cast<unsigned char>(jpeg[1]) != 0xD8)
            continue;
        char name[16];
        std::snprintf(name, sizeof name, "%02d.jpg", channel + 1);
        // The names are predictable: never written through a link placed at one.
        win::FreshFile out;
        written += out.Create((fs::path(dir) / (prefix + name)).string()) && out.Write(jpeg.data(), jpeg.size()) &&
                   out.Commit();
    }
    return count > 0 && written == count ? 0 : -1;
}

// A linked recording: the channel's live stream goes into a new file at the
// path, without a pane. One recording per path.
std::int32_t StartAlarmRecord(ControlCore& core, InstanceState& st, const std::wstring& device, int channel,
                              const std::wstring& path) {
    auto session = Session::Current();
    std::string file;
    if (!session || device.empty() || channel < 0 || !AbsolutePath(path, file)) return -1;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (st.alarmRecordings.count(path)) return -1;
    }
    auto sink = std::make_shared<AlarmRecording>();
    LiveFormat format;
    const int r = session->OpenLive(win::WideToUtf8(device), channel, sink, format);
    if (r != 0) return r;
    if (!sink->Open(file, format)) {
        session->CloseLive(win::WideToUtf8(device), channel, sink.get());
        return -1;
    }
    std::shared_ptr<AlarmRecording> raced;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        auto& entry = st.alarmRecordings[path];
        raced = entry.sink;
        if (!raced) entry = InstanceState::LinkedRecording{win::WideToUtf8(device), channel, sink};
    }
    if (raced) {
        // Another call took the path meanwhile: this stream goes again.
        session->CloseLive(win::WideToUtf8(device), channel, sink.get());
        sink->Close();
        return -1;
    }
    return 0;
}

void StopAlarmRecord(ControlCore& core, InstanceState& st, const std::wstring& path) {
    InstanceState::LinkedRecording rec;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        auto it = st.alarmRecordings.find(path);
        if (it == st.alarmRecordings.end()) return;
        rec = std::move(it->second);
        st.alarmRecordings.erase(it);
    }
    if (auto session = Session::Current()) session->CloseLive(rec.device, rec.channel, rec.sink.get());
    rec.sink->Close();
}

}  // namespace

void EndAlarmRecordings(InstanceState& st, std::mutex& mutex) {
    std::map<std::wstring, InstanceState::LinkedRecording> recordings;
    {
        std::lock_guard<std::mutex> lock(mutex);
        recordings.swap(st.alarmRecordings);
    }
    auto session = Session::Current();
    for (auto& [path, rec] : recordings) {
        if (session) session->CloseLive(rec.device, rec.channel, rec.sink.get());
        rec.sink->Close();
    }
}

bool CallMedia(ControlCore& core, InstanceState& st, int dispid, const Args& a, Value& result) {
    auto selectedPane = [&] {
        std::lock_guard<std::mutex> lock(core.mutex);
        return static_cast<int>(st.curWnd);
    };
    switch (dispid) {
    case disp::OpenVideo:
        result = Value::Long(OpenInPane(core, st, a[0].s, a[1].i, selectedPane()));
        return true;
    case disp::OpenVideoInWnd:
        result = Value::Long(OpenInPane(core, st, a[0].s, a[1].i, a[2].i));
        return true;
    case disp::CloseVideo:
        ClosePane(core, st, selectedPane());
        return true;
    case disp::CloseWnd:
        ClosePane(core, st, a[0].i);
        return true;
    case disp::GetWndInfo: {
        std::shared_ptr<LivePane> p;
        int source = 1;
        if (a[0].i >= 0 && a[0].i < kMaxPanes) {
            std::lock_guard<std::mutex> lock(core.mutex);
            p = st.panes[a[0].i];
            if (st.player && st.playerPane == a[0].i) source = st.player->GetSource();
        }
        result = Value::Text(PaneText(p, source));
        return true;
    }
    case disp::StartRecord: {
        int pane = 0;
        auto p = Selected(core, st, &pane);
        std::string path;
        std::int32_t r = p && AbsolutePath(a[0].s, path) ? p->StartRecord(path) : -1;
        if (r == 0) core.Deliver(ev::RecordState, {Value::Short(static_cast<std::int16_t>(pane))});
        result = Value::Long(r);
        return true;
    }
    case disp::StopRecord: {
        int pane = 0;
        auto p = Selected(core, st, &pane);
        if (p && p->StopRecord()) core.Deliver(ev::RecordState, {Value::Short(static_cast<std::int16_t>(pane))});
        NotifyView(core, st);
        return true;
    }
    case disp::Snapshot: {
        auto p = Selected(core, st);
        std::string path;
        result = Value::Long(p && AbsolutePath(a[0].s, path)
                                 ? p->Snapshot(path, EndsWithNoCase(a[0].s, L".bmp"), kSnapshotWaitMs)
                                 : -1);
        return true;
    }
    case disp::OpenSound: {
        int pane = 0;
        auto p = Selected(core, st, &pane);
        if (!p || !p->HasAudio()) {
            result = Value::Long(-1);
            return true;
        }
        SetSoundPane(core, st, pane);
        result = Value::Long(0);
        return true;
    }
    case disp::CloseSound:
        SetSoundPane(core, st, -1);
        return true;
    case disp::StartTalk:
        result = Value::Long(StartTalk(core, st, a[0].s));
        return true;
    case disp::StopTalk:
        StopTalk(core, st, &a[0].s);
        return true;
    case disp::CaptureToFolder:
        result = Value::Long(CaptureToFolder(a[0].s, a[1].s, a[2].i));
        return true;
    case disp::StartAlarmRecord:
        result = Value::Long(StartAlarmRecord(core, st, a[0].s, a[1].i, a[2].s));
        return true;
    case disp::StopAlarmRecord:
        StopAlarmRecord(core, st, a[0].s);
        return true;
    case disp::PlayLocalFile:
    case disp::PlayRemoteFile: {
        const int pane = selectedPane();
        const std::int32_t r = dispid == disp::PlayLocalFile ? PlayLocal(core, st, a[0].s, pane)
                                                             : PlayRemote(core, st, a, pane);
        // A recording with sound is heard unless playback is muted.
        bool heard = false;
        if (r == 0) {
            std::lock_guard<std::mutex> lock(core.mutex);
            heard = !st.playbackMuted && st.player && st.player->Pane() && st.player->Pane()->HasAudio();
        }
        if (heard) SetSoundPane(core, st, pane);
        result = Value::Long(r);
        return true;
    }
    case disp::StopLocalPlay:
        if (CurrentPlayer(core, st, FilePlayer::kLocalFile)) EndPlayer(core, st);
        return true;
    case disp::StopRemotePlay:
        if (CurrentPlayer(core, st, FilePlayer::kRemoteFile)) EndPlayer(core, st);
        return true;
    case disp::PauseLocalPlay:
    case disp::PauseRemotePlay: {
        auto p = CurrentPlayer(core, st, dispid == disp::PauseLocalPlay ? FilePlayer::kLocalFile : FilePlayer::kRemoteFile);
        if (p) p->Pause(a[0].i != 0);
        result = Value::Long(p ? 0 : -1);
        return true;
    }
    case disp::LocalPlayFaster:
    case disp::LocalPlaySlower:
    case disp::LocalPlayNormal:
        // The steps act on the recording that plays, from a file or a device.
        if (auto p = CurrentPlayer(core, st)) {
            if (dispid == disp::LocalPlayFaster) p->Faster();
            else if (dispid == disp::LocalPlaySlower) p->Slower();
            else p->Normal();
        }
        return true;
    case disp::GetLocalPlayPos:
    case disp::GetRemotePlayPos: {
        auto p = CurrentPlayer(core, st, dispid == disp::GetLocalPlayPos ? FilePlayer::kLocalFile : FilePlayer::kRemoteFile);
        result = Value::Float(p ? p->Position() : 0.0f);
        return true;
    }
    case disp::SetLocalPlayPos:
    case disp::SetRemotePlayPos: {
        auto p = CurrentPlayer(core, st, dispid == disp::SetLocalPlayPos ? FilePlayer::kLocalFile : FilePlayer::kRemoteFile);
        if (p) p->Seek(a[0].f);
        result = Value::Long(p ? 0 : -1);
        return true;
    }
    case disp::SetPlaybackMute: {
        int pane = -1;
        {
            std::lock_guard<std::mutex> lock(core.mutex);
            st.playbackMuted = a[0].i != 0;
            if (st.player && !st.playbackMuted) pane = st.playerPane;
        }
        SetSoundPane(core, st, pane);
        return true;
    }
    default:
        return false;
    }
}

void EndMedia(ControlCore& core, InstanceState& st) {
    EndPlayer(core, st);
    for (int pane = 0; pane < kMaxPanes; ++pane) ClosePane(core, st, pane);
    StopTalk(core, st, nullptr);
}

}  // namespace dravlink
