// Threads: the GUI thread runs the Qt event loop (the widgets paint there)
// and takes the measurements on timers; one pacer thread writes every
// stream's next frame into its conduit every 40 ms; each stream has its
// display thread. The pacer's counters are atomics; nothing else is shared.
#include "LiveViewBench.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "DisplayPath.h"
#include "MediaSamples.h"
#include "VideoWidget.h"
#include "Vidlink.h"

namespace vimra::bench {

namespace {

using Clock = std::chrono::steady_clock;

enum class Source {
  kSimulator,  // the devsim program streams RTP; the clients receive it
  kConduit,    // frames written straight into the video conduits
};

struct Options {
  Source source = Source::kSimulator;
  std::vector<std::string> samples;
  std::vector<int> streams;
  int seconds = 10;
  int windowWidth = 0;  // 0: half the picture
  int windowHeight = 0;
};

// One live stream: its context, conduit, display and widget.
struct Stream {
  std::unique_ptr<vidlink::ClientContext> ctx = std::make_unique<vidlink::ClientContext>();
  std::unique_ptr<vidlink::CBufferConduit> conduit = std::make_unique<vidlink::CBufferConduit>();
  std::unique_ptr<VideoWidget> widget;
  std::unique_ptr<vidlink::CAVDisplay> display;
  std::atomic<int64_t> written{0};
  std::atomic<int64_t> refused{0};
};

struct Measurement {
  double cpuPerStream = 0;  // CPU seconds per second of video per stream
  double slowestFps = 0;    // pictures decoded per second by the slowest stream
  int64_t refused = 0;      // frames a full conduit refused
};

// The numbers of one run: the frames each stream took from its conduit
// between two instants, and the CPU time in between.
struct Snapshot {
  Clock::time_point at;
  double cpu = 0;
  std::vector<int64_t> taken;
};

Snapshot Take(const std::vector<std::unique_ptr<Stream>>& streams) {
  Snapshot s;
  s.at = Clock::now();
  s.cpu = CpuSeconds(RUSAGE_SELF);
  for (const auto& st : streams) s.taken.push_back(st->written - st->conduit->GetFrameCount());
  return s;
}

Measurement Play(const std::vector<std::string>& frames, int count, int windowW, int windowH, int seconds) {
  std::vector<std::unique_ptr<Stream>> streams;
  for (int i = 0; i < count; ++i) {
    auto st = std::make_unique<Stream>();
    st->conduit->Create(vidlink::kVideoConduitSize, 0, 8192, 1);
    st->widget = std::make_unique<VideoWidget>();
    st->widget->resize(windowW, windowH);
    st->widget->show();
    vidlink::ClientContext& ctx = *st->ctx;
    ctx.self = &ctx;
    ctx.videoConduitView = st->conduit.get();
    ctx.videoPayloadType = 96;
    ctx.SetView(1);
    ctx.SetVideoWnd(reinterpret_cast<void*>(st->widget->Handle()));
    st->display = std::make_unique<vidlink::CAVDisplay>(&ctx, &vidlink::DrawOverlay);
    if (!st->display->InitDecoder() || st->display->StartThread() != 0) {
      std::fprintf(stderr, "bench_live_view: cannot start a display\n");
      return {};
    }
    streams.push_back(std::move(st));
  }

  // The cameras: every stream's next frame every 40 ms, the streams spread
  // over the interval as independent cameras would be.
  std::atomic<bool> stop{false};
  std::thread pacer([&] {
    const Clock::time_point start = Clock::now();
    for (int64_t tick = 0; !stop; ++tick) {
      for (int i = 0; i < count && !stop; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds((tick * count + i) * 40000 / count));
        Stream& st = *streams[i];
        const std::string& f = frames[static_cast<size_t>(tick) % frames.size()];
        if (st.conduit->Write(f.data(), static_cast<int32_t>(f.size()), 1, 0, 0))
          ++st.written;
        else
          ++st.refused;
      }
    }
  });

  // Two seconds to settle, then the measured interval.
  Snapshot first;
  Snapshot last;
  QTimer::singleShot(2000, [&] { first = Take(streams); });
  QTimer::singleShot(2000 + seconds * 1000, [&] {
    last = Take(streams);
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  stop = true;
  pacer.join();
  for (auto& st : streams) st->display->Stop();

  Measurement m;
  const double wall = std::chrono::duration<double>(last.at - first.at).count();
  m.cpuPerStream = (last.cpu - first.cpu) / wall / count;
  m.slowestFps = 1e9;
  for (int i = 0; i < count; ++i) {
    m.slowestFps = std::min(m.slowestFps, (last.taken[i] - first.taken[i]) / wall);
    m.refused += streams[i]->refused;
  }
  return m;
}

// N live clients of the simulator over RTP interleaved in RTSP, shown in
// N widgets: the whole receive, decode and display path.
Measurement PlayFromSimulator(const std::string& sample, int count, int windowW, int windowH, int seconds) {
  Simulator sim;
  if (!sim.Start(sample)) {
    std::fprintf(stderr, "bench_live_view: cannot start the devsim program\n");
    return {};
  }
  OVNET_SetWaitTime(5, -1, 1);
  std::vector<std::unique_ptr<VideoWidget>> widgets;
  std::vector<OVNET_HANDLE> clients;
  for (int i = 0; i < count; ++i) {
    widgets.push_back(std::make_unique<VideoWidget>());
    widgets.back()->resize(windowW, windowH);
    widgets.back()->show();
    OVNET_ClientInfo info;
    std::memset(&info, 0, sizeof info);
    info.transport = OVNET_TRANSPORT_RTSP_TCP;
    info.view = 1;
    info.channel = 1;
    info.videoWnd = reinterpret_cast<void*>(widgets.back()->Handle());
    std::snprintf(info.host, sizeof info.host, "127.0.0.1:%u", sim.port);
    std::snprintf(info.user, sizeof info.user, "admin");
    std::snprintf(info.password, sizeof info.password, "12345");
    if (OVNET_HANDLE h = OVNET_ClientStart(&info)) clients.push_back(h);
  }

  // Five seconds to connect and settle (the decoded frame rate is measured
  // over four), then the measured interval.
  double cpuStart = 0;
  Clock::time_point wallStart;
  Measurement m;
  QTimer::singleShot(5000, [&] {
    cpuStart = CpuSeconds(RUSAGE_SELF);
    wallStart = Clock::now();
  });
  QTimer::singleShot(5000 + seconds * 1000, [&] {
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    m.cpuPerStream = (CpuSeconds(RUSAGE_SELF) - cpuStart) / wall / count;
    m.slowestFps = static_cast<int>(clients.size()) == count ? 1e9 : 0;
    for (OVNET_HANDLE h : clients) {
      int32_t kbps = 0, rate = 0;
      OVNET_GetBitStreamInfo(h, &kbps, &rate);
      m.slowestFps = std::min(m.slowestFps, rate / 100.0);
    }
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  for (OVNET_HANDLE h : clients) OVNET_ClientStop(h);
  return m;
}

// The display path without pacing or threads, on this thread: CPU ms per
// frame of decoding alone, and of decoding plus the renderer (frame surface,
// stretch and conversion, overlay, hand-over to a video widget, which is
// not painted: the event loop does not run meanwhile).
struct Batch {
  double decodeMs = 0;
  double showMs = 0;
};

Batch RunBatch(const std::vector<std::string>& frames, int windowW, int windowH) {
  std::vector<std::string> padded;
  for (const std::string& f : frames) padded.push_back(f + std::string(vidlink::kInputPadding, '\0'));
  VideoWidget widget;
  widget.resize(windowW, windowH);
  widget.show();
  QCoreApplication::processEvents();
  vidlink::ClientContext ctx;
  ctx.self = &ctx;
  ctx.SetVideoWnd(reinterpret_cast<void*>(widget.Handle()));
  vidlink::CDDrawRenderer renderer;
  renderer.Bind(&ctx, &vidlink::DrawOverlay, &ctx);
  const int rounds = std::max<int>(1, static_cast<int>(250 / frames.size()));
  // The least of five tries each, taken in turns: other load on the machine
  // only ever adds.
  Batch b{1e9, 1e9};
  for (int attempt = 0; attempt < 10; ++attempt) {
    const bool show = attempt % 2 == 1;
    vidlink::AvcodecH264Decoder decoder;
    if (!decoder.Open()) return {};
    const double start = CpuSeconds(RUSAGE_THREAD);
    for (int r = 0; r < rounds; ++r) {
      for (size_t i = 0; i < frames.size(); ++i) {
        decoder.Send(reinterpret_cast<const uint8_t*>(padded[i].data()), static_cast<int32_t>(frames[i].size()));
        vidlink::DecodedPicture p;
        while (decoder.Receive(&p))
          if (show) renderer.ShowPicture(ctx.VideoWnd(), p, false);
      }
      decoder.Flush();
    }
    const double ms = (CpuSeconds(RUSAGE_THREAD) - start) * 1000 / (rounds * frames.size());
    double& best = show ? b.showMs : b.decodeMs;
    best = std::min(best, ms);
  }
  return b;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--sample" && value) {
      o->samples.push_back(value);
      ++i;
    } else if (a == "--streams" && value) {
      o->streams.clear();
      std::stringstream list(value);
      for (std::string n; std::getline(list, n, ',');) o->streams.push_back(std::max(1, std::atoi(n.c_str())));
      ++i;
    } else if (a == "--seconds" && value) {
      o->seconds = std::max(1, std::atoi(value));
      ++i;
    } else if (a == "--source" && value && (std::strcmp(value, "devsim") == 0 || std::strcmp(value, "conduit") == 0)) {
      o->source = std::strcmp(value, "devsim") == 0 ? Source::kSimulator : Source::kConduit;
      ++i;
    } else if (a == "--window" && value && std::sscanf(value, "%dx%d", &o->windowWidth, &o->windowHeight) == 2) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int RunLiveViewBench(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: bench_live_view [--source devsim|conduit] [--sample FILE]... [--streams N,N,...]\n"
                 "                       [--seconds S] [--window WxH]\n");
    return 2;
  }
  if (options.samples.empty())
    options.samples = {VIMRA_SAMPLE_DIR "/h264_704x576.h264", VIMRA_SAMPLE_DIR "/h264_1280x720.h264"};
  if (options.streams.empty()) options.streams = {1, 36};

  // Offscreen windows unless a display was asked for.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  OVNET_Startup(0, 0, nullptr, 0);

  std::printf("%-22s %7s %9s %14s %12s %14s %7s %s\n", "sample", "streams", "window", "ours ms/s/str", "slowest fps",
              "ffmpeg ms/s", "ratio", "real time");
  for (const std::string& path : options.samples) {
    const std::string sample = ReadAll(path);
    std::vector<devsim::AccessUnit> units;
    devsim::ReadH264AccessUnits(path, &units);
    std::vector<std::string> frames;
    for (const devsim::AccessUnit& unit : units) frames.push_back(devsim::AnnexB(unit));
    if (frames.empty()) {
      std::fprintf(stderr, "bench_live_view: no H.264 frames in %s\n", path.c_str());
      return 1;
    }
    // The picture size from the first decoded frame.
    int width = 0, height = 0;
    {
      vidlink::AvcodecH264Decoder probe;
      std::string padded = frames[0] + std::string(vidlink::kInputPadding, '\0');
      vidlink::DecodedPicture p;
      if (probe.Open() &&
          probe.Send(reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int32_t>(frames[0].size())) &&
          probe.Receive(&p)) {
        width = p.width;
        height = p.height;
      }
    }
    const int ww = options.windowWidth > 0 ? options.windowWidth : width / 2;
    const int wh = options.windowHeight > 0 ? options.windowHeight : height / 2;
    const double ffmpeg = FfmpegCpuPerVideoSecond(sample, frames[0], frames.size(), 40, false);
    // The same decode at the video's pace, for what live pacing costs by
    // itself (cold caches, slower clock between frames).
    const double ffmpegLive = FfmpegCpuPerVideoSecond(sample, frames[0], frames.size(), 12, true);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const Batch batch = RunBatch(frames, ww, wh);
    std::printf(
        "%-22s batch on one thread: decode %.2f ms/frame, decode + show %.2f ms/frame; "
        "ffmpeg -re %.2f ms/s\n",
        name.c_str(), batch.decodeMs, batch.showMs, ffmpegLive * 1000);
    for (int n : options.streams) {
      const Measurement m = options.source == Source::kSimulator ? PlayFromSimulator(path, n, ww, wh, options.seconds)
                                                                 : Play(frames, n, ww, wh, options.seconds);
      // The decoded rate is counted over 4 s: 99 pictures read 24.75.
      const bool realTime = m.slowestFps >= kFps - 1 && m.refused == 0;
      std::printf("%-22s %7d %4dx%-4d %14.2f %12.1f %14.2f %7.2f %s\n", name.c_str(), n, ww, wh, m.cpuPerStream * 1000,
                  m.slowestFps, ffmpeg * 1000, ffmpeg > 0 ? m.cpuPerStream / ffmpeg : 0.0, realTime ? "yes" : "no");
      std::fflush(stdout);
    }
  }
  OVNET_Cleanup();
  return 0;
}

}  // namespace vimra::bench
