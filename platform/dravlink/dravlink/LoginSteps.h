// The pure steps of a login and of an event-file transfer, apart from the
// sockets that feed them: reading a page of a list answer, following the
// online states that were reported to the hosts, and checking a file chunk
// against the size the platform announced. The session calls them; fuzz
// targets and tests call them directly.
//
// Threads: pure functions; the objects they change belong to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravlink/Protocol.h"
#include "dravlink/TextList.h"

namespace dravlink {

// What a list may hold: far above any fleet, far below what breaks the client.
inline constexpr std::size_t kMaxListTexts = 2'000'000;
inline constexpr std::size_t kMaxListBytes = 512u * 1024u * 1024u;
// An event file is a few minutes of audio; a larger announcement is refused.
inline constexpr std::int64_t kMaxEventFileBytes = 64 * 1024 * 1024;

enum class ListPage { Done, More, Broken };

// Adds the texts of one answer page (status, total, then texts) to `list`;
// `bytes` counts the text bytes taken so far. Broken for an answer that is no
// page, announces too much, or does not go on while texts are missing.
ListPage ReadListPage(const proto::Frame& answer, TextList& list, std::size_t& bytes);

// Follows the online states in a device list: `reported` (device id ->
// state) takes every device's state; answers the device-info texts (short
// form) of the devices it held with another state.
std::vector<std::string> FollowStates(const TextList& devices, std::unordered_map<std::string, int>& reported);

// True when `size` bytes at `offset` lie inside a file of `total` bytes that
// the platform announced (and that is not larger than kMaxEventFileBytes).
bool ChunkInside(std::int64_t total, std::int64_t offset, std::size_t size);

}  // namespace dravlink
