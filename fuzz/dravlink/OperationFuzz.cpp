// The control's operations whose answers and streams come from the platform,
// against a platform that accepts the login with empty lists, answers the
// operation's request, sends the rest of the input and closes. The input:
//   byte 0      the operation (below, by its value modulo 6);
//   bytes 1-4   a number (little endian): the file size the event-file
//               answer announces;
//   the rest    what the platform sends: after the answer the platform makes
//               (operations 0-2) the file chunks, progress and end events of
//               the transfer; or the answer itself first (operations 3-5),
//               then what follows it. The operation's request id is 4, after
//               the login and its two list pages.
// Operations: 0 event-file download, 1 recording download, 2 picture
// download, 3 remote pictures into a folder, 4 remote playback in a pane
// (its stream into the pane's decoders), 5 live video in a pane (likewise).
// The control writes what arrives into files of the folder it was given,
// decodes the streams and hands the ends to its host.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "FakePlatform.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "media/SoundOut.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"

namespace {

using dravlink::InvokeKind;
using dravlink::Value;
using dravlink::proto::Field;
namespace disp = dravlink::disp;

enum Operation { kEventFile, kRecording, kPicture, kCapture, kPlayback, kLive, kOperations };

// A pane that is heard decodes its voice frames into this: the target looks
// at the decoding, not at a sound device.
class NullSink final : public media::SoundSink {
public:
    bool Open(int, int) override { return true; }
    void Push(const std::uint8_t*, std::size_t) override {}
    void Close() override {}
};

// The download folder, emptied after each input and removed when the run ends.
const testsupport::TempDir& Folder() {
    static const testsupport::TempDir dir;
    return dir;
}
std::wstring FolderPath() { return win::Utf8ToWide(Folder().path()) + L"/"; }

void Run(dravlink::Control& control, int operation) {
    const std::wstring folder = FolderPath();
    auto call = [&](int dispid, std::vector<Value> args) {
        control.Invoke(dispid, InvokeKind::Method, std::move(args));
    };
    switch (operation) {
    case kEventFile:
        call(disp::DownloadEventFile, {Value::Text(L"D1"), Value::Short(1), Value::Long(1762000000),
                                       Value::Long(1762000030), Value::Text(folder)});
        break;
    case kRecording:
        call(disp::DownloadRecordFile, {Value::Text(L"D1"), Value::Text(L"rec.ifv"), Value::Long(0), Value::Long(0),
                                        Value::Long(60), Value::Long(0), Value::Text(folder + L"rec.ifv")});
        break;
    case kPicture:
        call(disp::DownloadPicture, {Value::Text(L"D1"), Value::Text(L"pic.jpg"), Value::Long(0), Value::Long(0),
                                     Value::Text(folder + L"pic.jpg")});
        break;
    case kCapture: call(disp::CaptureToFolder, {Value::Text(L"D1"), Value::Text(folder), Value::Short(-1)}); break;
    case kPlayback:
        call(disp::PlayRemoteFile, {Value::Text(L"D1"), Value::Short(0), Value::Long(16), Value::Long(1762000000),
                                    Value::Long(1762000600)});
        break;
    default: call(disp::OpenVideo, {Value::Text(L"D1"), Value::Short(0)}); break;
    }
}

// Waits until the first pane has decoded or dropped everything that reached
// it: its counts stay the same for a while.
void DrainPane(dravlink::Control& control) {
    auto seen = [&] {
        const auto s = control.PaneStats(0);
        return s.decoded + s.dropped + s.voiceFrames;
    };
    std::uint64_t last = seen();
    for (int quiet = 0, round = 0; quiet < 3 && round < 100; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t now = seen();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silent = [] {
        media::SetSoundSinkFactory([] { return std::make_unique<NullSink>(); });
        return true;
    }();
    (void)silent;
    if (size < 5) return 0;
    const int operation = data[0] % kOperations;
    std::uint32_t announced = 0;
    for (int i = 0; i < 4; ++i) announced |= std::uint32_t{data[1 + i]} << (8 * i);
    const std::string rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    fuzzdrav::FakePlatform platform([&](int n, const dravlink::proto::Frame& request) -> std::optional<fuzzdrav::Reply> {
        using namespace dravlink::proto;
        auto answer = [&request](std::vector<Field> fields) {
            return EncodeFrame(testsupport::ScriptedPlatform::Answer(request.id, std::move(fields)));
        };
        if (request.code == kOpLogin) return fuzzdrav::Reply{answer({Field::Of(1)})};
        if (request.code == kOpGroups || request.code == kOpDevices) return fuzzdrav::Reply{answer({Field::Of(0)})};
        if (n != 3) return fuzzdrav::Reply{answer({})};  // keep-alives
        switch (operation) {
        case kEventFile:
            return fuzzdrav::Reply{answer({Field::Of(0), Field::Of(static_cast<std::int32_t>(announced))}) + rest, true};
        case kRecording:
        case kPicture: return fuzzdrav::Reply{answer({}) + rest, true};
        default: return fuzzdrav::Reply{rest, true};
        }
    });
    fuzzdrav::StateSink sink;
    {
        dravlink::Control control;
        control.SetHost(&sink, nullptr);
        control.Invoke(disp::LoginServer, InvokeKind::Method,
                       {Value::Text(L"127.0.0.1"), Value::Long(platform.Port()), Value::Text(L"admin"),
                        Value::Text(L"pw")});
        if (sink.NextState(5000) == std::pair{4, 0}) {
            Run(control, operation);
            // The platform closes after the input: the lost connection comes after all of it.
            (void)sink.NextState(5000);
            if (operation == kPlayback || operation == kLive) DrainPane(control);
        }
        control.Invoke(disp::LogoutServer, InvokeKind::Method, {});
        control.SetHost(nullptr, nullptr);
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Folder().path(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
