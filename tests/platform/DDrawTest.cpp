// Software surfaces: kinds and layout, conversions and stretching on the way
// to the window, the overlay's device context, and the test switches.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "DDraw.h"
#include "FakeWindow.h"
#include "QtApp.h"

namespace vimra {
namespace {

// Installs the switches for its own lifetime and puts the defaults back when it is destroyed, so a
// failing ASSERT that leaves the test early still leaves later tests with default switches.
struct SurfaceSwitches {
  explicit SurfaceSwitches(const DDrawTestSwitches& s) { SetDDrawTestSwitches(s); }
  ~SurfaceSwitches() { SetDDrawTestSwitches({}); }
};

// Rectangles are {left, top, right, bottom} with right and bottom exclusive, so {0, 0, 64, 48}
// covers a 64 x 48 surface; the checks in BlitsCheckTheirRectanglesAndSurfaces rely on this.
DDRect Whole(const DrawSurface& s) { return {0, 0, s.Width(), s.Height()}; }

// Fills a locked surface with one colour given in 8-bit R, G, B (for YV12:
// the BT.601 limited-range Y, U, V of it).
void Fill(DrawSurface* s, int r, int g, int b) {
  // An ASSERT here returns from Fill only, not from the calling test, so a failed lock just leaves
  // the surface as it was.
  SurfaceLock lock;
  ASSERT_EQ(s->Lock(&lock), kDDOk);
  for (int y = 0; y < lock.height; ++y) {
    uint8_t* row = lock.bits + y * lock.pitch;
    for (int x = 0; x < lock.width; ++x) {
      switch (lock.kind) {
        case kSurfaceRGB32:
          // RGB32 is stored B, G, R, X in memory, which reads back as 0x00RRGGBB on little-endian
          // machines.
          row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0;  // X left 0 on purpose
          break;
        case kSurfaceRGB24: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; break;
        case kSurfaceRGB565: {
          // Example for (200, 120, 40): 25 << 11 | 30 << 5 | 5 = 0xCBC5, stored low byte first as
          // C5 CB.
          const uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
          row[2 * x] = v & 0xFF, row[2 * x + 1] = v >> 8;
          break;
        }
        case kSurfaceRGB555: {
          // 5 bits for each channel; the top bit of the 16-bit value stays 0.
          const uint16_t v = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          row[2 * x] = v & 0xFF, row[2 * x + 1] = v >> 8;
          break;
        }
        // YV12 has no packed pixels, so the per-pixel loop skips it and its planes are filled
        // after the loop.
        default: break;
      }
    }
  }
  if (lock.kind == kSurfaceYV12) {
    // Adding 0.5 before truncating rounds to nearest. Red (255, 0, 0) gives Y 82, U 90, V 240.
    const int Y = static_cast<int>(16 + 0.257 * r + 0.504 * g + 0.098 * b + 0.5);
    const int U = static_cast<int>(128 - 0.148 * r - 0.291 * g + 0.439 * b + 0.5);
    const int V = static_cast<int>(128 + 0.439 * r - 0.368 * g - 0.071 * b + 0.5);
    for (int y = 0; y < lock.height; ++y) std::memset(lock.y + y * lock.pitch, Y, lock.width);
    // The chroma planes are half size rounded up: for 351 x 287 that is 176 bytes by 144 rows.
    for (int y = 0; y < (lock.height + 1) / 2; ++y) {
      std::memset(lock.u + y * lock.chromaPitch, U, (lock.width + 1) / 2);
      std::memset(lock.v + y * lock.chromaPitch, V, (lock.width + 1) / 2);
    }
  }
  ASSERT_EQ(s->Unlock(), kDDOk);
}

// A negative pixel fails the ASSERT and returns from this helper only. Red sits in bits 16 to 23,
// green in 8 to 15 and blue in 0 to 7.
void ExpectColour(int64_t pixel, int r, int g, int b, int tolerance) {
  ASSERT_GE(pixel, 0);
  EXPECT_NEAR((pixel >> 16) & 0xFF, r, tolerance);
  EXPECT_NEAR((pixel >> 8) & 0xFF, g, tolerance);
  EXPECT_NEAR(pixel & 0xFF, b, tolerance);
}

// A window with the renderer's surfaces: the primary, a 64 x 48 back
// surface and a 32 x 24 YV12 frame surface.
struct SurfaceChain {
  // Members are built in declaration order, so dd and window exist before primary and the other
  // surfaces are created from them.
  std::unique_ptr<DirectDraw> dd = DirectDraw::Create();
  std::shared_ptr<FakeWindow> window = FakeWindow::Create(64, 48);
  std::unique_ptr<DrawSurface> primary = dd->CreatePrimary(window->Handle());
  std::unique_ptr<DrawSurface> back = dd->CreateSurface(64, 48, kSurfaceRGB32, SurfaceMemory::Any);
  std::unique_ptr<DrawSurface> frame = dd->CreateSurface(32, 24, kSurfaceYV12, SurfaceMemory::Video);
};

TEST(DDraw, SurfacesHaveTheirKindsLayoutAndLocks) {
  auto dd = DirectDraw::Create();
  ASSERT_NE(dd, nullptr);
  const struct {
    SurfaceKind kind;
    int bytesPerPixel;
  } kinds[] = {{kSurfaceYV12, 1}, {kSurfaceRGB32, 4}, {kSurfaceRGB24, 3}, {kSurfaceRGB565, 2}, {kSurfaceRGB555, 2}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    int result = -1;
    // Odd sizes test the pitch rounding and the rounded-up chroma size.
    auto s = dd->CreateSurface(351, 287, k.kind, SurfaceMemory::Video, &result);  // odd sizes on purpose
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Kind(), k.kind);
    EXPECT_EQ(s->Memory(), SurfaceMemory::Video);
    SurfaceLock lock;
    ASSERT_EQ(s->Lock(&lock), kDDOk);
    // The pitch is at least one row of pixels and a multiple of 32; for RGB32 that is 1404 bytes
    // rounded up to 1408 or more.
    EXPECT_GE(lock.pitch, 351 * k.bytesPerPixel);
    EXPECT_EQ(lock.pitch % 32, 0);
    EXPECT_EQ(lock.width, 351);
    EXPECT_EQ(lock.height, 287);
    if (k.kind == kSurfaceYV12) {
      // YV12 layout: the Y plane, then V after pitch * 287 bytes, then U after 144 V rows of
      // chromaPitch each.
      EXPECT_EQ(lock.y, lock.bits);
      EXPECT_EQ(lock.chromaPitch, lock.pitch / 2);
      EXPECT_EQ(lock.v, lock.bits + lock.pitch * 287);
      EXPECT_EQ(lock.u, lock.v + lock.chromaPitch * 144);
      // The last chroma row is writable (the sanitizer watches).
      std::memset(lock.u + lock.chromaPitch * 143, 0, 176);
    }
    // The last row is written for every kind, so a pitch or height that came out too small shows
    // up as an overrun.
    std::memset(lock.bits + lock.pitch * 286, 0, 351 * k.bytesPerPixel);
    SurfaceLock again;
    // A surface holds one lock at a time. A second Lock is busy, and Unlock on an unlocked surface
    // is invalid.
    EXPECT_EQ(s->Lock(&again), kDDBusy);
    EXPECT_EQ(s->Unlock(), kDDOk);
    EXPECT_EQ(s->Unlock(), kDDInvalid);
  }
  int result = -1;
  // Zero width, an unknown kind and an oversized width are all refused with a null surface. A
  // handle that names no window gives kDDNoWindow.
  EXPECT_EQ(dd->CreateSurface(0, 10, kSurfaceRGB32, SurfaceMemory::Any, &result), nullptr);
  EXPECT_EQ(result, kDDInvalid);
  EXPECT_EQ(dd->CreateSurface(10, 10, kSurfaceOther, SurfaceMemory::Any, &result), nullptr);
  EXPECT_EQ(dd->CreateSurface(20000, 10, kSurfaceRGB32, SurfaceMemory::Any, &result), nullptr);
  EXPECT_EQ(dd->CreatePrimary(0x7FFFFFF0, &result), nullptr);
  EXPECT_EQ(result, kDDNoWindow);
}

// Every frame kind, stretched into the back surface of every display kind
// and shown in the window, keeps its colour.
TEST(DDraw, BlitsConvertAndStretchEveryKindIntoTheWindow) {
  // Primaries, white and one mixed colour, so a channel that ends up swapped or dropped is caught.
  const struct { int r, g, b; } colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {200, 120, 40}};
  for (SurfaceKind display : {kSurfaceRGB32, kSurfaceRGB24, kSurfaceRGB565, kSurfaceRGB555}) {
    // The switch forces the display kind that DirectDraw reports and that the primary takes.
    SurfaceSwitches sw({.displayKind = display, .refuseSurface = nullptr});
    auto dd = DirectDraw::Create();
    ASSERT_EQ(dd->DisplayKind(), display);
    auto window = FakeWindow::Create(200, 150);
    int result = -1;
    auto primary = dd->CreatePrimary(window->Handle(), &result);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Kind(), display);
    EXPECT_EQ(primary->Width(), 200);
    auto back = dd->CreateSurface(200, 150, display, SurfaceMemory::Any);
    ASSERT_NE(back, nullptr);
    for (SurfaceKind frameKind : {kSurfaceYV12, kSurfaceRGB32, kSurfaceRGB24, kSurfaceRGB565, kSurfaceRGB555}) {
      auto frame = dd->CreateSurface(88, 72, frameKind, SurfaceMemory::Video);
      ASSERT_NE(frame, nullptr);
      for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << "display " << display << " frame " << frameKind << " colour " << c.r << ","
                                        << c.g << "," << c.b);
        Fill(frame.get(), c.r, c.g, c.b);
        // First the 88 x 72 frame is stretched and converted into the 200 x 150 back surface, then
        // the back surface is presented through the primary into the window.
        ASSERT_EQ(back->Blt(Whole(*back), frame.get(), Whole(*frame)), kDDOk);
        ASSERT_EQ(primary->Blt({0, 0, 200, 150}, back.get(), Whole(*back)), kDDOk);
        int w = 0, h = 0;
        window->LastPicture(&w, &h);
        ASSERT_EQ(w, 200);
        ASSERT_EQ(h, 150);
        // 5-bit channels and the YUV round trip cost a few steps.
        const int tolerance = display >= kSurfaceRGB565 || frameKind >= kSurfaceRGB565 ? 12
                              : frameKind == kSurfaceYV12                              ? 9
                                                                                       : 0;
        // The two corners and the centre show whether the stretch reached every edge.
        ExpectColour(window->LastPixel(0, 0), c.r, c.g, c.b, tolerance);
        ExpectColour(window->LastPixel(199, 149), c.r, c.g, c.b, tolerance);
        ExpectColour(window->LastPixel(100, 75), c.r, c.g, c.b, tolerance);
      }
    }
  }
}

// A picture stretched to an odd width is drawn one pixel wider into the row
// padding (libswscale's fast path takes even widths), which never shows:
// the picture's edges stay where they are, and a rectangle inside the
// surface leaves the pixel after it alone.
TEST(DDraw, StretchToAnOddWidthKeepsThePictureInItsRectangle) {
  auto dd = DirectDraw::Create();
  auto frame = dd->CreateSurface(88, 72, kSurfaceYV12, SurfaceMemory::Video);
  SurfaceLock lock;
  ASSERT_EQ(frame->Lock(&lock), kDDOk);
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 88; ++x) lock.y[y * lock.pitch + x] = x < 44 ? 16 : 235;  // black, then white
  for (int y = 0; y < 36; ++y) {
    std::memset(lock.u + y * lock.chromaPitch, 128, 44);
    std::memset(lock.v + y * lock.chromaPitch, 128, 44);
  }
  ASSERT_EQ(frame->Unlock(), kDDOk);
  // 201 is odd, so this blit goes through the odd-width path.
  auto window = FakeWindow::Create(201, 151);
  auto primary = dd->CreatePrimary(window->Handle());
  auto back = dd->CreateSurface(201, 151, kSurfaceRGB32, SurfaceMemory::Any);

  ASSERT_EQ(back->Blt(Whole(*back), frame.get(), Whole(*frame)), kDDOk);
  ASSERT_EQ(primary->Blt(Whole(*back), back.get(), Whole(*back)), kDDOk);
  // The first column stays black and the last column and bottom-right corner stay white, so the
  // extra pixel drawn into the padding neither shifts nor cuts the picture.
  ExpectColour(window->LastPixel(0, 75), 0, 0, 0, 3);
  ExpectColour(window->LastPixel(200, 75), 255, 255, 255, 3);
  ExpectColour(window->LastPixel(200, 150), 255, 255, 255, 3);

  // The back surface is red first, so any pixel the stretch touches outside its rectangle would
  // show.
  Fill(back.get(), 255, 0, 0);
  ASSERT_EQ(back->Blt({0, 0, 101, 151}, frame.get(), Whole(*frame)), kDDOk);
  ASSERT_EQ(primary->Blt(Whole(*back), back.get(), Whole(*back)), kDDOk);
  ExpectColour(window->LastPixel(100, 75), 255, 255, 255, 3);
  // Column 100 is the last one inside the 101-wide rectangle. Column 101 must still be exactly
  // red, hence tolerance 0.
  ExpectColour(window->LastPixel(101, 75), 255, 0, 0, 0);
}

TEST(DDraw, BlitsCheckTheirRectanglesAndSurfaces) {
  auto dd = DirectDraw::Create();
  auto a = dd->CreateSurface(64, 48, kSurfaceRGB32, SurfaceMemory::Any);
  auto b = dd->CreateSurface(32, 24, kSurfaceYV12, SurfaceMemory::Any);
  ASSERT_TRUE(a && b);
  // Each bad blit returns kDDInvalid: a rectangle past either surface, an empty one (left equals
  // right), the surface onto itself, and a null source.
  EXPECT_EQ(a->Blt({0, 0, 64, 48}, b.get(), {0, 0, 33, 24}), kDDInvalid);    // past the source
  EXPECT_EQ(a->Blt({0, 0, 65, 48}, b.get(), {0, 0, 32, 24}), kDDInvalid);    // past the destination
  EXPECT_EQ(a->Blt({10, 10, 10, 20}, b.get(), {0, 0, 32, 24}), kDDInvalid);  // empty
  EXPECT_EQ(a->Blt({0, 0, 64, 48}, a.get(), {0, 0, 64, 48}), kDDInvalid);    // itself
  EXPECT_EQ(a->Blt({0, 0, 64, 48}, nullptr, {0, 0, 64, 48}), kDDInvalid);
  SurfaceLock lock;
  ASSERT_EQ(b->Lock(&lock), kDDOk);
  // A locked source cannot be read, so the blit is refused with kDDBusy until Unlock.
  EXPECT_EQ(a->Blt({0, 0, 64, 48}, b.get(), {0, 0, 32, 24}), kDDBusy);
  b->Unlock();
  // 32 x 24 into a 32 x 24 rectangle inside the destination, so this blit converts without
  // stretching.
  EXPECT_EQ(a->Blt({16, 12, 48, 36}, b.get(), {0, 0, 32, 24}), kDDOk);

  // A primary whose window has gone takes nothing.
  auto window = FakeWindow::Create(64, 48);
  auto primary = dd->CreatePrimary(window->Handle());
  ASSERT_NE(primary, nullptr);
  // The primary has no memory of its own to lock or draw into.
  EXPECT_EQ(primary->Lock(&lock), kDDUnsupported);
  SurfaceDC* dc = nullptr;
  EXPECT_EQ(primary->GetDC(&dc), kDDUnsupported);
  EXPECT_EQ(b->GetDC(&dc), kDDUnsupported);  // YV12 has no device context
  // Destroying the window makes the primary refuse blits with kDDNoWindow and report a width of 0.
  window.reset();
  EXPECT_EQ(primary->Blt({0, 0, 64, 48}, a.get(), {0, 0, 64, 48}), kDDNoWindow);
  EXPECT_EQ(primary->Width(), 0);
}

TEST(DDraw, LostSurfacesComeBackWithRestoreUnlessTheModeChanged) {
  SurfaceChain chain;
  auto& [dd, window, primary, back, frame] = chain;
  ASSERT_TRUE(primary && back && frame);
  // Loss applies to the surfaces that exist at the moment of the call. Every operation on them
  // then reports kDDSurfaceLost until Restore.
  LoseAllSurfaces();
  SurfaceLock lock;
  SurfaceDC* dc = nullptr;
  EXPECT_TRUE(frame->IsLost());
  EXPECT_EQ(frame->Lock(&lock), kDDSurfaceLost);
  EXPECT_EQ(back->GetDC(&dc), kDDSurfaceLost);
  EXPECT_EQ(back->Blt(Whole(*back), frame.get(), Whole(*frame)), kDDSurfaceLost);
  EXPECT_EQ(primary->Blt({0, 0, 64, 48}, back.get(), Whole(*back)), kDDSurfaceLost);
  // Made after the loss: fine.
  auto fresh = dd->CreateSurface(32, 24, kSurfaceYV12, SurfaceMemory::Video);
  EXPECT_FALSE(fresh->IsLost());

  EXPECT_EQ(frame->Restore(), kDDOk);
  EXPECT_EQ(frame->Lock(&lock), kDDOk);
  frame->Unlock();
  {
    // A changed display mode stops only the primary from restoring. The back surface restores
    // normally.
    SurfaceSwitches sw({.refuseSurface = nullptr, .displayModeChanged = true});
    EXPECT_EQ(primary->Restore(), kDDWrongMode);
    EXPECT_EQ(back->Restore(), kDDOk);
  }
  // Once the switches are back to their defaults, the primary restores.
  EXPECT_EQ(primary->Restore(), kDDOk);
  EXPECT_EQ(back->Blt(Whole(*back), frame.get(), Whole(*frame)), kDDOk);
  EXPECT_EQ(primary->Blt({0, 0, 64, 48}, back.get(), Whole(*back)), kDDOk);
  // Only blits that succeed count: the earlier blit to the lost primary added nothing.
  EXPECT_EQ(window->PresentCount(), 1);
}

// A decoder's planes shown in place: blits read them, the owner stays alive
// while they are attached, and writing the surface (a lock) or losing it
// brings the surface's own memory back.
TEST(DDraw, AttachedPlanesAreShownInPlaceUntilTheSurfaceIsWritten) {
  SurfaceChain chain;
  auto& [dd, window, primary, back, frame] = chain;
  ASSERT_TRUE(primary && back && frame);
  // Blits the frame through the chain and returns one window pixel inside the picture.
  auto show = [&chain] {
    auto& [dd, window, primary, back, frame] = chain;
    EXPECT_EQ(back->Blt(Whole(*back), frame.get(), Whole(*frame)), kDDOk);
    EXPECT_EQ(primary->Blt({0, 0, 64, 48}, back.get(), Whole(*back)), kDDOk);
    return window->LastPixel(40, 30);
  };
  Fill(frame.get(), 255, 0, 0);

  // Green (BT.601 limited range) in planes of a larger pitch than the surface's.
  struct Planes {
    // Green at BT.601 limited range: Y = 16 + 0.504 * 255 ≈ 145, U = 128 - 0.291 * 255 ≈ 54, V =
    // 128 - 0.368 * 255 ≈ 34. The pitches are 40 and 20, larger than the frame's 32 and 16.
    std::vector<uint8_t> y = std::vector<uint8_t>(40 * 24, 145), u = std::vector<uint8_t>(20 * 12, 54),
                         v = std::vector<uint8_t>(20 * 12, 34);
  };
  auto green = std::make_shared<Planes>();
  // Fields in order: Y, U and V pointers, then luma pitch, then chroma pitch.
  const SurfacePlanes planes{green->y.data(), green->u.data(), green->v.data(), 40, 20};
  // A luma pitch of 31 is below the frame width of 32, so the planes are refused.
  EXPECT_EQ(frame->AttachPlanes({green->y.data(), green->u.data(), green->v.data(), 31, 20}, green), kDDInvalid);
  EXPECT_EQ(back->AttachPlanes(planes, green), kDDInvalid);  // RGB surfaces take no planes
  ASSERT_EQ(frame->AttachPlanes(planes, green), kDDOk);
  // The surface keeps the owner alive by holding a second reference while the planes are attached.
  EXPECT_EQ(green.use_count(), 2);
  ExpectColour(show(), 0, 255, 0, 9);

  SurfaceLock lock;
  // Locking detaches the planes and drops the reference, and blits read the red that Fill wrote
  // into the surface's own memory.
  ASSERT_EQ(frame->Lock(&lock), kDDOk);
  EXPECT_EQ(green.use_count(), 1);
  ASSERT_EQ(frame->Unlock(), kDDOk);
  ExpectColour(show(), 255, 0, 0, 9);  // what was last written into it

  ASSERT_EQ(frame->AttachPlanes(planes, green), kDDOk);
  LoseAllSurfaces();
  // A lost surface takes no planes. Restore also releases the planes attached before the loss.
  EXPECT_EQ(frame->AttachPlanes(planes, green), kDDSurfaceLost);
  EXPECT_EQ(frame->Restore(), kDDOk);
  EXPECT_EQ(green.use_count(), 1);
}

TEST(DDraw, SwitchesShapeCapabilitiesCreationAndTiming) {
  {
    // failCreate makes Create fail with kDDUnsupported and a null result.
    SurfaceSwitches sw({.failCreate = true, .refuseSurface = nullptr});
    int result = -1;
    EXPECT_EQ(DirectDraw::Create(&result), nullptr);
    EXPECT_EQ(result, kDDUnsupported);
  }
  auto plain = DirectDraw::Create();
  EXPECT_TRUE(plain->Caps().stretch);
  EXPECT_TRUE(plain->Caps().fourccBlit);
  // With default switches, a request for Any memory gets video memory.
  EXPECT_EQ(plain->CreateSurface(8, 8, kSurfaceRGB32, SurfaceMemory::Any)->Memory(), SurfaceMemory::Video);

  // Any memory goes to system memory, and the predicate refuses only YV12 surfaces 352 wide. An
  // RGB32 surface of the same size still succeeds.
  SurfaceSwitches sw({.noStretch = true,
                      .noFourCC = true,
                      .anyInSystemMemory = true,
                      .refuseSurface = [](const SurfaceRequest& r) { return r.kind == kSurfaceYV12 && r.width == 352; },
                      .scanLine = 250});
  auto dd = DirectDraw::Create();
  EXPECT_FALSE(dd->Caps().stretch);
  EXPECT_FALSE(dd->Caps().fourccBlit);
  EXPECT_EQ(dd->CreateSurface(8, 8, kSurfaceRGB32, SurfaceMemory::Any)->Memory(), SurfaceMemory::System);
  EXPECT_EQ(dd->CreateSurface(8, 8, kSurfaceRGB32, SurfaceMemory::Video)->Memory(), SurfaceMemory::Video);
  int result = -1;
  EXPECT_EQ(dd->CreateSurface(352, 288, kSurfaceYV12, SurfaceMemory::Video, &result), nullptr);
  EXPECT_EQ(result, kDDUnsupported);
  EXPECT_NE(dd->CreateSurface(352, 288, kSurfaceRGB32, SurfaceMemory::Video), nullptr);
  EXPECT_EQ(dd->ScanLine(), 250);
  // VerticalBlankWaits is a global counter, so the test compares it before and after one wait.
  const uint64_t waits = VerticalBlankWaits();
  dd->WaitForVerticalBlank();
  EXPECT_EQ(VerticalBlankWaits(), waits + 1);
  // The switches are reset here, before the scope ends, so ScanLine returns a computed line within
  // 0 to 1124 instead of the fixed 250.
  SetDDrawTestSwitches({});
  const int line = dd->ScanLine();
  EXPECT_TRUE(line >= 0 && line < 1125);
}

using DeviceContextTest = test::WithQtApp<QGuiApplication>;

TEST_F(DeviceContextTest, DrawsFramesAndTextIntoTheSurface) {
  auto dd = DirectDraw::Create();
  for (SurfaceKind kind : {kSurfaceRGB32, kSurfaceRGB24, kSurfaceRGB565, kSurfaceRGB555}) {
    SCOPED_TRACE(kind);
    auto window = FakeWindow::Create(120, 80);
    auto primary = dd->CreatePrimary(window->Handle());
    auto back = dd->CreateSurface(120, 80, kind, SurfaceMemory::Any);
    ASSERT_TRUE(primary && back);
    SurfaceDC* dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), kDDOk);
    SurfaceLock lock;
    // While a device context is out, the surface cannot be locked.
    EXPECT_EQ(back->Lock(&lock), kDDBusy);
    EXPECT_EQ(dc->Width(), 120);
    // COLORREF is 0x00BBGGRR, so 255 is pure red.
    dc->FrameRect({10, 10, 50, 40}, 255);                        // pure red in COLORREF order
    // The huge rectangle is clipped on every side, so none of its edges fall on the surface and
    // nothing is drawn. The black pixels checked below confirm this.
    dc->FrameRect({-5000000, -7, 2000000000, 90000}, 0xFFFFFF);  // off the surface on every side
    // Each setter returns the previous value: opaque background mode and black text at first.
    EXPECT_EQ(dc->SetBkMode(kDCTransparent), kDCOpaque);
    EXPECT_EQ(dc->SetTextColor(0x00FF00), 0u);
    // SelectFont returns the font it replaces, so the old one can be selected again afterwards.
    const DCFont old = dc->SelectFont({15, 700, "Arial"});
    EXPECT_TRUE(dc->TextOut(60, 50, "Rec"));
    dc->SelectFont(old);
    dc->SetBkMode(kDCOpaque);
    EXPECT_TRUE(dc->TextOut(70, 5, "3"));  // black on white, the initial text settings
    EXPECT_EQ(back->ReleaseDC(dc), kDDOk);
    ASSERT_EQ(primary->Blt({0, 0, 120, 80}, back.get(), Whole(*back)), kDDOk);

    // The outline takes in columns 10 to 49 and rows 10 to 39, so right and bottom are exclusive
    // as for blits. Tolerance 8 covers the 5-bit kinds.
    for (auto [x, y] : {std::pair{10, 10}, {49, 10}, {10, 39}, {49, 39}, {30, 10}, {10, 25}})
      ExpectColour(window->LastPixel(x, y), 255, 0, 0, 8);
    // The inside of the frame and the pixel just past its corner stay black, and FrameRect does
    // not fill the rectangle.
    ExpectColour(window->LastPixel(11, 11), 0, 0, 0, 0);
    ExpectColour(window->LastPixel(30, 25), 0, 0, 0, 0);
    ExpectColour(window->LastPixel(50, 41), 0, 0, 0, 0);
    // Tests whether the channel at this bit shift is above 200.
    auto bright = [](int64_t px, int shift) { return ((px >> shift) & 0xFF) > 200; };
    int green = 0, white = 0;
    for (int y = 50; y < 80; ++y)
      for (int x = 60; x < 120; ++x) green += bright(window->LastPixel(x, y), 8);
    for (int y = 5; y < 25; ++y)
      for (int x = 70; x < 90; ++x) {
        const int64_t px = window->LastPixel(x, y);
        white += bright(px, 0) && bright(px, 8) && bright(px, 16);
      }
    EXPECT_GT(green, 10);                                 // the text is there
    EXPECT_GT(white, 10);                                 // with its opaque background
    // This pixel lies below the 15-pixel-high "Rec", and it stays black because transparent mode
    // draws no background.
    ExpectColour(window->LastPixel(65, 75), 0, 0, 0, 0);  // transparent text leaves the rest
  }
}

}  // namespace
}  // namespace vimra
