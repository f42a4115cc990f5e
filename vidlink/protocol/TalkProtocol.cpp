#include "TalkProtocol.h"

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
constexpr size_t kReplySize = 1024;
}  // namespace

TalkCodec TalkCodecForBanner(bool versionedBanner) {
  if (versionedBanner) return TalkCodec{kAudioG711U, 2};
  return TalkCodec{kAudioG726_32, 16};
}

bool ParseTalkReply(const char* reply, bool* deviceSendsAudio) {
  LineReader reader;
  LineReaderInit(&reader, reply);
  if (LineReaderCount(&reader) != 2) return false;
  char line[kReplySize + 1];
  if (!LineReaderNext(&reader, line, sizeof line) || !std::strstr(line, "CMD:TALK")) return false;
  int32_t v[3] = {};
  if (!LineReaderNext(&reader, line, sizeof line) || ScanAtNumbers(line, v, 3) < 2) return false;
  if (v[1] != 1) return false;
  *deviceSendsAudio = v[0] != 0;
  return true;
}

bool TalkRequest(TcpRequestSocket& socket, int channel, int mode, bool* deviceSendsAudio, std::vector<uint8_t>* voice) {
  if (voice) voice->clear();
  char request[128];
  const int n = std::snprintf(request, sizeof request, "CMD:TALK MCTP/1.0 CS\n@%d@%d@\nEND\n", channel, mode);
  if (n <= 0 || n >= static_cast<int>(sizeof request) || !socket.SendAll(request, static_cast<size_t>(n))) return false;
  char reply[kReplySize + 1];
  ssize_t got = 0;
  if (!socket.ReceiveOnce(reply, kReplySize, &got)) return false;
  reply[got] = '\0';
  if (!ParseTalkReply(reply, deviceSendsAudio)) {
    VTRACE_INFO(kModule, "talk refused: %s", reply);
    return false;
  }
  // The reply is the text up to the first voice frame's zero byte; what
  // follows is voice, whole frames or the start of one.
  const size_t text = std::strlen(reply);
  if (voice)
    voice->assign(reinterpret_cast<const uint8_t*>(reply) + text, reinterpret_cast<const uint8_t*>(reply) + got);
  return true;
}

int PutTalkPacket(uint8_t* packet, const uint8_t* frame, uint32_t tick) {
  const int words = VoiceFrameWords(frame) & 0xFF;
  const int frameLength = 2 * words + 4;
  PutLe32(packet, static_cast<uint32_t>(frameLength) & 0x3FF);
  PutLe32(packet + 4, tick);
  std::memcpy(packet + kTalkPacketHeader, frame, static_cast<size_t>(frameLength));
  return frameLength + kTalkPacketHeader;
}

}  // namespace vimra::vidlink
