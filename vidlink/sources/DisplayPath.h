// The display path of a live client, for the in-tree measuring programs
// (bench/) that drive it without a network: the client record, its video
// conduit, the display thread, the renderer with the built-in overlay and
// the H.264 decoder. Internal: it is no interface of the library, and only
// programs built in this tree include it.
#pragma once

#include "CAVDisplay.h"
#include "CBufferConduit.h"
#include "CDDrawRenderer.h"
#include "ClientContext.h"
#include "DrawOverlay.h"
#include "VideoDecoders.h"
