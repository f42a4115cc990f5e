/*
 * Builds and judges the texts and packets of the talk connection. TalkRequest sends the request
 * and reads a single receive. It checks the reply with ParseTalkReply and hands the caller any
 * voice bytes that follow the reply's text, found by VoiceStart. TalkCodecForBanner picks the mode
 * written into that request, and PutTalkPacket frames each outgoing voice frame.
 */
#include "TalkProtocol.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "LineReader.h"
#include "TcpRequestSocket.h"
#include "Trace.h"
#include "VoiceEngine.h"

namespace vimra::vidlink {

namespace {
constexpr char kModule[] = "vidlink/talk";
constexpr size_t kReplySize = kTalkReplyMax;
}  // namespace

TalkCodec TalkCodecForBanner(bool versionedBanner) {
  if (versionedBanner) return TalkCodec{kAudioG711U, 2};
  return TalkCodec{kAudioG726_32, 16};
}

bool ParseTalkReply(const char* reply, bool* deviceSendsAudio) {
  LineReader reader;
  LineReaderInit(&reader, reply);
  // The reply must hold exactly two lines as LineReader counts them; a third line refuses the
  // talk.
  if (LineReaderCount(&reader) != 2) return false;
  char line[kReplySize + 1];
  if (!LineReaderNext(&reader, line, sizeof line) || !std::strstr(line, "CMD:TALK")) return false;
  int32_t v[3] = {};
  // At least two numbers are needed; a third is read but not judged.
  if (!LineReaderNext(&reader, line, sizeof line) || ScanAtNumbers(line, v, 3) < 2) return false;
  // "@0@1@" accepts with no audio back, "@1@1@" with audio back, and "@1@0@" refuses.
  if (v[1] != 1) return false;
  *deviceSendsAudio = v[0] != 0;
  return true;
}

bool TalkRequest(TcpRequestSocket& socket, int channel, int mode, bool* deviceSendsAudio, std::vector<uint8_t>* voice) {
  if (voice) voice->clear();
  char request[128];
  const int n = std::snprintf(request, sizeof request, "CMD:TALK MCTP/1.0 CS\n@%d@%d@\nEND\n", channel, mode);
  // n >= sizeof request means snprintf cut the text, so nothing is sent rather than a cut request.
  if (n <= 0 || n >= static_cast<int>(sizeof request) || !socket.SendAll(request, static_cast<size_t>(n))) return false;
  char reply[kReplySize + 1];
  ssize_t got = 0;
  // At most kReplySize bytes are received, which leaves reply[got] free for the terminator.
  if (!socket.ReceiveOnce(reply, kReplySize, &got)) return false;
  reply[got] = '\0';
  if (!ParseTalkReply(reply, deviceSendsAudio)) {
    VTRACE_INFO(kModule, "talk refused: %s", reply);
    return false;
  }
  if (voice) {
    // strlen stops at the text's first zero byte; the bytes from there up to `got` may hold voice.
    const auto* after = reinterpret_cast<const uint8_t*>(reply) + std::strlen(reply);
    const auto* end = reinterpret_cast<const uint8_t*>(reply) + got;
    voice->assign(after + VoiceStart(after, static_cast<size_t>(end - after)), end);
  }
  return true;
}

size_t VoiceStart(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i)
    if (HasVoiceFrameMarker(bytes + i)) return i;
  // Without a marker, a trailing zero is kept as a possible first half of one. For example, 5
  // bytes ending in 0 return 4, so the last byte goes to *voice.
  return size > 0 && bytes[size - 1] == 0 ? size - 1 : size;
}

int PutTalkPacket(uint8_t* packet, const uint8_t* frame, uint32_t tick) {
  // Only the low 8 bits of the word count are used, so L is at most 514, which fits the 10-bit
  // length field. W = 80 gives L = 164 and a 172-byte packet.
  const int words = VoiceFrameWords(frame) & 0xFF;
  const int frameLength = 2 * words + 4;
  PutLe32(packet, static_cast<uint32_t>(frameLength) & 0x3FF);
  PutLe32(packet + 4, tick);
  std::memcpy(packet + kTalkPacketHeader, frame, static_cast<size_t>(frameLength));
  return frameLength + kTalkPacketHeader;
}

}  // namespace vimra::vidlink
