// The recorders' disks as the control reaches them: record and picture
// searches, recording and picture transfers with offsets and resume, the end
// of a file session, and the opening of a recording for playback.
#include <algorithm>

#include "DeviceSimInternal.h"
#include "LiveHub.h"
#include "PlaybackHub.h"
#include "Recordings.h"

namespace sim::device {

using dravlink::proto::Field;
using dravlink::proto::Frame;
using dravlink::proto::Kind;
namespace proto = dravlink::proto;

namespace {
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uint64_t kChunkGapMs = 20;
constexpr std::size_t kMaxListed = 5000;
// The recorders record CIF.
constexpr std::int32_t kRecordingWidth = 352;
constexpr std::int32_t kRecordingHeight = 288;
// A transfer is at most one recording: a day is far beyond any.
constexpr std::int64_t kMaxTransferSeconds = 86400;
// Transfers in flight, per connection and in all: each may need a
// recording made (encoded) first.
constexpr int kMaxTransfersPerConnection = 4;
constexpr int kMaxTransfers = 16;
}  // namespace

void DeviceSim::HandleRecordings(const std::shared_ptr<Connection>& c, const Frame& req, VehicleState* v,
                                 Outbox& out) {
    Frame r;
    r.kind = Kind::Response;
    r.id = req.id;
    r.code = proto::kOk;
    auto reply = [&] { out.push_back({c, r}); };
    auto fail = [&](std::int32_t result) {
        r.code = proto::kFailed;
        r.fields = {Field::Of(result)};
        reply();
    };
    const std::string dev = req.Text(0);
    if (req.code == kEndFileSession) {
        ++fileSessions_[{c.get(), v ? v->def.id : dev}];
        return reply();
    }
    if (req.code == kSearchRecordFiles) {
        if (!v || !v->online) return reply();  // no records from an unknown or offline device
        const auto start = static_cast<std::uint32_t>(req.Int(3)), end = static_cast<std::uint32_t>(req.Int(4));
        if (end < start || end - start > 31u * 86400u) return reply();
        for (const RecordingFile& f :
             FindRecordings(v->def.id, v->def.channels, req.Int(1), req.Int(2), start, end, kMaxListed))
            r.fields.push_back(Field::Of(RecordFileText(v->def.id, f.channel, f.type, f.start, f.end,
                                                        f.type == kTypePicture ? 1 : 0, 0, f.size, 0, f.name)));
        return reply();
    }
    if (req.code == proto::kOpPlayback) {
        // Fields: device, playback id, operation, value; also for a device gone offline.
        if (!playback_->Control(c.get(), static_cast<std::uint32_t>(req.Int(1)), req.Int(2), req.Int(3)))
            return fail(kNoSuchRecording);
        return reply();
    }
    if (!v || !v->online) return fail(v ? 3 : 2);
    if (req.code == kPlayRemoteFile) {
        // Fields: device, channel (from 0; -1 any), type, start, end. The
        // answer is the first recording's start, the seconds that play, and
        // the stream's picture size, frame rate and voice codec; the stream
        // (playback id: the request id) follows the answer.
        const int ch = req.Int(1);
        if (req.Int(3) < 0 || req.Int(4) < 0) return fail(kNoSuchRecording);  // before 1970
        const auto start = static_cast<std::uint32_t>(req.Int(3)), end = static_cast<std::uint32_t>(req.Int(4));
        if (end <= start || end - start > 31u * 86400u || ch >= v->def.channels) return fail(kNoSuchRecording);
        const auto found = FindRecordings(v->def.id, v->def.channels, ch < 0 ? 255 : 1 << ch, req.Int(2), start,
                                          end, 1);
        if (found.empty()) return fail(kNoSuchRecording);
        const std::uint32_t first = std::max(start, found.front().start);
        PlaybackSpec spec;
        spec.picture = LiveSpec{v->def.id, v->def.name, found.front().channel - 1, kRecordingWidth, kRecordingHeight,
                                scenario_.recordFps};
        spec.firstUtc = first;
        spec.lengthMs = (end - first) * 1000u;
        auto stallIt = scenario_.faults.stallDuring.find(v->def.id);
        spec.stall = stallIt != scenario_.faults.stallDuring.end() &&
                     (stallIt->second == "playback" || stallIt->second == "*");
        if (!playback_->Start(c, req.id, spec)) return fail(kTooManyStreams);
        r.fields = {Field::Of(static_cast<std::int32_t>(first)), Field::Of(static_cast<std::int32_t>(end - first)),
                    Field::Of(kRecordingWidth), Field::Of(kRecordingHeight), Field::Of(scenario_.recordFps),
                    Field::Of(kDeviceVoiceCodec)};
        return reply();
    }
    RecordingFile file;
    if (!ParseRecordingName(v->def.id, v->def.channels, req.Text(1), file)) return fail(kNoSuchRecording);
    std::int64_t from = file.start, to = file.end + 1, resume = 0;
    if (req.code == kDownloadRecordFile) {
        // Fields: device, name, file offset, start and end offsets (seconds
        // into the recording), resume offset (bytes already held).
        const std::int64_t s = req.Int(3), e = req.Int(4);
        resume = req.Int(5);
        if (s < 0 || e <= s || e > static_cast<std::int64_t>(file.end - file.start) || e - s > kMaxTransferSeconds ||
            resume < 0)
            return fail(kNoSuchRecording);
        from = file.start + s;
        to = file.start + e;
    } else if (req.Int(2) != 0) {
        return fail(kNoSuchRecording);  // a picture comes whole
    }
    if (c->transfers >= kMaxTransfersPerConnection || transfers_ >= kMaxTransfers) return fail(kTooManyStreams);
    reply();
    StartFileTransfer(c, *v, req.id, file, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), resume);
}

void DeviceSim::StartFileTransfer(const std::shared_ptr<Connection>& c, const VehicleState& v, std::uint32_t transfer,
                                  const RecordingFile& file, std::uint32_t from, std::uint32_t to,
                                  std::int64_t resume) {
    const std::string id = v.def.id, name = v.def.name;
    const auto tid = static_cast<std::int32_t>(transfer);
    const bool dropOut = FaultOffline(id, "download");
    auto stallIt = scenario_.faults.stallDuring.find(id);
    const bool stall = stallIt != scenario_.faults.stallDuring.end() &&
                       (stallIt->second == "download" || stallIt->second == "*");
    const std::uint32_t session = fileSessions_[{c.get(), id}];
    const RecordingCache::Key key{id, file.name, from, to};
    const int fps = scenario_.recordFps;
    const int width = kRecordingWidth, height = kRecordingHeight;
    auto sent = std::make_shared<std::int64_t>(resume);
    auto end = [this, c, id, tid](Outbox& o, std::int32_t error, std::int64_t total) {
        Event(o, proto::kEvFileEnd, {Field::Of(id), Field::Of(tid), Field::Of(error),
                                     Field::Of(static_cast<std::int32_t>(total))}, c);
        return -1L;
    };
    ++c->transfers;
    ++transfers_;
    auto step = [=, this](Outbox& o) -> long {
        VehicleState* x = Find(id);
        if (fileSessions_[{c.get(), id}] != session) return -1;  // the client ended the session
        if (!x || !x->online) return end(o, 3, 0);
        auto bytes = recordings_->Get(key, name, file, fps, width, height);
        if (!bytes) return 100;  // still being made
        const auto size = static_cast<std::int64_t>(bytes->size());
        if (size == 0 || *sent > size) return end(o, kNoSuchRecording, size);
        if (dropOut && *sent * 2 >= size) {
            SetOnlineLocked(*x, false, o);
            return end(o, 3, size);
        }
        if (stall && *sent * 2 >= size) return -1;  // silence: the transfer neither goes on nor ends
        if (*sent == size) return end(o, 0, size);
        const std::int64_t offset = *sent;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kChunkBytes, size - offset));
        Event(o, proto::kEvFileChunk, {Field::Of(id), Field::Of(tid), Field::Of(static_cast<std::int32_t>(offset)),
                                       Field::Of(bytes->substr(static_cast<std::size_t>(offset), n)),
                                       Field::Of(static_cast<std::int32_t>(size))}, c);
        *sent += static_cast<std::int64_t>(n);
        return kChunkGapMs;
    };
    // In flight until its last step, however it ends.
    Schedule(kChunkGapMs, [this, c, step](Outbox& o) -> long {
        const long next = step(o);
        if (next < 0) {
            --c->transfers;
            --transfers_;
        }
        return next;
    });
}

}  // namespace sim::device
