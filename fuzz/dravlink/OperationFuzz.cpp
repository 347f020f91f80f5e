// The control's event-file download against a platform that accepts the
// login with empty lists and the download request, then sends the input and
// closes. The input: the file size the answer announces (4 bytes, little
// endian), then what follows the answer: the file chunks with their offsets,
// the progress and end events of the transfer (whose id is the request's, 4,
// after the login and its two list pages), or anything else. The control
// writes the chunks inside the announced size into a file of the folder it
// was given and hands the end to its host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FakePlatform.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"

namespace {

using dravlink::InvokeKind;
using dravlink::Value;
using dravlink::proto::Field;

// The download folder, removed when the run ends.
const std::wstring& Folder() {
    static const testsupport::TempDir dir;
    static const std::wstring folder = win::Utf8ToWide(dir.path()) + L"/";
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace disp = dravlink::disp;
    if (size < 4) return 0;
    std::uint32_t announced = 0;
    for (int i = 0; i < 4; ++i) announced |= std::uint32_t{data[i]} << (8 * i);
    const std::string events(reinterpret_cast<const char*>(data) + 4, size - 4);
    fuzzdrav::FakePlatform platform([&](int, const dravlink::proto::Frame& request) -> std::optional<fuzzdrav::Reply> {
        using namespace dravlink::proto;
        auto answer = [&request](std::vector<Field> fields) {
            return EncodeFrame(testsupport::ScriptedPlatform::Answer(request.id, std::move(fields)));
        };
        switch (request.code) {
        case kOpLogin: return fuzzdrav::Reply{answer({Field::Of(1)})};
        case kOpGroups:
        case kOpDevices: return fuzzdrav::Reply{answer({Field::Of(0)})};  // empty lists
        case disp::DownloadEventFile:
            return fuzzdrav::Reply{answer({Field::Of(0), Field::Of(static_cast<std::int32_t>(announced))}) + events, true};
        default: return fuzzdrav::Reply{answer({})};  // keep-alives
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
            control.Invoke(disp::DownloadEventFile, InvokeKind::Method,
                           {Value::Text(L"D1"), Value::Short(1), Value::Long(1762000000), Value::Long(1762000030),
                            Value::Text(Folder())});
            // The platform closes after the events: the lost connection comes after all of them.
            (void)sink.NextState(5000);
        }
        control.Invoke(disp::LogoutServer, InvokeKind::Method, {});
        control.SetHost(nullptr, nullptr);
    }
    return 0;
}
