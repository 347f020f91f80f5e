/*
 * Copies the flow texts between strings and fixed-width fields; Encode and Decode of a type must
 * agree on offsets and widths, which together fill its kSize bytes.
 */
#include "shell/net/FlowMessages.h"

#include <cstring>

#include "shell/net/ServerFraming.h"

bool FlowQueryBody::Encode(std::uint8_t* out) const {
    // All three fields are attempted before the results are joined; chaining the calls with &&
    // would skip the later ones after a failure.
    const bool a = SetFieldText(out, 32, deviceId);
    const bool b = SetFieldText(out + 32, 20, firstDay);
    const bool c = SetFieldText(out + 52, 20, lastDay);
    return a && b && c;
}

FlowQueryBody FlowQueryBody::Decode(const std::uint8_t* in) {
    return {FieldText(in, 32), FieldText(in + 32, 20), FieldText(in + 52, 20)};
}

bool FlowReplyRecord::Encode(std::uint8_t* out) const {
    const bool a = SetFieldText(out, 12, day);
    const bool b = SetFieldText(out + 12, 20, text20);
    const bool c = SetFieldText(out + 32, 32, text32);
    return a && b && c;
}

FlowReplyRecord FlowReplyRecord::Decode(const std::uint8_t* in) {
    return {FieldText(in, 12), FieldText(in + 12, 20), FieldText(in + 32, 32)};
}

std::vector<FlowReplyRecord> SplitFlowReply(const std::uint8_t* body, std::size_t size) {
    std::vector<FlowReplyRecord> records;
    // 150 bytes give records at 0 and 64; a third at 128 would need 192.
    for (std::size_t off = 0; off + FlowReplyRecord::kSize <= size; off += FlowReplyRecord::kSize)
        records.push_back(FlowReplyRecord::Decode(body + off));
    return records;
}
