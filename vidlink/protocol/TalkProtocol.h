// The texts and packets of the talk connection ("CMD:TALK"), usable without
// a client: the stream library's two-way talk and the broadcast tool's
// send-only streams speak it alike.
//
// Request:  "CMD:TALK MCTP/1.0 CS\n@<channel>@<mode>@\nEND\n"
// Reply:    two lines, "CMD:TALK ..." and "@<sends audio>@1@" (a third
//           number may follow); any other reply refuses the talk.
// TalkPacket (client to device), little-endian:
//   0  4  length word: bits 0-9 the voice frame's size L (2 x W + 4),
//         bits 10-31 zero
//   4  4  millisecond tick when the frame was encoded
//   8  L  the voice frame (00 01, W, 2 x W bytes of coded data)
// The device sends bare voice frames back to back; it may start right
// after the reply, in the same segment. The reply's text ends at its first
// zero byte; the voice begins at the first frame's header marker (00 01).
// Bytes between the two are the reply's too: a device that writes its
// reply as a C string ends it with the string's zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vimra::vidlink {

class TcpRequestSocket;

// The audio codec code and the request's mode field for a device: a device
// with the versioned server banner talks G.711 mu-law (mode 2), any other
// G.726 at 32 kbit/s (mode 16).
struct TalkCodec {
  int codec;
  int mode;
};
TalkCodec TalkCodecForBanner(bool versionedBanner);

// The numbers of a talk reply: whether the device sends audio back.
// False for any reply that does not accept the talk.
bool ParseTalkReply(const char* reply, bool* deviceSendsAudio);

// On a connected socket: sends the request and judges the one reply that
// comes. True when the device accepted; *deviceSendsAudio then tells
// whether it talks back. The device's voice that came after the reply in
// the same receive goes to *voice when it is given (VoiceStart); the voice
// stream reads on from it.
bool TalkRequest(TcpRequestSocket& socket, int channel, int mode, bool* deviceSendsAudio,
                 std::vector<uint8_t>* voice = nullptr);

// Where the device's voice begins in the `size` bytes that followed the
// reply's text: at the first voice frame header marker; without a whole
// one, at a last zero byte, which may be the first half of the marker that
// the next receive completes; else at `size` (nothing of them is voice).
size_t VoiceStart(const uint8_t* bytes, size_t size);

// The most bytes a device's voice may come after its reply's text (in the
// reply's receive and after it) before the first voice frame's header
// marker: the reply's own size.
inline constexpr size_t kTalkReplyMax = 1024;

inline constexpr int kTalkPacketHeader = 8;
// A packet of a frame whose word count fits 8 bits, as every talk frame does.
inline constexpr int kTalkPacketMax = kTalkPacketHeader + 4 + 2 * 255;

// Writes the packet of the voice frame into `packet` (kTalkPacketMax
// bytes); returns its size, L + 8. L is taken from the low 8 bits of the
// frame's word count.
int PutTalkPacket(uint8_t* packet, const uint8_t* frame, uint32_t tick);

}  // namespace vimra::vidlink
