// A client's display without a network: a context, its video conduit and a
// display thread drawing into a window; the test writes whole coded frames
// into the conduit as a receiver would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CAVDisplay.h"
#include "CBufferConduit.h"
#include "ClientContext.h"
#include "DrawOverlay.h"
#include "FakeWindow.h"
#include "MediaSamples.h"
#include "TestSupport.h"

namespace vimra::test {

// The frames of a sample of tests/data as a receiver puts them into the
// video conduit.
inline std::vector<std::string> SampleFrames(const std::string& name) {
  std::vector<std::string> frames;
  const std::string path = DataFile(name);
  if (name.find(".h264") != std::string::npos) {
    std::vector<devsim::AccessUnit> units;
    devsim::ReadH264AccessUnits(path, &units);
    for (const devsim::AccessUnit& unit : units) frames.push_back(devsim::AnnexB(unit));
  } else if (name.find(".mjpeg") != std::string::npos) {
    std::vector<devsim::JpegFrame> jpegs;
    devsim::ReadJpegFrames(path, &jpegs);
    for (const devsim::JpegFrame& jpeg : jpegs) frames.push_back(jpeg.file);
  } else {
    devsim::ReadMpeg4Frames(path, &frames);
  }
  return frames;
}

// Picture `index` of a sample as ffmpeg decodes it, scaled to w x h, in
// B, G, R, X rows of w x 4 bytes.
inline std::string FfmpegPicture(const std::string& name, int index, int w, int h) {
  std::string out;
  const std::string filter =
      "select=eq(n\\," + std::to_string(index) + "),scale=" + std::to_string(w) + ":" + std::to_string(h);
  RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", DataFile(name), "-vf", filter, "-frames:v", "1",
              "-f", "rawvideo", "-pix_fmt", "bgr0", "-"},
             &out);
  return out;
}

// Mean absolute difference of the colour bytes of two B, G, R, X pictures
// of the same size; 255 when the sizes differ.
inline double MeanDifference(const std::vector<uint8_t>& a, const std::string& b) {
  if (a.empty() || a.size() != b.size()) return 255;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a[i]) - int(static_cast<uint8_t>(b[i])));
    ++n;
  }
  return sum / n;
}

struct DisplayRig {
  // Drawing into a recording window of the given size.
  explicit DisplayRig(uint8_t payloadType, int windowWidth = 352, int windowHeight = 288)
      : DisplayRig(payloadType, FakeWindow::Create(windowWidth, windowHeight)) {}
  // Drawing into the window of `handle` (a widget's).
  DisplayRig(uint8_t payloadType, WindowHandle handle) : DisplayRig(payloadType, nullptr, handle) {}

  DisplayRig(uint8_t payloadType, std::shared_ptr<FakeWindow> fake, WindowHandle handle = 0)
      : ctx(std::make_unique<vidlink::ClientContext>()),
        conduit(std::make_unique<vidlink::CBufferConduit>()),
        window(std::move(fake)) {
    conduit->Create(vidlink::kVideoConduitSize, 0, 8192, 1);
    ctx->self = ctx.get();
    ctx->videoConduitView = conduit.get();
    ctx->videoPayloadType = payloadType;
    ctx->SetView(1);
    ctx->SetVideoWnd(reinterpret_cast<void*>(window ? window->Handle() : handle));
    display = std::make_unique<vidlink::CAVDisplay>(ctx.get(), &vidlink::DrawOverlay);
  }
  ~DisplayRig() { display.reset(); }

  bool Start() { return display->InitDecoder() && display->StartThread() == 0; }
  void Write(const std::string& frame, uint32_t tag1 = 0) {
    ASSERT_TRUE(conduit->Write(frame.data(), static_cast<int32_t>(frame.size()), 1, tag1, 0));
  }
  void WriteAll(const std::vector<std::string>& frames) {
    for (const std::string& f : frames) Write(f);
  }
  // True when the display took every frame from the conduit within
  // timeoutMs (the last one may still be being decoded or drawn).
  bool WaitDrained(int timeoutMs) const {
    return WaitUntil([&] { return conduit->GetFrameCount() == 0; }, std::chrono::milliseconds(timeoutMs));
  }

  std::unique_ptr<vidlink::ClientContext> ctx;
  std::unique_ptr<vidlink::CBufferConduit> conduit;
  std::shared_ptr<FakeWindow> window;
  std::unique_ptr<vidlink::CAVDisplay> display;
};

}  // namespace vimra::test
