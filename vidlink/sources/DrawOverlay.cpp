// The built-in overlay, drawn over every shown picture unless the caller
// set its own draw callback.
//
// Threads: every display thread (and a caller's thread in a redraw) draws;
// the control thread writes the region record and the motion words as
// plain atomic words. g_toolsMutex guards the process-wide font and brush;
// a drawing thread holds its own reference, so OVNET_Cleanup never frees
// them under it.
#include "DrawOverlay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "CAVSource.h"
#include "CDDrawRenderer.h"
#include "ClientContext.h"
#include "Clock.h"

namespace vimra::vidlink {

namespace {

struct OverlayTools {
  DCFont font{15, 700, "Arial"};
  uint32_t brush = 255;  // red, in COLORREF order
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 255;
constexpr double kReferenceWidth = 704.0;
constexpr double kReferenceHeight = 576.0;
constexpr uint32_t kMotionShownMs = 3000;

std::mutex g_toolsMutex;
std::shared_ptr<const OverlayTools> g_tools;  // guarded by g_toolsMutex

std::shared_ptr<const OverlayTools> Tools() {
  std::lock_guard<std::mutex> lock(g_toolsMutex);
  if (!g_tools) g_tools = std::make_shared<const OverlayTools>();
  return g_tools;
}

// A reference coordinate on a side of `size` pixels. Values from the device
// may be anything: they are kept just outside the surface, so an edge off
// the surface stays off it and the conversion never overflows.
int Scale(int32_t value, int size, double reference) {
  const double scaled = static_cast<double>(value) * size / reference;
  return static_cast<int>(std::trunc(std::clamp(scaled, -1.0, size + 1.0)));
}

// Region i in window pixels; false for a region of four zeros, which is
// never drawn.
bool RegionRect(const OVNET_MDInfo& regions, int i, int width, int height, DDRect* out) {
  const OVNET_MDRect& r = regions.rect[i];
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return false;
  out->left = Scale(r.left, width, kReferenceWidth);
  out->top = Scale(r.top, height, kReferenceHeight);
  out->right = Scale(r.right, width, kReferenceWidth);
  out->bottom = Scale(r.bottom, height, kReferenceHeight);
  return true;
}

// Room between the right edge and "Rec", and between "Alarm" and "Rec".
constexpr int kMarkMargin = 2;

void DrawRegion(SurfaceDC* dc, const DDRect& rect, int number, uint32_t colour) {
  dc->FrameRect(rect, colour);
  dc->TextOut(rect.left + 5, rect.top + 5, std::to_string(number));
}

}  // namespace

void ReleaseOverlayTools() {
  std::lock_guard<std::mutex> lock(g_toolsMutex);
  g_tools.reset();
}

int DrawOverlay(OVNET_HANDLE, OVNET_HDC hdc, void* context) {
  const std::shared_ptr<const OverlayTools> tools = Tools();
  auto* dc = static_cast<SurfaceDC*>(hdc);
  auto* ctx = static_cast<ClientContext*>(context);
  if (!tools || !dc || !ctx || !ctx->VideoWnd() || !ctx->self) return 1;
  const int width = dc->Width();
  const int height = dc->Height();
  const int32_t show = ctx->regionDisplayBits;
  const OVNET_MDInfo regions = ctx->LoadRegionRecord();
  DDRect rect;

  if (show & 1) {
    for (int i = 0; i < 16; ++i)
      if (RegionRect(regions, i, width, height, &rect)) DrawRegion(dc, rect, i, kWhite);
  }
  if (show & 2) {
    const uint32_t now = TickMs();
    for (int i = 0; i < 16; ++i) {
      const uint32_t bit = 1u << i;
      if (!(ctx->motionBits.load() & bit)) continue;
      const uint32_t since = now - ctx->motionTicks[i].load();
      // Either way round: a tick a little ahead of ours is recent too.
      if (std::min(since, 0u - since) >= kMotionShownMs) {
        ctx->motionBits.fetch_and(~bit);
        continue;
      }
      if (RegionRect(regions, i, width, height, &rect)) DrawRegion(dc, rect, i, tools->brush);
    }
  }

  const int oldMode = dc->SetBkMode(kDCTransparent);
  dc->SetTextColor(kRed);
  const DCFont oldFont = dc->SelectFont(tools->font);
  if (CAVSource* source = ctx->source.get()) {
    // The marks keep their places at the right edge while they fit there;
    // a wider font moves them left rather than cutting them off.
    const int recX = std::min(width - 22, width - kMarkMargin - dc->TextWidth("Rec"));
    if (source->IsRecording()) dc->TextOut(recX, 0, "Rec");
    if (source->IsAlarmOut())
      dc->TextOut(std::min(width - 60, recX - kMarkMargin - dc->TextWidth("Alarm")), 0, "Alarm");
  }
  dc->SelectFont(oldFont);
  dc->SetBkMode(oldMode);
  return 0;
}

}  // namespace vimra::vidlink
