// Notifications of a client to its caller: the process-wide callback when
// one was given to OVNET_Startup, else a message posted to the start
// record's notify window, else nothing. Called on the library's worker
// threads.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

struct ClientContext;

void Notify(ClientContext* ctx, int32_t evtClass, int32_t value);

// Posts (msg, wParam, lParam) to the window whose handle the caller put
// into the start record; the platform window layer installs it. Without
// one, posted notifications are dropped.
using WindowPostFunc = void (*)(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
void SetWindowPostFunc(WindowPostFunc post);

}  // namespace vimra::vidlink
