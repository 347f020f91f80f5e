// The control's login path against a platform that answers with the input:
// the input is cut at each "\xffSEG" into the platform's replies to the
// requests in turn (the login, the pages of the group and device lists, then
// the web-service call after the login), each reply a byte stream of any
// frames (answers, events, garbage).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FakePlatform.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"

namespace {

using dravlink::InvokeKind;
using dravlink::Value;

Value Call(dravlink::Control& control, int dispid, dravlink::Args args = {}) {
    return control.Invoke(dispid, InvokeKind::Method, args);
}

// Takes a list the way the main window does: its count, then one text each.
void TakeList(dravlink::Control& control, int countId, int nextId) {
    const int n = Call(control, countId).i;
    for (int i = 0; i < n && i < 4096; ++i) (void)Call(control, nextId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace disp = dravlink::disp;
    const std::vector<std::string> replies =
        fuzzdrav::Split(std::string(reinterpret_cast<const char*>(data), size), "\xffSEG");
    fuzzdrav::FakePlatform platform([&](int n, const dravlink::proto::Frame&) -> std::optional<fuzzdrav::Reply> {
        if (n >= static_cast<int>(replies.size())) return std::nullopt;
        return fuzzdrav::Reply{replies[static_cast<std::size_t>(n)], n + 1 == static_cast<int>(replies.size())};
    });
    fuzzdrav::StateSink sink;
    {
        dravlink::Control control;
        control.SetHost(&sink, nullptr);
        Call(control, disp::LoginServer,
             {Value::Text(L"127.0.0.1"), Value::Long(platform.Port()), Value::Text(L"admin"), Value::Text(L"pw")});
        if (sink.NextState(5000) == std::pair{4, 0}) {
            TakeList(control, disp::GetGroupCount, disp::GetNextGroupInfo);
            TakeList(control, disp::GetDeviceCount, disp::GetNextDeviceInfo);
            (void)Call(control, disp::GetUserGroup);
            (void)Call(control, disp::GetWebServiceAddr);
        }
        Call(control, disp::LogoutServer);
        control.SetHost(nullptr, nullptr);
    }
    return 0;
}
