// The messages of the platform's upload service on top of ServerMsgHeader:
// command and sequence numbers, the login and record-search bodies, the
// device-list and uploaded-record layouts and the rules body with its items.
// Shared by KvFTPClient and the simulated upload service.
//
// All multi-byte numbers are big-endian; texts are code page 936, ending at
// the first zero byte or at the end of their field.
//
// Thread-safety: plain functions and value types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/net/FlowMessages.h"  // CmdClientLogon (the device-list request), CmdHeartbeat
#include "shell/net/ServerFraming.h"

enum UploadCommand : std::uint16_t {
    CmdUploadRule = 10516,
    CmdRecordSearch = 10517,
    CmdGetUploadRule = 10518,
    CmdUploadLogon = 40002,
};

namespace upload {

// Sequence numbers of the tool's requests; answers of command 0 are told
// apart by them (3 is an answer the tool ignores).
constexpr std::uint16_t kSeqHeartbeat = 1;
constexpr std::uint16_t kSeqLogon = 2;
constexpr std::uint16_t kSeqIgnored = 3;
constexpr std::uint16_t kSeqDeviceList = 4;
constexpr std::uint16_t kSeqGetRule = 6;

constexpr std::uint16_t kDefaultPort = 10103;
// One received message, header and body, must fit the tool's buffer.
constexpr std::size_t kMessageBuffer = 1996050;
constexpr std::uint32_t kMaxBody = kMessageBuffer - ServerMsgHeader::kSize;
// The largest message the tool sends (a rules message is built in 1024 bytes).
constexpr std::size_t kMaxRequest = 1024;
// The part of the accepted login answer the tool keeps and sends back.
constexpr std::size_t kLogonReplySize = 135;
// Device lists are read in chunks of 45 records.
constexpr std::size_t kDeviceListChunk = 7560;

// Writes a 32-bit big-endian number.
void Put32(std::uint8_t* p, std::uint32_t v);
std::uint32_t Get32(const std::uint8_t* p);

// The 122-byte login body: user name at 32 (at most 15 bytes), password at
// 48 (at most 9 bytes), zeros elsewhere.
struct LoginBody {
    static constexpr std::size_t kSize = 122;
    static constexpr std::size_t kUserAt = 32, kUserField = 16;
    static constexpr std::size_t kPasswordAt = 48, kPasswordField = 10;
    std::string user, password;

    // False (and `out` all zero) when a text does not fit its field: a cut
    // name or password is never sent.
    bool Encode(std::uint8_t* out) const;
    static LoginBody Decode(const std::uint8_t* in);
};

// The 50-byte record-search body: start and end "%04d-%02d-%02d %02d:%02d:%02d"
// in 25-byte fields.
struct RecordSearchBody {
    static constexpr std::size_t kSize = 50;
    static constexpr std::size_t kField = 25;
    std::string start, end;

    bool Encode(std::uint8_t* out) const;
    static RecordSearchBody Decode(const std::uint8_t* in);
};

// One device of the device list (168 bytes): id (32), name (64), then 72
// bytes the tool does not read (the service puts the group name in the first
// 64 of them and the channel count in the last byte).
struct DeviceListRecord {
    static constexpr std::size_t kSize = 168;
    static constexpr std::size_t kIdField = 32, kNameAt = 32, kNameField = 64;
    static constexpr std::size_t kGroupAt = 96, kGroupField = 64, kChannelsAt = 167;
    std::string id, name, group;
    std::uint8_t channels = 0;

    bool Encode(std::uint8_t* out) const;
    static DeviceListRecord Decode(const std::uint8_t* in);
};

// One recording a device uploaded (75 bytes).
struct UploadedRecord {
    static constexpr std::size_t kSize = 75;
    static constexpr std::size_t kPathAt = 11, kPathField = 64;
    enum Kind : std::uint8_t { kOrdinary = 0, kAlarm = 1, kVideoLoss = 2 };
    std::uint8_t kind = kOrdinary;
    std::uint8_t alarmBits = 0;    // alarm inputs (kind 1) or channels (kind 2)
    std::uint8_t channelBits = 0;  // channels of an ordinary recording
    std::int32_t start = 0, end = 0;  // seconds since 1970, UTC
    std::string path;  // code page 936; a full 64-byte path has no zero byte

    bool Encode(std::uint8_t* out) const;
    static UploadedRecord Decode(const std::uint8_t* in);
};

// ---- The rules message (command 10516) ---------------------------------------------
// Body: u8 item count (the logon block item included), u32 build time, the
// 138-byte logon block item, then 24-byte rule items.
constexpr std::size_t kRulesCountAt = 0;
constexpr std::size_t kRulesTimeAt = 1;
constexpr std::size_t kRulesItemsAt = 5;
constexpr std::size_t kLogonItemSize = 3 + kLogonReplySize;  // type, u16 length, block
constexpr std::uint8_t kLogonItemType = 1;
constexpr std::uint8_t kAlarmItemType = 2;
constexpr std::uint8_t kRecordItemBase = 0x0F;  // + channel 1..8
constexpr std::uint8_t kIoItemBase = 0x1F;      // + IO input 1..6
// A stored rules message (header and body) is at most this long.
constexpr std::size_t kRulesStoreSize = 600;

struct UploadRuleItem {
    static constexpr std::size_t kSize = 24;
    static constexpr std::uint32_t kWholeDay = 86399;
    std::uint8_t type = 0;
    std::uint8_t secondsBefore = 0, secondsAfter = 0;
    std::uint32_t start = 0, end = 0;  // seconds since midnight
    std::uint8_t networks = 0;         // 1 WIFI, 2 Ethernet, 4 3G/4G

    void Encode(std::uint8_t* out) const;
    static UploadRuleItem Decode(const std::uint8_t* in);
    bool IsRecord() const { return type >= kRecordItemBase + 1 && type <= kRecordItemBase + 8; }
    bool IsIo() const { return type >= kIoItemBase + 1 && type <= kIoItemBase + 6; }
};

// The logon block item at `out` (138 bytes).
void EncodeLogonItem(std::uint8_t* out, const std::uint8_t* logonReply);

// A whole message: the encoded header followed by the body.
std::vector<std::uint8_t> BuildMessage(const ServerMsgHeader& header, const std::uint8_t* body,
                                       std::size_t size);

}  // namespace upload

// The record layouts under the names the tool's pages use.
using upload::DeviceListRecord;
using upload::UploadedRecord;
using upload::UploadRuleItem;
