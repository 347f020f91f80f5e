/*
 * Packs the upload service's bodies and items into bytes at fixed offsets and reads them back. The
 * encoders and decoders take bare pointers, so the caller must provide a buffer of the layout's
 * full size. BuildMessage comes last when sending: it puts the header in front of a finished body.
 */
#include "kvftpclient/UploadMessages.h"

#include <cstring>

namespace upload {

// Shifts make the byte order independent of the machine: 86399 (0x0001517F) is written as 00 01 51
// 7F.
void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t Get32(const std::uint8_t* p) {
    // The casts come first because a byte promotes to a signed int, which a shift by 24 could
    // overflow.
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool LoginBody::Encode(std::uint8_t* out) const {
    std::memset(out, 0, kSize);
    if (SetFieldText(out + kUserAt, kUserField, user) && SetFieldText(out + kPasswordAt, kPasswordField, password))
        return true;
    // The user name may already be in place when the password fails, so the whole body is wiped.
    std::memset(out, 0, kSize);
    return false;
}

LoginBody LoginBody::Decode(const std::uint8_t* in) {
    return {FieldText(in + kUserAt, kUserField), FieldText(in + kPasswordAt, kPasswordField)};
}

bool RecordSearchBody::Encode(std::uint8_t* out) const {
    // Both fields are tried even if the first fails. Unlike the other bodies, this one is not
    // zeroed here; Search passes a zeroed buffer.
    const bool startFits = SetFieldText(out, kField, start);
    const bool endFits = SetFieldText(out + kField, kField, end);
    return startFits && endFits;
}

RecordSearchBody RecordSearchBody::Decode(const std::uint8_t* in) {
    return {FieldText(in, kField), FieldText(in + kField, kField)};
}

bool DeviceListRecord::Encode(std::uint8_t* out) const {
    std::memset(out, 0, kSize);
    const bool ok = SetFieldText(out, kIdField, id) && SetFieldText(out + kNameAt, kNameField, name);
    // The group is optional: one that does not fit is left empty and does not change the result,
    // which depends on id and name alone.
    if (!SetFieldText(out + kGroupAt, kGroupField, group)) std::memset(out + kGroupAt, 0, kGroupField);
    out[kChannelsAt] = channels;
    return ok;
}

DeviceListRecord DeviceListRecord::Decode(const std::uint8_t* in) {
    DeviceListRecord r;
    r.id = FieldText(in, kIdField);
    r.name = FieldText(in + kNameAt, kNameField);
    r.group = FieldText(in + kGroupAt, kGroupField);
    r.channels = in[kChannelsAt];
    return r;
}

bool UploadedRecord::Encode(std::uint8_t* out) const {
    std::memset(out, 0, kSize);
    out[0] = kind;
    out[1] = alarmBits;
    out[2] = channelBits;
    Put32(out + 3, static_cast<std::uint32_t>(start));
    Put32(out + 7, static_cast<std::uint32_t>(end));
    // A path may fill its field without a terminating zero.
    if (path.size() > kPathField || path.find('\0') != std::string::npos) return false;
    std::memcpy(out + kPathAt, path.data(), path.size());
    return true;
}

UploadedRecord UploadedRecord::Decode(const std::uint8_t* in) {
    UploadedRecord r;
    r.kind = in[0];
    r.alarmBits = in[1];
    r.channelBits = in[2];
    // The casts keep the bit pattern, so times before 1970 survive: -1 travels as FF FF FF FF.
    r.start = static_cast<std::int32_t>(Get32(in + 3));
    r.end = static_cast<std::int32_t>(Get32(in + 7));
    r.path = FieldText(in + kPathAt, kPathField);
    return r;
}

void UploadRuleItem::Encode(std::uint8_t* out) const {
    std::memset(out, 0, kSize);
    out[0] = type;
    out[1] = 0;
    // Counts the bytes after the type and the two length bytes: 24 - 3 = 21.
    out[2] = static_cast<std::uint8_t>(kSize - 3);
    out[3] = secondsBefore;
    out[4] = secondsAfter;
    out[5] = 1;
    out[6] = 1;
    Put32(out + 7, start);
    Put32(out + 11, end);
    // A second span from 0 to 86399 is fixed here; Decode skips it, so encoding a decoded item
    // writes these constants again.
    Put32(out + 15, 0);
    Put32(out + 19, kWholeDay);
    out[23] = networks;
}

UploadRuleItem UploadRuleItem::Decode(const std::uint8_t* in) {
    UploadRuleItem item;
    item.type = in[0];
    item.secondsBefore = in[3];
    item.secondsAfter = in[4];
    item.start = Get32(in + 7);
    item.end = Get32(in + 11);
    item.networks = in[23];
    return item;
}

void EncodeLogonItem(std::uint8_t* out, const std::uint8_t* logonReply) {
    out[0] = kLogonItemType;
    // The length 135 is 0x0087, sent as 00 87; `logonReply` must hold that many bytes.
    out[1] = static_cast<std::uint8_t>(kLogonReplySize >> 8);
    out[2] = static_cast<std::uint8_t>(kLogonReplySize);
    std::memcpy(out + 3, logonReply, kLogonReplySize);
}

std::vector<std::uint8_t> BuildMessage(const ServerMsgHeader& header, const std::uint8_t* body, std::size_t size) {
    std::vector<std::uint8_t> message(ServerMsgHeader::kSize + size);
    ServerMsgHeader h = header;
    // Replaces any length the caller set, on a copy of the header, and counts header and body
    // together.
    h.length = static_cast<std::uint32_t>(message.size());
    h.Encode(message.data());
    // An empty body may come as a null pointer, which memcpy does not allow even for zero bytes.
    if (size) std::memcpy(message.data() + ServerMsgHeader::kSize, body, size);
    return message;
}

}  // namespace upload
