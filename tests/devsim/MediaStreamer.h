// What a PLAY starts once the simulator has MediaStreamerFactory: the
// samples of tests/data as RTP, over the client's UDP ports or interleaved
// in the RTSP connection, looping until TEARDOWN or the end of the
// connection. Video is the H.264 sample (single NAL units and FU-A) or a
// JPEG sample (RFC 2435, type by the options), audio the coded 8 kHz
// sample of the described codec (payload types 0, 8 or 97), 20 ms a packet.
//
// Over UDP the options can lose, repeat and reorder video packets; the
// video server port answers retransmission requests (2-byte datagrams
// holding a sequence number), which the simulator logs and serves from the
// packets it sent last. Interleaved, they can add RTCP sender reports,
// start the stream anew under new SSRCs within the session, and put empty
// units and version-1 packets among the video.
#pragma once

#include <memory>

#include "DevSim.h"

namespace vimra::devsim {

StreamerFactory MediaStreamerFactory(DevSim& sim);

}  // namespace vimra::devsim
