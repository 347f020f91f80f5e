// The messages of the flow-statistics service on top of ServerMsgHeader:
// commands, the 72-byte query body and the 64-byte reply records. Shared by
// the link and the simulated service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum FlowCommand : std::uint16_t {
    CmdClientLogon = 40003,
    CmdHeartbeat = 40012,
    CmdFlowQuery = 60015,
};

// Device id (32 bytes), first day (20), last day (20); days "%04d-%02d-%02d".
struct FlowQueryBody {
    static constexpr std::size_t kSize = 72;
    std::string deviceId, firstDay, lastDay;

    // False when a text does not fit its field with a terminating zero.
    bool Encode(std::uint8_t* out) const;
    static FlowQueryBody Decode(const std::uint8_t* in);
};

// A day (12 bytes), a 20-byte and a 32-byte text.
struct FlowReplyRecord {
    static constexpr std::size_t kSize = 64;
    std::string day, text20, text32;

    bool Encode(std::uint8_t* out) const;
    static FlowReplyRecord Decode(const std::uint8_t* in);
};

// The whole records of a reply body; a remainder under 64 bytes is ignored.
std::vector<FlowReplyRecord> SplitFlowReply(const std::uint8_t* body, std::size_t size);
