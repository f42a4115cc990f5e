// The relay server query "SYSTEM QUERY KEY": asks a relay server which of
// its channels carries a device's stream. Runs on the caller's thread
// (OVNET_QueryServerChannel) or the interleaved source's thread; blocks at
// most about 3 s (connect, send and receive limits of 1000 ms each).
#pragma once

#include <cstdint>

namespace vimra::vidlink {

// Results besides the channel number.
enum RelayQueryError : int32_t {
  kRelayNoChannel = -1,  // the reply carries no "channel:" line
  kRelaySocketFailed = -2,
  kRelayConnectFailed = -3,
  kRelaySendFailed = -4,  // also: the request could not be formed safely
  kRelayReceiveFailed = -5,
  kRelayResolveFailed = -11,
};

int32_t QueryRelayChannel(const char* relayHost, int32_t relayPort, const char* deviceHost, int32_t devicePort,
                          int32_t channel, const char* user, const char* password);

}  // namespace vimra::vidlink
