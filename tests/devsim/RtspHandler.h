// RTSP as a device serves it: OPTIONS, DESCRIBE (a 401 challenge first when
// a login is required, then the SDP with the dialect's track controls),
// SETUP over UDP client ports or interleaved channels, PLAY (which starts
// the session's streamer), TEARDOWN, GET_PARAMETER. Each reply goes out in
// one write. Interleaved data the client sends ("$" units) is skipped.
#pragma once

#include <string>

#include "DevSim.h"

namespace vimra::devsim {

class RtspHandler : public ProtocolHandler {
 public:
  bool Accepts(const std::string& firstLine) const override;
  void Serve(Connection& conn, DevSim& sim) override;
};

// The SDP the simulator describes its stream with; `base` is the
// Content-Base (absolute controls start with it).
std::string MakeSdp(const DevSimOptions& options, const std::string& sessionId, const std::string& base);

// MD5 hex of RFC 2617 without qop, computed with Qt's hash (independent of
// the client library's own MD5).
std::string DigestOf(const std::string& user, const std::string& realm, const std::string& password,
                     const std::string& nonce, const std::string& method, const std::string& uri);

}  // namespace vimra::devsim
