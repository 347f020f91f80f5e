// Packet dump files (".264", ".rtp"): raw dumps of the packets in which a
// recorder sends a channel's H.264 video and its sound, without index or file
// header. packet_dump_index reads the file once and lists its frames, each
// with the places of its fragments; a frame's bytes are its fragments joined.
//
// Packet: 0x81, payload type (98 video, 8 audio), big-endian sequence number
// at 2, channel 1..32 at 10, frame type and fragment kind at 11, little-endian
// 64-bit stamp at 12; video: big-endian interval at 22 and payload length at
// 24, payload at 26; audio: payload length at 20, payload at 22.
//
// Threads: no shared state; a frame list belongs to its caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct PacketFragment {
    std::uint32_t position = 0;  // of the payload in the file
    std::uint16_t length = 0;
};

struct PacketFrame {
    std::uint8_t video = 0;      // 1 video, 0 audio
    std::uint8_t key = 0;        // 1 for a video key frame
    std::uint32_t number = 0;    // video: 1, 2, 3 … (+2 after a time gap); audio: 0
    std::uint64_t stamp = 0;     // ms, from the packet that completed the frame
    std::vector<PacketFragment> fragments;
};

constexpr std::uint16_t kPacketMaxPayload = 950;

// 1 when the file was read (also when it held no packet), 0 for an empty path,
// a file that cannot be opened or memory that runs out. Empties `frames` first.
int packet_dump_index(const char* path, std::vector<PacketFrame>& frames);

// Total payload bytes of a frame.
std::size_t PacketFrameSize(const PacketFrame& frame);

// Joins the frame's fragments, read from `file`, into `buffer`, stopping at
// `capacity` bytes. Bytes joined, or -1 when a fragment cannot be read.
long PacketFrameRead(std::FILE* file, const PacketFrame& frame, std::uint8_t* buffer,
                     std::size_t capacity);
