// The renderer over the software surfaces, and the built-in overlay.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "CAVSource.h"
#include "CDDrawRenderer.h"
#include "ClientContext.h"
#include "Clock.h"
#include "DDraw.h"
#include "DisplayFixture.h"
#include "FakeWindow.h"
#include "Library.h"
#include "QtApp.h"
#include "TestSupport.h"

namespace vimra::test {
namespace {

using vidlink::CDDrawRenderer;
using vidlink::ClientContext;
using vidlink::DecodedPicture;

struct Switches {
  explicit Switches(const DDrawTestSwitches& s) { SetDDrawTestSwitches(s); }
  ~Switches() { SetDDrawTestSwitches({}); }
};

struct Rgb {
  int r, g, b;
};

// A 4:2:0 picture whose top half and bottom half have one colour each
// (BT.601 limited range, as cameras code it).
struct TestPicture {
  TestPicture(int w, int h, Rgb top, Rgb bottom) : width(w), height(h) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.resize(static_cast<size_t>(w) * h);
    u.resize(static_cast<size_t>(cw) * ch);
    v.resize(u.size());
    for (int row = 0; row < h; ++row) {
      const Rgb c = row < h / 2 ? top : bottom;
      std::fill_n(&y[row * w], w, static_cast<uint8_t>(std::lround(16 + 0.257 * c.r + 0.504 * c.g + 0.098 * c.b)));
    }
    for (int row = 0; row < ch; ++row) {
      const Rgb c = row < ch / 2 ? top : bottom;
      std::fill_n(&u[row * cw], cw, static_cast<uint8_t>(std::lround(128 - 0.148 * c.r - 0.291 * c.g + 0.439 * c.b)));
      std::fill_n(&v[row * cw], cw, static_cast<uint8_t>(std::lround(128 + 0.439 * c.r - 0.368 * c.g - 0.071 * c.b)));
    }
    picture = {y.data(), u.data(), v.data(), w, h, w, cw, nullptr};
  }
  int width, height;
  std::vector<uint8_t> y, u, v;
  DecodedPicture picture;
};

struct RendererRig {
  RendererRig(int w = 352, int h = 288) : window(FakeWindow::Create(w, h)) {
    ctx.self = &ctx;
    ctx.SetVideoWnd(Hwnd());
    renderer.Bind(&ctx, nullptr, &ctx);
  }
  void* Hwnd() const { return reinterpret_cast<void*>(window->Handle()); }
  void Show(const DecodedPicture& p, bool flip = false) { renderer.ShowPicture(Hwnd(), p, flip); }

  ClientContext ctx;
  std::shared_ptr<FakeWindow> window;
  CDDrawRenderer renderer;
};

bool Near(int64_t pixel, Rgb c, int tolerance) {
  if (pixel < 0) return false;
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance;
}

std::string Hex(int64_t pixel) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06llx", static_cast<long long>(pixel));
  return buf;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

}  // namespace

TEST(Renderer, FrameSurfaceKindByModeCapabilitiesAndRefusals) {
  // Picture 176 x 144 in a 352 x 288 window; the frame surface requests are
  // recorded in order as kind + memory ("1V": YV12 in video memory).
  const struct {
    const char* what;
    uint8_t enhance;
    bool noFourCC, noStretch, backInSystem;
    const char* refuse;  // frame surface kinds refused: "1", "2", "12"
    SurfaceKind display;
    int expectedKind;  // 0: no surface, Init fails
    std::vector<std::string> requests;
  } cases[] = {
      {"YV12 first", 0, false, false, false, "", kSurfaceRGB32, 1, {"1V"}},
      {"mode 1 never YV12", 1, false, false, false, "", kSurfaceRGB32, 2, {"2V"}},
      {"mode 1 in 5-6-5", 1, false, false, false, "", kSurfaceRGB565, 4, {"4V"}},
      {"no FourCC blits", 0, true, false, false, "", kSurfaceRGB24, 3, {"3V"}},
      {"back in system memory", 0, false, false, true, "", kSurfaceRGB32, 2, {"2V"}},
      {"no stretching", 0, true, true, false, "", kSurfaceRGB555, 5, {"5S"}},
      {"YV12 refused", 0, false, false, false, "1", kSurfaceRGB32, 2, {"1V", "2V"}},
      {"RGB refused", 0, false, false, false, "2", kSurfaceRGB32, 1, {"1V"}},
      {"YV12 refused, RGB refused", 0, false, false, false, "12", kSurfaceRGB32, 0, {"1V", "2V", "1V"}},
      {"mode 1 and RGB refused", 1, false, false, false, "2", kSurfaceRGB32, 0, {"2V"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> requests;
    DDrawTestSwitches s;
    s.noFourCC = c.noFourCC;
    s.noStretch = c.noStretch;
    s.anyInSystemMemory = c.backInSystem;
    s.displayKind = c.display;
    s.refuseSurface = [&](const SurfaceRequest& r) {
      if (r.primary || r.width != 176) return false;
      requests.push_back(std::to_string(r.kind) + (r.memory == SurfaceMemory::Video ? "V" : "S"));
      const char digit = static_cast<char>('0' + (r.kind == kSurfaceYV12 ? 1 : 2));
      return std::string(c.refuse).find(digit) != std::string::npos;
    };
    Switches on(s);
    RendererRig rig;
    rig.ctx.SetEnhanceMode(c.enhance);
    EXPECT_EQ(rig.renderer.Init(144, rig.Hwnd(), 176, true), c.expectedKind != 0);
    EXPECT_EQ(rig.renderer.FrameKindForTest(), c.expectedKind);
    EXPECT_EQ(requests, c.requests);
  }
}

TEST(Renderer, EverySurfaceKindShowsTheRightColours) {
  // Kind 1 through the blit's conversion; kinds 2-5 through the RGB
  // converters into a frame surface of the display's format.
  const struct {
    SurfaceKind display;
    uint8_t enhance;
    int tolerance;  // 16-bit surfaces keep 5 or 6 bits
  } cases[] = {{kSurfaceRGB32, 0, 6},
               {kSurfaceRGB32, 1, 6},
               {kSurfaceRGB24, 1, 6},
               {kSurfaceRGB565, 1, 14},
               {kSurfaceRGB555, 1, 14}};
  for (const auto& c : cases) {
    for (bool flip : {false, true}) {
      SCOPED_TRACE(testing::Message() << "display kind " << c.display << " mode " << int(c.enhance) << " flip "
                                      << flip);
      DDrawTestSwitches s;
      s.displayKind = c.display;
      Switches on(s);
      for (const auto& colours : {std::pair{kRed, kBlue}, std::pair{kGreen, kWhite}}) {
        RendererRig rig(320, 240);
        rig.ctx.SetEnhanceMode(c.enhance);
        TestPicture pic(176, 144, colours.first, colours.second);
        rig.Show(pic.picture, flip);
        ASSERT_EQ(rig.window->PresentCount(), 1);
        EXPECT_EQ(rig.renderer.FrameKindForTest(), c.enhance == 1 ? int(c.display) : 1);
        const Rgb top = flip ? colours.second : colours.first;
        const Rgb bottom = flip ? colours.first : colours.second;
        EXPECT_TRUE(Near(rig.window->LastPixel(160, 30), top, c.tolerance)) << Hex(rig.window->LastPixel(160, 30));
        EXPECT_TRUE(Near(rig.window->LastPixel(160, 210), bottom, c.tolerance)) << Hex(rig.window->LastPixel(160, 210));
        EXPECT_TRUE(Near(rig.window->LastPixel(0, 0), top, c.tolerance));
        EXPECT_TRUE(Near(rig.window->LastPixel(319, 239), bottom, c.tolerance));
      }
    }
  }
}

TEST(Renderer, OddPictureSizesStayInsideTheirSurfaces) {
  for (SurfaceKind display : {kSurfaceRGB32, kSurfaceRGB24, kSurfaceRGB565}) {
    for (uint8_t enhance : {0, 1}) {
      DDrawTestSwitches s;
      s.displayKind = display;
      Switches on(s);
      RendererRig rig(101, 77);
      rig.ctx.SetEnhanceMode(enhance);
      TestPicture pic(175, 143, kRed, kRed);
      rig.Show(pic.picture, true);
      EXPECT_EQ(rig.window->PresentCount(), 1);
    }
  }
}

TEST(Renderer, WindowSizeChangesRemakeTheSurfacesAtTheNextPictureOrRefresh) {
  RendererRig rig(352, 288);
  TestPicture pic(176, 144, kRed, kBlue);
  rig.Show(pic.picture);
  ASSERT_EQ(rig.window->PresentCount(), 1);

  // A refresh after the window shrank shows the last picture at the new size.
  rig.window->SetSize(200, 150);
  EXPECT_EQ(rig.renderer.Refresh(), 1);
  ASSERT_EQ(rig.window->PresentCount(), 2);
  int w = 0, h = 0;
  rig.window->LastPicture(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(rig.ctx.windowWidth, 200);

  // Growing it: the next picture finds the size changed, the one after it
  // fills the window.
  rig.window->SetSize(400, 300);
  rig.Show(pic.picture);
  EXPECT_FALSE(rig.renderer.ReadyForTest());
  rig.Show(pic.picture);
  rig.window->LastPicture(&w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  EXPECT_TRUE(Near(rig.window->LastPixel(399, 299), kBlue, 6));

  // A new picture size remakes the frame surface at once.
  TestPicture big(352, 288, kGreen, kGreen);
  const int before = rig.window->PresentCount();
  rig.Show(big.picture);
  EXPECT_EQ(rig.window->PresentCount(), before + 1);
  EXPECT_TRUE(Near(rig.window->LastPixel(10, 10), kGreen, 6));
}

// A refresh shows the last picture again after the decoder moved on: a
// picture without an owner was copied into the frame surface (its planes
// are overwritten by the next decode); one with an owner is shown where it
// is, and the renderer keeps the owner (the sanitizer watches the planes).
TEST(Renderer, RefreshShowsTheLastPictureAfterTheDecoderMovedOn) {
  for (bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "owned planes" : "decoder's planes");
    RendererRig rig(352, 288);
    auto pic = std::make_shared<TestPicture>(176, 144, kRed, kBlue);
    DecodedPicture shown = pic->picture;
    if (owned) shown.owner = pic;
    rig.Show(shown);
    ASSERT_EQ(rig.window->PresentCount(), 1);
    if (owned) {
      shown = {};
      pic.reset();
    } else {
      std::fill(pic->y.begin(), pic->y.end(), 235);  // white from the next decode
    }
    rig.window->SetSize(200, 150);
    EXPECT_EQ(rig.renderer.Refresh(), 1);
    ASSERT_EQ(rig.window->PresentCount(), 2);
    EXPECT_TRUE(Near(rig.window->LastPixel(100, 20), kRed, 6)) << Hex(rig.window->LastPixel(100, 20));
    EXPECT_TRUE(Near(rig.window->LastPixel(100, 130), kBlue, 6)) << Hex(rig.window->LastPixel(100, 130));
  }
}

TEST(Renderer, WindowAndEnhancementModeChanges) {
  RendererRig rig;
  TestPicture pic(176, 144, kRed, kRed);
  rig.Show(pic.picture);
  ASSERT_TRUE(rig.renderer.ReadyForTest());
  rig.renderer.SetEnhanceMode(0);  // the same mode: nothing to remake
  EXPECT_TRUE(rig.renderer.ReadyForTest());

  // A window change is not undone by an enhancement call with the same mode.
  auto other = FakeWindow::Create(200, 100);
  rig.renderer.SetWindow(reinterpret_cast<void*>(other->Handle()));
  EXPECT_FALSE(rig.renderer.ReadyForTest());
  rig.renderer.SetEnhanceMode(0);
  EXPECT_FALSE(rig.renderer.ReadyForTest());
  rig.renderer.ShowPicture(reinterpret_cast<void*>(other->Handle()), pic.picture, false);
  EXPECT_EQ(other->PresentCount(), 1);
  EXPECT_EQ(rig.renderer.FrameKindForTest(), 1);

  // Mode 1 remakes the frame surface in the display's format.
  rig.renderer.SetEnhanceMode(1);
  EXPECT_FALSE(rig.renderer.ReadyForTest());
  rig.renderer.ShowPicture(reinterpret_cast<void*>(other->Handle()), pic.picture, false);
  EXPECT_EQ(rig.renderer.FrameKindForTest(), 2);
}

TEST(Renderer, VerticalBlankWaitsOnlyWithTheScanLineInsideTheBand) {
  // Value 4 in a window 400 high: the band is 100 lines.
  const struct {
    int32_t value;
    int scanLine;
    bool waits;
  } cases[] = {{0, 200, false}, {1, 1200, true}, {4, 100, false}, {4, 101, true},
               {4, 299, true},  {4, 300, false}, {4, 1100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " line " << c.scanLine);
    DDrawTestSwitches s;
    s.scanLine = c.scanLine;
    Switches on(s);
    RendererRig rig(300, 400);
    rig.ctx.vertBlank = c.value;
    TestPicture pic(176, 144, kRed, kRed);
    const uint64_t before = VerticalBlankWaits();
    rig.Show(pic.picture);
    EXPECT_EQ(VerticalBlankWaits() - before, c.waits ? 1u : 0u);
  }
}

TEST(Renderer, LostSurfacesAreRestoredAndAModeChangeRemakesThem) {
  for (bool modeChanged : {false, true}) {
    SCOPED_TRACE(modeChanged ? "display mode changed" : "surfaces lost");
    RendererRig rig;
    TestPicture pic(176, 144, kRed, kRed);
    rig.Show(pic.picture);
    ASSERT_EQ(rig.window->PresentCount(), 1);
    DDrawTestSwitches s;
    s.displayModeChanged = modeChanged;
    Switches on(s);
    LoseAllSurfaces();
    rig.Show(pic.picture);  // finds them lost and restores (or remakes) them
    EXPECT_EQ(rig.window->PresentCount(), 1);
    rig.Show(pic.picture);
    EXPECT_EQ(rig.window->PresentCount(), 2);
    EXPECT_TRUE(Near(rig.window->LastPixel(100, 100), kRed, 6));
  }
}

TEST(Renderer, NoDriverOrNoWindowShowsNothingAndTriesAgain) {
  RendererRig rig;
  TestPicture pic(176, 144, kRed, kRed);
  {
    DDrawTestSwitches s;
    s.failCreate = true;
    Switches on(s);
    rig.Show(pic.picture);
    EXPECT_FALSE(rig.renderer.ReadyForTest());
  }
  rig.Show(pic.picture);
  EXPECT_EQ(rig.window->PresentCount(), 1);
  // A window that went away fails harmlessly.
  const void* gone = rig.Hwnd();
  rig.window.reset();
  rig.renderer.ShowPicture(const_cast<void*>(gone), pic.picture, false);
  EXPECT_EQ(rig.renderer.Refresh(), 1);
}

// ---------------------------------------------------------------------------
// The overlay

class Overlay : public WithQtApp<QGuiApplication> {
 protected:
  Overlay() {
    ctx.self = &ctx;
    ctx.SetVideoWnd(reinterpret_cast<void*>(window->Handle()));
    ddraw = DirectDraw::Create();
    surface = ddraw->CreateSurface(352, 288, kSurfaceRGB32, SurfaceMemory::Any);
  }
  void SetRegion(int i, int32_t l, int32_t t, int32_t r, int32_t b) { ctx.StoreRegionRect(i, {l, t, r, b}); }
  int Draw() {
    SurfaceDC* dc = nullptr;
    EXPECT_EQ(surface->GetDC(&dc), kDDOk);
    const int result = vidlink::DrawOverlay(ctx.self, dc, &ctx);
    surface->ReleaseDC(dc);
    return result;
  }
  // 0xRRGGBB of a surface pixel.
  uint32_t Pixel(int x, int y) {
    SurfaceLock lock;
    EXPECT_EQ(surface->Lock(&lock), kDDOk);
    const uint8_t* p = lock.bits + y * lock.pitch + 4 * x;
    const uint32_t rgb = (p[2] << 16) | (p[1] << 8) | p[0];
    surface->Unlock();
    return rgb;
  }

  std::shared_ptr<FakeWindow> window = FakeWindow::Create();
  ClientContext ctx;
  std::unique_ptr<DirectDraw> ddraw;
  std::unique_ptr<DrawSurface> surface;
};

TEST_F(Overlay, RegionsScaleFromTheReferencePictureAndZerosAreNeverDrawn) {
  ctx.regionDisplayBits = 1;
  SetRegion(0, 352, 288, 704, 576);  // the lower right quarter of a 352 x 288 window
  SetRegion(1, 0, 0, 0, 0);
  ctx.regionRecord.enable[1] = 1;
  ASSERT_EQ(Draw(), 0);
  EXPECT_EQ(Pixel(176, 144), 0xFFFFFFu);
  EXPECT_EQ(Pixel(351, 287), 0xFFFFFFu);
  EXPECT_EQ(Pixel(300, 144), 0xFFFFFFu);
  EXPECT_EQ(Pixel(175, 143), 0u);
  EXPECT_EQ(Pixel(300, 250), 0u);
  EXPECT_EQ(Pixel(0, 0), 0u);  // region 1 (all zeros) left nothing
}

TEST_F(Overlay, MotionIsOutlinedInRedForThreeSeconds) {
  ctx.regionDisplayBits = 2;
  const uint32_t now = TickMs();
  const struct {
    uint32_t tick;
    bool shown;
  } regions[] = {{now - 100, true}, {now - 3000, false}, {now + 200, true}, {now - 10000, false}};
  for (int i = 0; i < 4; ++i) {
    SetRegion(i, 10 + 100 * i, 10, 90 + 100 * i, 100);
    ctx.motionTicks[i] = regions[i].tick;
  }
  SetRegion(4, 0, 0, 0, 0);
  ctx.motionTicks[4] = now;
  ctx.motionBits = 0x1F;
  ASSERT_EQ(Draw(), 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int left = (10 + 100 * i) / 2;
    EXPECT_EQ(Pixel(left, 20), regions[i].shown ? 0xFF0000u : 0u);
    EXPECT_EQ((ctx.motionBits >> i) & 1, regions[i].shown ? 1u : 0u);
  }
  EXPECT_EQ((ctx.motionBits >> 4) & 1, 1u);  // still reported, never drawn
}

TEST_F(Overlay, RegionsFromTheDeviceAreClippedToTheSurface) {
  ctx.regionDisplayBits = 3;
  SetRegion(0, INT_MIN, 100, INT_MAX, 200);
  SetRegion(1, -5000000, -5000000, 5000000, 5000000);
  SetRegion(2, 700, 570, 2000000000, INT_MIN);
  ctx.motionTicks[0] = TickMs();
  ctx.motionBits = 1;
  ASSERT_EQ(Draw(), 0);
  // Region 0 runs off both sides: only its top and bottom edges are left.
  EXPECT_EQ(Pixel(0, 50), 0xFF0000u);
  EXPECT_EQ(Pixel(351, 99), 0xFF0000u);
  EXPECT_EQ(Pixel(0, 75), 0u);
}

TEST_F(Overlay, AlarmMarkWhileTheAlarmOutputIsOn) {
  ctx.source = vidlink::CreateLiveSource(&ctx);
  ASSERT_NE(ctx.source, nullptr);
  auto redIn = [&](int x0, int x1) {
    int red = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = x0; x < x1; ++x) red += Pixel(x, y) == 0xFF0000u;
    return red;
  };
  ASSERT_EQ(Draw(), 0);
  EXPECT_EQ(redIn(280, 352), 0);
  ctx.source->StartAlarmOut();
  ASSERT_EQ(Draw(), 0);
  EXPECT_GT(redIn(292, 330), 10);  // "Alarm" at (W - 60, 0)
}

TEST_F(Overlay, RecordMarkStandsWholeInsideTheRightEdge) {
  ctx.source = vidlink::CreateLiveSource(&ctx);
  ASSERT_NE(ctx.source, nullptr);
  ASSERT_TRUE(ctx.source->AllocateRecordBuffers());
  TempDir records;
  const std::string path = records.file("rec.h264");
  ASSERT_LT(path.size(), sizeof ctx.recordPath);
  std::copy(path.begin(), path.end(), ctx.recordPath);
  ASSERT_EQ(ctx.source->StartRecord(), 1);
  ASSERT_EQ(Draw(), 0);
  // "Rec" in red (smoothed at its edges) at the top right, whole: its last
  // letter ends before the window's edge.
  auto redColumn = [&](int x) {
    for (int y = 0; y < 20; ++y) {
      const uint32_t c = Pixel(x, y);
      if ((c >> 16) > 120 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60) return true;
    }
    return false;
  };

  int columns = 0;
  for (int x = 352 - 40; x < 352; ++x) columns += redColumn(x);
  EXPECT_GT(columns, 10);
  EXPECT_FALSE(redColumn(351));
  EXPECT_FALSE(redColumn(350));
  ctx.source->StopRecord();
  ctx.source->FreeRecordBuffers();
}

TEST_F(Overlay, RefusesWithoutWindowOrContextAndSurvivesCleanupWhileDrawing) {
  SurfaceDC* dc = nullptr;
  ASSERT_EQ(surface->GetDC(&dc), kDDOk);
  EXPECT_EQ(vidlink::DrawOverlay(ctx.self, nullptr, &ctx), 1);
  EXPECT_EQ(vidlink::DrawOverlay(ctx.self, dc, nullptr), 1);
  ctx.SetVideoWnd(nullptr);
  EXPECT_EQ(vidlink::DrawOverlay(ctx.self, dc, &ctx), 1);
  surface->ReleaseDC(dc);

  // Several displays draw while the library is cleaned up: the font and
  // brush are made once and outlive every drawing that uses them.
  ctx.SetVideoWnd(reinterpret_cast<void*>(window->Handle()));
  ctx.regionDisplayBits = 1;
  SetRegion(0, 10, 10, 100, 100);
  std::atomic<bool> stop{false};
  std::vector<std::thread> drawers;
  for (int t = 0; t < 3; ++t)
    drawers.emplace_back([&] {
      auto own = ddraw->CreateSurface(64, 64, kSurfaceRGB32, SurfaceMemory::Any);
      while (!stop) {
        SurfaceDC* d = nullptr;
        if (own->GetDC(&d) != kDDOk) break;
        EXPECT_EQ(vidlink::DrawOverlay(ctx.self, d, &ctx), 0);
        own->ReleaseDC(d);
      }
    });
  for (int i = 0; i < 200; ++i) vidlink::ReleaseOverlayTools();
  stop = true;
  for (auto& t : drawers) t.join();
}

TEST(DrawCallback, ReplacesTheOverlayWhenSetBeforeTheClientStarts) {
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<void*> handle{nullptr};
    std::atomic<void*> context{nullptr};
  };
  // A callback is a plain function: what it saw lives in a static, reset
  // here so that repeated runs start afresh.
  static Seen seen;
  seen.calls = 0;
  seen.handle = nullptr;
  seen.context = nullptr;
  vidlink::Library().drawCallback = [](OVNET_HANDLE h, OVNET_HDC dc, void* context) -> int {
    seen.handle = h;
    seen.context = context;
    ++seen.calls;
    return static_cast<SurfaceDC*>(dc)->Width() > 0 ? 0 : 1;
  };
  DisplayRig rig(96);
  vidlink::Library().drawCallback = nullptr;
  rig.ctx->regionDisplayBits = 3;
  rig.ctx->StoreRegionRect(0, {0, 0, 704, 576});
  rig.ctx->motionBits = 1;
  rig.ctx->motionTicks[0] = TickMs();
  ASSERT_TRUE(rig.Start());
  rig.Write(SampleFrames("h264_704x576.h264")[0]);
  ASSERT_TRUE(rig.window->WaitForPresents(1, 20000));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.handle, rig.ctx.get());
  EXPECT_EQ(seen.context, rig.ctx.get());
  // No outline at the window's edge: the library drew nothing of its own.
  EXPECT_NE(rig.window->LastPixel(0, 100), 0xFF0000);
}

}  // namespace vimra::test
