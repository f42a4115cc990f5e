// Entered by every worker thread of every client. The callback and the post
// function are single atomic words; nothing else is shared.
#include "Notify.h"

#include <atomic>

#include "ClientContext.h"
#include "Library.h"

namespace vimra::vidlink {

namespace {
std::atomic<WindowPostFunc> g_post{nullptr};
}  // namespace

void SetWindowPostFunc(WindowPostFunc post) { g_post = post; }

void Notify(ClientContext* ctx, int32_t evtClass, int32_t value) {
  if (!ctx) return;
  if (OVNET_NotifyCallback cb = Library().notifyCallback.load()) {
    // Whatever the caller's callback throws must not end a library thread.
    try {
      cb(ctx->self, evtClass, value, ctx->info.userValue);
    } catch (...) {}
    return;
  }
  WindowPostFunc post = g_post.load();
  if (ctx->info.notifyWnd && post) {
    post(ctx->info.notifyWnd, ctx->info.notifyMsg, static_cast<uintptr_t>(evtClass), static_cast<intptr_t>(value));
  }
}

}  // namespace vimra::vidlink
