// The built-in overlay of a client's pictures: motion-detection regions,
// "Rec" while the source records and "Alarm" while its alarm output is on.
// The sources give it to their displays, which draw it unless the caller
// set a draw callback of its own.
#pragma once

#include "Vidlink.h"

namespace vimra::vidlink {

// Same form as OVNET_DrawCallback; `dc` is the back surface's SurfaceDC and
// `context` the client's record. 0 when it drew, 1 when it could not.
int DrawOverlay(OVNET_HANDLE handle, OVNET_HDC dc, void* context);
// OVNET_Cleanup: drops the overlay's font and brush (made again on use).
void ReleaseOverlayTools();

}  // namespace vimra::vidlink
