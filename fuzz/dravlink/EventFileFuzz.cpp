// The control's event-file download against a platform that accepts the
// login and the download request, then sends the input: the file chunks with
// their offsets, the progress and end events of the transfer (whose id is the
// request's, 2), or anything else, and closes. The control writes the chunks
// into the folder it was given and hands the end to its host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FakePlatform.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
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
    const std::string events(reinterpret_cast<const char*>(data), size);
    fuzzdrav::FakePlatform platform([&](int n, const dravlink::proto::Frame& request) -> std::optional<fuzzdrav::Reply> {
        if (n == 0) return fuzzdrav::Reply{fuzzdrav::Answer(request.id, dravlink::proto::kOk, {Field::Of(1)})};
        if (n == 1) return fuzzdrav::Reply{fuzzdrav::Answer(request.id, dravlink::proto::kOk, {Field::Of(0)}) + events, true};
        return std::nullopt;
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
