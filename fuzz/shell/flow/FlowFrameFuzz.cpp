// Bytes from a server, as the flow link's receive side takes them: split into
// frames under the link's body limit, each handed to the link's message
// handling (reply records to the callback).
#include <cstdint>
#include <cstring>

#include "shell/net/FlowMessages.h"
#include "shell/net/KvAccessDatabase.h"
#include "shell/net/ServerFraming.h"

namespace {

std::size_t seen = 0;

void OnReply(unsigned short, std::string text2, std::string day, std::string a, std::string b, void*) {
    seen += text2.size() + day.size() + a.size() + b.size();
}

CKvAccessDatabase& Link() {
    static CKvAccessDatabase* link = [] {
        auto* l = new CKvAccessDatabase;
        l->SetReplyCallback(&OnReply, nullptr);
        return l;
    }();
    return *link;
}

void Drain(FrameParser& parser) {
    Frame frame;
    while (parser.Next(frame) == FrameParser::Status::Frame) {
        const ServerMsgHeader& h = frame.header;
        // Heartbeat answers only restore the credit and note it on the
        // debugger output, which would flood the fuzzer's log.
        if (h.type == ServerMsgHeader::kReply && h.command != CmdFlowQuery) continue;
        Link().HandleMessage(h, frame.body.data(), frame.body.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FrameParser parser(CKvAccessDatabase::kMaxBody);
    // Two pieces, split where the first byte says, as a socket may deliver them.
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    parser.Feed(data, cut);
    Drain(parser);
    parser.Feed(data + cut, size - cut);
    Drain(parser);
    return 0;
}
