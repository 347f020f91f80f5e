/*
 * Turns a dispatch id and its arguments into work. Invoke checks them against the dispatch table,
 * then reads or writes a property itself or hands a method to ControlImpl::Call, which sends a
 * request over the process's current Session, answers from what the instance keeps, or passes the
 * id on to CallMedia. Instance state is shared between threads under core.mutex; the lock covers
 * copying and moving that state, while network calls, listeners and teardown run after it is
 * released. Searches store their answers under a key and the matching "next" methods take them out
 * one by one, so a search has to come before its reads.
 */
#include "dravlink/Control.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>

#include "dravlink/ControlState.h"
#include "dravlink/Protocol.h"
#include "media/files/MediaInfo.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace dravlink {

namespace {

using proto::Field;

// The interface text that a pane without video shows.
constexpr int kEmptyPaneText = 6;

std::string U8(const std::wstring& s) { return win::WideToUtf8(s); }
std::wstring W(const std::string& s) { return win::Utf8ToWide(s); }

// Tells whether an argument may stand where the table declares `want`; nothing is converted. The
// three integer kinds stand in for each other, and an integer is accepted for an R4, but an R4
// given for an I4 is refused.
bool Compatible(VT want, const Value& v) {
    switch (want) {
    case VT::I2: case VT::I4: case VT::Bool:
        return v.type == VT::I2 || v.type == VT::I4 || v.type == VT::Bool;
    case VT::R4: return v.type == VT::R4 || v.type == VT::I2 || v.type == VT::I4;
    case VT::Text: return v.type == VT::Text;
    case VT::PI4: return v.type == VT::PI4;
    case VT::Empty: return true;
    }
    return false;
}

// Starts reading a list of the login; answers its length.
int Restart(ListCursor& c, std::shared_ptr<const TextList> list) {
    // The cursor holds its own reference, so a list being read stays alive even if the login it
    // came from ends. A null list counts as 0 and leaves the cursor with nothing to read.
    c.list = std::move(list);
    c.next = 0;
    return c.list ? static_cast<int>(c.list->Size()) : 0;
}

std::string NextOf(ListCursor& c) {
    // With a list of two, the positions 0 and 1 are answered and every later call finds 2 >= 2 and
    // gives empty text. The position then stays put until Restart.
    if (!c.list || c.next >= c.list->Size()) return {};
    return std::string(c.list->At(c.next++));
}

std::wstring PopFront(std::deque<std::wstring>& q) {
    if (q.empty()) return {};
    std::wstring s = std::move(q.front());
    q.pop_front();
    return s;
}

// Reads a whole local file for an upload; false when it cannot be read.
bool ReadLocalFile(const std::wstring& path, std::string& out) {
    // Opening at the end makes the first tellg the file's size; the seek back to 0 is then needed
    // before the content can be read.
    std::ifstream in(win::MapPath(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    // A file too large for one frame is refused before it is read.
    const std::streamoff size = in.tellg();
    // The content travels as one field among others of the same request, so 4096 bytes of the
    // payload are left for those. A failed tellg gives -1 and is refused here too.
    if (size < 0 || static_cast<std::uint64_t>(size) > proto::kMaxPayload - 4096) return false;
    in.seekg(0);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Checked again on what was really read, because the file can grow between the measuring and
    // the reading.
    return out.size() <= proto::kMaxPayload - 4096;
}

// What GetLocalFileInfo answers for a record file: its start (seconds since
// 1970), frame rate, length in milliseconds and sound; empty when the file
// cannot be read.
std::wstring LocalFileInfo(const std::wstring& path) {
    MediaInfo info{};
    if (!GetFileMediaInfo(win::MapPath(path).c_str(), 0, &info)) return {};
    wchar_t text[160];
    // The cast cuts off decimals, so adding 0.5 rounds to the nearest whole rate: 24.97 becomes
    // 25.47 and then 25. The fixed words and the longest numbers come to about 80 characters, well
    // within the buffer.
    std::swprintf(text, 160, L"STARTTIME:%u&FRAMERATE:%d&TOTALTIMEMILLSEC:%u&HASAUDIO:%d", info.start_time,
                  static_cast<int>(info.fps + 0.5), info.length_ms, info.has_sound ? 1 : 0);
    return text;
}

std::wstring BaseName(const std::wstring& path) {
    // Both kinds of separator count, so "C:\fw\a.bin" gives "a.bin". A path without one is already
    // the name, and one that ends in a separator gives empty text.
    const auto pos = path.find_last_of(L"\\/");
    return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

}  // namespace

// The listener is copied under the lock and called after it. It may well call back into the
// control, for instance Panes, which takes the same non-recursive mutex and would deadlock if it
// were still held here.
void NotifyView(ControlCore& core, const InstanceState& st, int pane) {
    std::function<void(int)> listener;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        listener = st.viewListener;
    }
    if (listener) listener(pane);
}

// Copies the sizer out before calling it, for the same reason as in NotifyView. With no sizer set
// the answer is a default ViewSize.
ViewSize ViewSizeOf(ControlCore& core, const InstanceState& st, int pane) {
    std::function<ViewSize(int)> sizer;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        sizer = st.viewSizer;
    }
    return sizer ? sizer(pane) : ViewSize{};
}

// Declared ahead so that Invoke can reach the dispatch defined further down. Call indexes its
// arguments without looking at their number or type, so it must be entered with arguments that
// passed Invoke's checks.
struct ControlImpl {
    static Value Call(ControlCore& core, InstanceState& st, int dispid, const Args& a);
};

// The core is created as a ControlCoreWithState but held as its base. The static_casts throughout
// the code rely on this, so no other kind of core may be put here.
Control::Control() : core_(std::make_shared<ControlCoreWithState>()) {}

Control::~Control() {
    Session::Detach(core_.get());
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    std::shared_ptr<Session> own;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // The core can outlive the control while a callback holds a reference to it. Clearing both
        // pointers leaves such late work no host to call, and the host may be gone by then.
        core_->sink = nullptr;
        core_->executor = nullptr;
        own = std::move(full->state.ownSession);
    }
    // Linked recordings end with the control: the platform stops sending and
    // the files are closed complete.
    EndAlarmRecordings(full->state, core_->mutex);
    // The panes and the talk end before the login they use.
    EndMedia(*core_, full->state);
    // Empty for an instance that only attached to the login, so the login goes on for the others.
    if (own) Session::End(own);
}

void Control::SetHost(EventSink* sink, Executor* executor) {
    // Both pointers change in one locked step, so a reader that takes the lock cannot pair the new
    // sink with the old executor.
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->sink = sink;
    core_->executor = executor;
}

std::wstring Control::UIText(int index) const {
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    std::lock_guard<std::mutex> lock(core_->mutex);
    // The same range 0 to 16 that SetUIText accepts; any other index gives empty text instead of a
    // read outside the array.
    return index >= 0 && index < 17 ? full->state.uiTexts[index] : std::wstring();
}

// Takes the settings and the pane pointers in one locked step, so that they belong together, and
// asks the panes for their images afterwards. The copied pointers keep each pane alive even if
// another thread closes it in between.
Control::PaneView Control::Panes() const {
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    std::array<std::shared_ptr<LivePane>, kMaxPanes> panes;
    PaneView view;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        const InstanceState& st = full->state;
        view = PaneView{st.wndNum, st.curWnd, st.selColor, st.uiTexts[kEmptyPaneText], {}, {}};
        panes = st.panes;
    }
    // Sized for all panes whatever wndNum says, so the position in both vectors is the pane index.
    // A pane can be live and still have a null image.
    view.images.resize(kMaxPanes);
    view.live.resize(kMaxPanes);
    for (int i = 0; i < kMaxPanes; ++i) {
        if (!panes[i]) continue;
        view.live[i] = true;
        view.images[i] = panes[i]->Image();
    }
    return view;
}

namespace {

// Answers a shared reference, so the caller can go on using the pane without the lock while
// another thread takes it out of the instance. A wrong index and an empty pane both give null.
std::shared_ptr<LivePane> PaneOf(ControlCore& core, int index) {
    if (index < 0 || index >= kMaxPanes) return nullptr;
    std::lock_guard<std::mutex> lock(core.mutex);
    return static_cast<ControlCoreWithState&>(core).state.panes[index];
}

}  // namespace


Control::PaneCounts Control::PaneStats(int index) const {
    PaneCounts out;
    auto p = PaneOf(*core_, index);
    if (!p) return out;
    const dravlink::PaneStats s = p->Stats();
    // These values are positional and must follow the declaration order of PaneCounts; a field
    // inserted there has to be inserted at the same place here.
    return PaneCounts{true,    s.decoded, s.dropped,         s.shown,         s.voiceFrames, s.width,
                      s.height, s.stamp,   s.peakQueuedBytes, s.peakKeptBytes};
}

bool Control::PanePicture(int index, std::vector<std::uint8_t>& i420, int& width, int& height) const {
    auto p = PaneOf(*core_, index);
    // For an empty pane the test stops at `p` and the caller's buffer and sizes stay untouched.
    return p && p->Picture(i420, width, height, 3000);
}

Control::TalkCounts Control::Talk() const {
    std::shared_ptr<VoiceTalk> talk;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // The copy keeps the talk alive while its counts are read, even if another call ends it
        // meanwhile.
        talk = static_cast<ControlCoreWithState&>(*core_).state.talk;
    }
    if (!talk) return {};
    const VoiceTalk::Counts c = talk->Stats();
    return TalkCounts{true, c.sent, c.received};
}

void Control::PanePressed(int index, bool right, int hostX, int hostY) {
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // Set before the event goes out, so a host that reacts by calling a method on the selected
        // pane reaches the one that was pressed. The index is stored as given; code that looks up
        // a pane with it checks the range.
        full->state.curWnd = static_cast<std::int16_t>(index);
    }
    NotifyView(*core_, full->state);
    // In the pane event the second argument 0 tells a press from the end of the pane's video,
    // which sends the same event with 1.
    if (right) core_->Deliver(ev::VideoWndRButton, {Value::Long(hostX), Value::Long(hostY)});
    else core_->Deliver(ev::VideoWndEvent, {Value::Long(index), Value::Long(0)});
}

// Because NotifyView calls a copy, a notification already under way can still reach the previous
// listener after this returns. What a listener captures has to live that long.
void Control::SetViewListener(std::function<void(int)> listener) {
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    std::lock_guard<std::mutex> lock(core_->mutex);
    full->state.viewListener = std::move(listener);
}

void Control::SetViewSizer(std::function<ViewSize(int pane)> sizer) {
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    std::lock_guard<std::mutex> lock(core_->mutex);
    full->state.viewSizer = std::move(sizer);
}

// Failures are told through `error` alone, which may be null; the value is then Empty. Arguments
// are checked completely before anything is changed or sent.
Value Control::Invoke(int dispid, InvokeKind kind, const Args& args, int* error) {
    auto* full = static_cast<ControlCoreWithState*>(core_.get());
    if (error) *error = kInvokeOk;
    if (kind != InvokeKind::Method) {
        const PropertyInfo* p = FindProperty(dispid);
        // Reading a property that the table marks as not readable answers like an unknown id,
        // while a write needs only the id to exist.
        if (!p || (kind == InvokeKind::PropertyGet && !p->canGet)) {
            if (error) *error = kUnknownDispId;
            return {};
        }
        // A unique_lock because it has to be released by hand before NotifyView, which locks the
        // same mutex.
        std::unique_lock<std::mutex> lock(core_->mutex);
        InstanceState& st = full->state;
        if (kind == InvokeKind::PropertyGet) {
            switch (dispid) {
            case disp::WndNum: return Value::Short(st.wndNum);
            case disp::FullScreenFlag: return Value::Short(st.fullScreen);
            case disp::CurWnd: return Value::Short(st.curWnd);
            }
            return {};
        }
        if (args.size() != 1 || !Compatible(p->type, args[0])) {
            if (error) *error = kBadArgs;
            return {};
        }
        // The accepted integer kinds are all read from `i`. The 16-bit properties keep the low
        // half, so 70000 is stored as 4464; selColor keeps all 32 bits.
        const std::int32_t v = args[0].i;
        switch (dispid) {
        case disp::WndNum: st.wndNum = static_cast<std::int16_t>(v); break;
        case disp::FullScreenFlag: st.fullScreen = static_cast<std::int16_t>(v); break;
        case disp::CurWnd: st.curWnd = static_cast<std::int16_t>(v); break;
        case disp::SelColor: st.selColor = v; break;
        case disp::OfflineFlag: st.offlineFlag = static_cast<std::int16_t>(v); break;
        }
        lock.unlock();
        // Just the properties that Panes hands to the window cause a redraw.
        if (dispid == disp::WndNum || dispid == disp::CurWnd || dispid == disp::SelColor) NotifyView(*core_, st);
        return {};
    }
    const MethodInfo* m = FindMethod(dispid);
    if (!m) {
        if (error) *error = kUnknownDispId;
        return {};
    }
    if (static_cast<int>(args.size()) != m->argCount) {
        if (error) *error = kBadArgs;
        return {};
    }
    for (int i = 0; i < m->argCount; ++i) {
        if (!Compatible(m->args[i], args[i])) {
            if (error) *error = kBadArgs;
            return {};
        }
    }
    Value r = ControlImpl::Call(*core_, full->state, dispid, args);
    // The result always carries the declared type, whatever the branch made.
    if (m->result == VT::Empty) return {};
    // Only the type tag changes; the number or text is carried over without conversion. A branch
    // that made a Long for a method declared as I2 keeps its integer under the new tag.
    if (r.type != m->result) {
        Value fixed;
        fixed.type = m->result;
        fixed.i = r.i;
        fixed.f = r.f;
        fixed.s = std::move(r.s);
        return fixed;
    }
    return r;
}

Value ControlImpl::Call(ControlCore& core, InstanceState& st, int dispid, const Args& a) {
    auto self = core.shared_from_this();
    // Looked up at each use, since the login can end or be replaced between calls. Null means that
    // there is no login, and each user tests for it.
    auto session = [] { return Session::Current(); };
    auto text = [&a](int i) { return U8(a[i].s); };
    // A request whose answer is a status and an optional integer result.
    auto longCall = [&](std::uint32_t code, std::vector<Field> f, std::int32_t failure) -> Value {
        auto s = session();
        if (!s) return Value::Long(failure);
        auto r = s->Call(code, std::move(f));
        if (!r) return Value::Long(failure);
        // A refusal must not look like success: with failure -1, a refused call that carries 7
        // answers 7, and one that carries 0 answers -1.
        return Value::Long(r->code == proto::kOk ? r->Int(0) : (r->Int(0) ? r->Int(0) : failure));
    };
    auto textCall = [&](std::uint32_t code, std::vector<Field> f) -> std::wstring {
        auto s = session();
        if (!s) return {};
        auto r = s->Call(code, std::move(f));
        // Empty text stands for no login, no answer and a refusal alike; the caller gets no
        // reason.
        if (!r || r->code != proto::kOk) return {};
        return W(r->Text(0));
    };
    // A list answer: every text field of the answer, in order.
    auto listCall = [&](std::uint32_t code, std::vector<Field> f, std::deque<std::wstring>& into) {
        // Cleared first, so every failure leaves an empty list and the count 0. The callers store
        // that list, which also removes what an earlier search had left.
        into.clear();
        auto s = session();
        if (!s) return 0;
        auto r = s->Call(code, std::move(f));
        if (!r || r->code != proto::kOk) return 0;
        for (const Field& x : r->fields)
            if (x.type == Field::Text) into.push_back(W(x.s));
        return static_cast<int>(into.size());
    };
    // Runs `fn` under the core's mutex and passes on its result. The mutex is not recursive, so
    // `fn` must not call `locked`, NotifyView or anything else that takes it.
    auto locked = [&core](auto fn) {
        std::lock_guard<std::mutex> lock(core.mutex);
        return fn();
    };

    switch (dispid) {
    case disp::LoginServer: {
        const std::wstring& server = a[0].s;
        // Empty server, port 0 and an empty third argument together mean "attach"; the fourth is
        // not looked at.
        if (server.empty() && a[1].i == 0 && a[2].s.empty()) {
            // A secondary instance: it works on the login the process holds.
            Session::Attach(self);
            locked([&] { core.attached = true; return 0; });
            return Value::Bool(true);
        }
        // A missing server or a port outside 1 to 65535 is refused before the current login is
        // touched.
        if (server.empty() || a[1].i <= 0 || a[1].i > 65535) return Value::Bool(false);
        // Attached before the login starts, so that its first state reports already find this
        // instance listening.
        Session::Attach(self);
        auto s = Session::Start(U8(server), a[1].i, text(2), text(3));
        locked([&] { core.attached = core.owner = true; st.ownSession = s; return 0; });
        // Says that the login was started, not that it succeeded.
        return Value::Bool(true);
    }
    case disp::LogoutServer: {
        // Moved out under the lock and ended outside it. A second logout finds the pointer empty
        // and just detaches.
        std::shared_ptr<Session> own = locked([&] {
            core.attached = core.owner = false;
            return std::move(st.ownSession);
        });
        // The login ends only with the instance that made it; a secondary
        // instance only stops listening.
        if (own) Session::End(own);
        else Session::Detach(&core);
        return {};
    }
    // The lists were read with the login.
    case disp::GetGroupCount: {
        auto s = session();
        auto list = s ? s->Groups() : nullptr;
        // Each count starts the reading again at the first entry. Without a login the null list
        // empties the cursor, so the old entries can no longer be read.
        return Value::Long(locked([&] { return Restart(st.groups, std::move(list)); }));
    }
    case disp::GetNextGroupInfo: return Value::Text(W(locked([&] { return NextOf(st.groups); })));
    case disp::GetDeviceCount: {
        auto s = session();
        auto list = s ? s->Devices() : nullptr;
        return Value::Long(locked([&] { return Restart(st.devices, std::move(list)); }));
    }
    case disp::GetNextDeviceInfo: return Value::Text(W(locked([&] { return NextOf(st.devices); })));

    case disp::SearchRecordFiles: {
        // Filled without the lock because the request blocks until the platform answers, then put
        // in place in one short step.
        std::deque<std::wstring> list;
        const int n = listCall(dispid, {Field::Of(text(0)), Field::Of(a[1].i), Field::Of(a[2].i),
                                        Field::Of(a[3].i), Field::Of(a[4].i)}, list);
        // Keyed by the first argument: a new search replaces the unread results for the same key
        // and leaves other keys alone.
        locked([&] { st.recordFiles[a[0].s] = std::move(list); return 0; });
        return Value::Long(n);
    }
    case disp::GetNextRecordFile:
        // A key that was never searched gets an empty queue here and so answers empty text.
        return Value::Text(locked([&] { return PopFront(st.recordFiles[a[0].s]); }));
    case disp::EndFileSession: {
        // Unread results are dropped even when there is no login to tell the device through.
        locked([&] { st.recordFiles.erase(a[0].s); return 0; });
        // The device stops sending; what it sent stays in the local files.
        if (auto s = session()) {
            s->EndFileTransfers(a[0].s, &core);
            s->Call(dispid, {Field::Of(text(0))});
        }
        return {};
    }
    case disp::DownloadRecordFile:
    case disp::DownloadPicture: {
        auto s = session();
        if (!s) return Value::Long(-1);
        const bool record = dispid == disp::DownloadRecordFile;
        // A record download has two more integers before the path, at 4 and 5, which moves the
        // path from 4 to 6.
        const std::wstring& local = record ? a[6].s : a[4].s;
        // The same argument is also sent in the request, so the local file and the sender go by
        // one position.
        const std::int64_t resume = record ? a[5].i : 0;
        const std::uint32_t id = s->NextId();
        // The transfer is registered under its id before the request is sent, since data with that
        // id may arrive ahead of the answer.
        if (a[0].s.empty() || local.empty() || !s->BeginFileTransfer(id, self, a[0].s, local, resume))
            return Value::Long(-1);
        std::vector<Field> f = {Field::Of(text(0)), Field::Of(text(1)), Field::Of(a[2].i), Field::Of(a[3].i)};
        if (record) {
            f.push_back(Field::Of(a[4].i));
            f.push_back(Field::Of(a[5].i));
        }
        auto r = s->CallWithId(id, dispid, std::move(f));
        if (!r || r->code != proto::kOk) {
            // A refused request would otherwise leave its transfer registered with nothing to
            // come.
            s->CancelFileTransfer(id);
            return Value::Long(r && r->Int(0) ? r->Int(0) : -1);
        }
        return Value::Long(0);
    }
    case disp::GetLocalFileInfo: return Value::Text(LocalFileInfo(a[0].s));
    case disp::SearchDeviceLog: {
        std::deque<std::wstring> list;
        const int n = listCall(dispid, {Field::Of(text(0)), Field::Of(a[1].i), Field::Of(a[2].i),
                                        Field::Of(a[3].i), Field::Of(a[4].i)}, list);
        locked([&] { st.logs[a[0].s] = std::move(list); return 0; });
        return Value::Long(n);
    }
    case disp::GetNextDeviceLog: return Value::Text(locked([&] { return PopFront(st.logs[a[0].s]); }));
    case disp::SearchDeviceLog2: {
        std::deque<std::wstring> list;
        const int n = listCall(dispid, {Field::Of(text(0)), Field::Of(a[1].i), Field::Of(a[2].i)}, list);
        // Kept apart from `logs`, so the two log searches can be read side by side for the same
        // key.
        locked([&] { st.logs2[a[0].s] = std::move(list); return 0; });
        return Value::Long(n);
    }
    case disp::GetNextDeviceLog2: return Value::Text(locked([&] { return PopFront(st.logs2[a[0].s]); }));
    case disp::SearchEvents: {
        std::deque<std::wstring> list;
        const int n = listCall(dispid, {Field::Of(text(0)), Field::Of(a[1].i), Field::Of(a[2].i),
                                        Field::Of(a[3].i)}, list);
        locked([&] { st.events[a[0].s] = std::move(list); return 0; });
        return Value::Long(n);
    }
    case disp::GetNextEvent: return Value::Text(locked([&] { return PopFront(st.events[a[0].s]); }));
    case disp::EndEventSession:
        // Purely local: nothing is sent, and the answer is 0 whether or not the key was known.
        locked([&] { st.events.erase(a[0].s); return 0; });
        return Value::Long(0);

    case disp::GetDeviceParam: return Value::Text(textCall(dispid, {Field::Of(text(0)), Field::Of(text(1))}));
    case disp::SetDeviceParam:
        return longCall(dispid, {Field::Of(text(0)), Field::Of(text(1)), Field::Of(text(2))}, -1);
    case disp::GetIOWarningConfig: {
        std::wstring doc = textCall(dispid, {Field::Of(text(0))});
        // The length is that of the converted wide text, not of the UTF-8 bytes received, and is 0
        // after a failure. The out pointer may be null.
        if (a[1].p) *a[1].p = static_cast<std::int32_t>(doc.size());
        return Value::Text(std::move(doc));
    }
    case disp::SetIOWarningConfig: return longCall(dispid, {Field::Of(text(0)), Field::Of(text(1))}, -1);
    case disp::RebootDevice:
    case disp::RestoreFactory:
    case disp::GSensorCalibrate: return longCall(dispid, {Field::Of(text(0))}, -1);
    case disp::GetUserGroup: {
        auto s = session();
        return Value::Long(s ? s->UserGroup() : 0);
    }
    case disp::GetWebServiceAddr: return Value::Text(textCall(dispid, {}));
    case disp::FormatDisk: {
        auto s = session();
        if (!s) return Value::Bool(false);
        // Routed before the request, because the result event can come before the call returns.
        // The returned value tells only that the request was accepted.
        s->Route(ev::FormatResult, self);
        auto r = s->Call(dispid, {Field::Of(text(0)), Field::Of(a[1].i)});
        return Value::Bool(r && r->code == proto::kOk);
    }
    case disp::RemoteUpdateDevice: {
        std::string bytes;
        auto s = session();
        // The login is checked first, so no file is read when there is nowhere to send it.
        if (!s || !ReadLocalFile(a[1].s, bytes)) return Value::Long(-1);
        s->Route(ev::RemoteUpdate, self);
        // The platform gets the bare file name, not the caller's folder. The content is moved into
        // the request, so `bytes` must not be used afterwards.
        return longCall(dispid, {Field::Of(text(0)), Field::Of(U8(BaseName(a[1].s))), Field::Of(a[2].i),
                                 Field::Of(std::move(bytes))}, -1);
    }
    case disp::StartUpgrade: {
        std::string bytes;
        auto s = session();
        if (!s || !ReadLocalFile(a[0].s, bytes)) return Value::Long(-1);
        s->Route(ev::UploadProgress, self);
        s->Route(ev::UploadError, self);
        s->Route(ev::UpgradeState, self);
        return longCall(dispid, {Field::Of(U8(BaseName(a[0].s))), Field::Of(a[1].i),
                                 Field::Of(std::move(bytes))}, -1);
    }
    case disp::SetUpdateTask: {
        auto s = session();
        // Without a login the route is skipped, and longCall then answers -1 by its own check.
        if (s) s->Route(ev::UpgradeState, self);
        return longCall(dispid, {Field::Of(a[0].i), Field::Of(text(1)), Field::Of(a[2].i),
                                 Field::Of(text(3))}, -1);
    }
    case disp::DownloadEventFile: {
        auto s = session();
        if (!s) return Value::Long(-1);
        const std::uint32_t id = s->NextId();
        // As with the record files, the local target is set up before the request goes out and
        // taken back if it is refused.
        if (!s->BeginDownload(id, self, a[4].s)) return Value::Long(-1);
        auto r = s->CallWithId(id, dispid, {Field::Of(text(0)), Field::Of(a[1].i), Field::Of(a[2].i),
                                            Field::Of(a[3].i)});
        if (!r || r->code != proto::kOk) {
            s->CancelDownload(id);
            return Value::Long(r && r->Int(0) ? r->Int(0) : -1);
        }
        return Value::Long(0);
    }

    // Switches and interface texts are kept by the instance.
    case disp::EnableOption26: case disp::EnableOption27: case disp::EnableOption28:
    case disp::EnableOption29: case disp::EnableOption69: case disp::EnableOption71:
        // The dispatch id itself is the key, so all of these switches share one branch.
        locked([&] { st.options[dispid] = static_cast<std::int16_t>(a[0].i); return 0; });
        return {};
    case disp::SetUIText:
        locked([&] {
            // An index outside the 17 texts is ignored without an error.
            if (a[0].i >= 0 && a[0].i < 17) st.uiTexts[a[0].i] = a[1].s;
            return 0;
        });
        // This text is the one the window shows, so the others need no redraw. The call stands
        // outside the locked step because NotifyView locks too.
        if (a[0].i == kEmptyPaneText) NotifyView(core, st);
        return {};
    case disp::SetOpenOption:
        // Holds until the next video or recording opens in a pane, which sets it back to -1.
        locked([&] { st.openOption = static_cast<std::int16_t>(a[0].i); return 0; });
        return Value::Long(0);
    default: {
        Value r;
        // True means that the id was handled there; `r` may still be empty, as for CloseVideo, and
        // Invoke then gives it the declared type.
        if (CallMedia(core, st, dispid, a, r)) return r;
        return {};  // the remaining methods have no result and nothing to do here
    }
    }
}

}  // namespace dravlink
