// "CMD:TALK": two-way talk as a device answers it on its RTSP port. The
// request's mode picks the codec (2: G.711 mu-law, 16: G.726 at 32 kbit/s);
// the reply is two lines, "CMD:TALK MCTP/1.0 CS" and "@<sends audio>@<accepted>@".
// Once accepted, the device decodes the talk packets it receives into the
// talk report (and a WAV, DevSimOptions::talkOut) and, when it sends audio,
// speaks 20 ms voice frames back.
#pragma once

#include <memory>

#include "ControlHandler.h"

namespace vimra::devsim {

std::unique_ptr<ControlCommand> MakeTalkCommand();

}  // namespace vimra::devsim
