// The broadcast tool's audio library: the PC's recording source, captured
// once, spoken live to many devices at once, one send-only stream per
// device over the devices' talk connection ("CMD:TALK" on the RTSP host and
// port, then talk packets; G.711 mu-law to a device whose RTSP server
// banner is the versioned one, G.726 at 32 kbit/s to any other).
//
// A stream connects in the background: OVClient2S_Start returns at once
// with a handle that stands for the stream until OVClient2S_Stop. Whenever
// the connection cannot be made or ends, the stream tries again 10 s later.
//
// Status codes handed to the callback with the stream's handle:
//   40  the device accepted the stream: from now on it hears what is
//       captured (once per connection)
//   41  the device does not hear us (any more): connecting, refused, or the
//       connection ended; the stream tries again
//
// Threads: the calls may come from any thread. The callback runs on the
// library's own threads, never inside a call and never with a lock of the
// library held; it must only hand the news over (post it) and return, and
// must not call back into the library. Stop returns once the stream's
// thread has ended; no callback of that stream starts afterwards.
#pragma once

#include <cstdint>
#include <functional>

namespace vimra {

using OVAudioHandle = uintptr_t;

inline constexpr int kOVAudioSounding = 40;
inline constexpr int kOVAudioNotHeard = 41;

// (stream handle, status code, value, value); both values are 0.
using OVAudioMsgCallback = std::function<void(OVAudioHandle handle, int code, intptr_t value1, intptr_t value2)>;

// Once, before the first stream. 1.
int OVAudio_Startup();
// Replaces the status callback (none: nobody is told).
void OVAudio_RegistMsgCallback(OVAudioMsgCallback callback);

// Starts a stream to the device at host (at most 127 bytes) and port;
// `context` is the caller's and is not used by the library; `channel` goes
// into the talk request. Returns the stream's handle (never reused within
// the process), or 0 when the stream could not be started (no host, no
// port, a host too long).
OVAudioHandle OVClient2S_Start(const char* host, uint16_t port, void* context, int channel);
// Ends one stream: 1, or 0 for a handle that is not running.
int OVClient2S_Stop(OVAudioHandle handle);

// The number of streams running (tests, diagnostics).
int OVAudio_StreamCount();

// Tests only: the pause between connection attempts (10 s unless changed).
void OVAudio_SetRetryWaitForTest(uint32_t ms);

}  // namespace vimra
