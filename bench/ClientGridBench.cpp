// bench_client_grid: the CPU cost of the client's live-view grid.
//
// Fills the client's grid (CVideoPane: players, display children, bars) with
// cameras of the device simulator, each a CIDevice that starts its live view
// as a dropped device does (H.264 over RTSP with RTP interleaved in TCP),
// and measures over a stretch of playing:
//  - the process's CPU time per second of video per stream, beside the CPU
//    time `ffmpeg -threads 1 -i SAMPLE -f null -` needs per second of the
//    same video, measured in the same run;
//  - the cores the whole grid takes;
//  - the share of the GUI thread's time spent working (its CPU time over the
//    wall time): event loop, paints of the players, messages;
//  - the slowest stream's decoded pictures per second (real time is 25);
//  - the process's resident memory while playing.
// The simulator runs as a program of its own, so its work is not counted.
// Without --sample it makes camera-like samples first with the ffmpeg
// command line: moving test pictures with temporal noise, x264 main profile
// at 2.5 (D1), 3.5 (720p) and 4 (1080p) Mbit/s, a key frame every 2 s.
//
//   bench_client_grid [--run NAME:STREAMS]... [--sample FILE] [--seconds S]
//                     [--grid WxH]
//   NAME: d1, 720p or 1080p (the generated samples) or "file" (--sample)
//
// Threads: the GUI thread runs the Qt event loop, the grid and the
// measurements on timers; every stream has its library threads (source,
// display); ffmpeg and the simulator are child processes.
#include "ClientGridBench.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CIDevice.h"
#include "CVideoPane.h"
#include "DeviceStore.h"
#include "ILiveViewHost.h"
#include "MediaSamples.h"
#include "Vidlink.h"

namespace vimra::bench {

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  std::string name;
  int streams = 0;
};

struct Options {
  std::vector<Run> runs;
  std::string sample;
  int seconds = 10;
  int gridWidth = 1920;
  int gridHeight = 1080;
};

// The frame as the grid sees it: the simulator's cameras, one screen, free
// play.
class BenchHost : public ILiveViewHost {
 public:
  bool InPatrolPlay() override { return false; }
  bool PatrolPaused() override { return false; }
  CIDevice* GetDevice(uint32_t id) override {
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : it->second.get();
  }
  CVideoPlayer* FindDevicePlayer(CIDevice* device) override {
    return pane ? pane->FindPlayerOfDevice(device) : nullptr;
  }
  void StopAllViews() override {}
  CGuiTabWnd* MainViewTabs() override { return nullptr; }
  CPopWndPane* PopOutWindow() override { return nullptr; }
  void RepaintMainWindow() override {}
  void StartPatrol(CVideoPane*) override {}
  void PatrolCommand(CVideoPane*, int) override {}
  uint32_t PatrolDwellMs(int, int) override { return 0; }
  void SetGroupItemImage(int, int, int) override {}
  int CurrentGroupMemberCount(CVideoPane*) override { return 0; }
  void SaveGroupOrder(CVideoPane*) override {}
  void RefreshImageSliders(CIDevice*) override {}
  bool NoUsableRecordDrive() override { return true; }
  std::string NewRecordFileName(CIDevice*) override { return std::string(); }
  std::string NewSnapshotFileName(CIDevice*) override { return std::string(); }
  int32_t RecordFileMinutes() override { return 30; }
  void OpenFolder(const std::string&) override {}
  void RunDeviceRequest(uint32_t, std::function<int32_t()>, std::function<void(int32_t)>) override {}

  DeviceMap devices;
  CVideoPane* pane = nullptr;
};

struct Result {
  double cpuPerStream = 0;  // CPU seconds per second of video shown, per stream
  double cores = 0;         // CPU seconds per wall second, whole process
  double guiBusy = 0;       // the GUI thread's CPU seconds per wall second
  double slowestFps = 0;
  double rssMiB = 0;  // resident memory of the whole process while playing
  int cellWidth = 0;
  int cellHeight = 0;
};

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// The smallest layout of the grid with room for n players.
int LayoutFor(int n) {
  for (int count : {1, 4, 9, 16, 25, 36})
    if (n <= count) return count;
  return 36;
}

Result PlayGrid(const std::string& sample, int streams, const Options& o) {
  Simulator sim;
  if (!sim.Start(sample)) {
    std::fprintf(stderr, "bench_client_grid: cannot start the devsim program\n");
    return {};
  }
  BenchHost host;
  auto pane = std::make_unique<CVideoPane>(&host);
  host.pane = pane.get();
  pane->resize(o.gridWidth, o.gridHeight);
  pane->show();
  pane->SetLayout(LayoutFor(streams));
  std::vector<CIDevice*> cameras;
  for (int i = 0; i < streams; ++i) {
    DeviceInfo info;
    info.Type = 3;
    info.ID = static_cast<uint32_t>(10 * (i + 1));
    info.Name = "Camera " + std::to_string(i + 1);
    info.Host = "127.0.0.1";
    info.RtspPort = sim.port;
    info.User = "admin";
    info.Password = "12345";
    info.ChannelNum = 1;
    info.Protocol = OVNET_TRANSPORT_RTSP_TCP;
    auto device = std::make_unique<CIPCamera>(info);
    cameras.push_back(device.get());
    host.devices[info.ID] = std::move(device);
    // As a drop of the camera on the player does.
    pane->StartLiveView(cameras.back(), pane->PlayerInCell(i));
  }

  // Five seconds to connect and settle (the decoded frame rate is measured
  // over four), then the measured stretch.
  Result r;
  r.cellWidth = pane->PlayerInCell(0)->Display()->width();
  r.cellHeight = pane->PlayerInCell(0)->Display()->height();
  double cpuStart = 0;
  double guiStart = 0;
  Clock::time_point wallStart;
  QTimer::singleShot(5000, [&] {
    cpuStart = CpuSeconds(RUSAGE_SELF);
    guiStart = CpuSeconds(RUSAGE_THREAD);
    wallStart = Clock::now();
  });
  QTimer::singleShot(5000 + o.seconds * 1000, [&] {
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    r.cores = (CpuSeconds(RUSAGE_SELF) - cpuStart) / wall;
    r.guiBusy = (CpuSeconds(RUSAGE_THREAD) - guiStart) / wall;
    r.rssMiB = ResidentMiB();
    r.slowestFps = 1e9;
    double pictures = 0;  // decoded per second, all streams
    for (CIDevice* d : cameras) {
      int32_t kbps = 0, rate = 0;
      if (!d->Link(0).handle || !OVNET_GetBitStreamInfo(d->Link(0).handle, &kbps, &rate)) rate = 0;
      r.slowestFps = std::min(r.slowestFps, rate / 100.0);
      pictures += rate / 100.0;
    }
    // Per second of video shown: a stream that falls behind shows less.
    r.cpuPerStream = pictures > 0 ? r.cores / (pictures / kFps) : 0;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  for (CIDevice* d : cameras) d->StopView();
  pane.reset();
  return r;
}

// Makes a camera-like sample with the ffmpeg command line; its path, or
// empty.
std::string MakeSample(const std::string& folder, const std::string& name) {
  struct Kind {
    const char* name;
    const char* size;
    const char* rate;
  };
  constexpr Kind kinds[] = {{"d1", "704x576", "2500k"}, {"720p", "1280x720", "3500k"}, {"1080p", "1920x1080", "4000k"}};
  for (const Kind& k : kinds) {
    if (name != k.name) continue;
    const std::string path = folder + "/" + name + ".h264";
    std::ostringstream cmd;
    cmd << "ffmpeg -hide_banner -loglevel error -y -f lavfi -i 'testsrc2=size=" << k.size
        << ":rate=25,noise=alls=12:allf=t+u' -t 8 -pix_fmt yuv420p -c:v libx264 -profile:v main -preset veryfast"
        << " -threads 1 -g 50 -keyint_min 50 -sc_threshold 0 -bf 0 -b:v " << k.rate << " -maxrate " << k.rate
        << " -bufsize " << k.rate << " -x264-params repeat-headers=1:sliced-threads=0 -f h264 '" << path << "'";
    return std::system(cmd.str().c_str()) == 0 ? path : std::string();
  }
  return std::string();
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    ++i;
    if (a == "--run") {
      const std::string v = value;
      const size_t colon = v.find(':');
      if (colon == std::string::npos) return false;
      o->runs.push_back({v.substr(0, colon), std::clamp(std::atoi(v.c_str() + colon + 1), 1, 36)});
    } else if (a == "--sample") {
      o->sample = value;
    } else if (a == "--seconds") {
      o->seconds = std::max(1, std::atoi(value));
    } else if (a == "--grid") {
      if (std::sscanf(value, "%dx%d", &o->gridWidth, &o->gridHeight) != 2) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int RunClientGridBench(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: bench_client_grid [--run d1|720p|1080p|file:STREAMS]... [--sample FILE] [--seconds S]\n"
                 "                         [--grid WxH]\n");
    return 2;
  }
  if (options.runs.empty()) options.runs = {{"d1", 36}, {"720p", 16}};

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
  // Unlimited reconnects, as the client asks.
  OVNET_SetWaitTime(5, -1, 1);
  char folder[] = "/tmp/bench_client_grid_XXXXXX";
  if (!mkdtemp(folder)) return 1;

  std::printf("%-8s %7s %9s %12s %12s %7s %7s %9s %9s %8s %s\n", "sample", "streams", "cell", "ours ms/s",
              "ffmpeg ms/s", "ratio", "cores", "GUI busy", "slow fps", "RSS MiB", "real time");
  int status = 0;
  for (const Run& run : options.runs) {
    const std::string sample = run.name == "file" ? options.sample : MakeSample(folder, run.name);
    std::vector<devsim::AccessUnit> units;
    if (sample.empty() || !devsim::ReadH264AccessUnits(sample, &units) || units.empty()) {
      std::fprintf(stderr, "bench_client_grid: no H.264 sample for %s\n", run.name.c_str());
      status = 1;
      continue;
    }
    const double ffmpeg = FfmpegCpuPerVideoSecond(ReadAll(sample), devsim::AnnexB(units[0]), units.size(), 40, false);
    const Result r = PlayGrid(sample, run.streams, options);
    const bool realTime = r.slowestFps >= kFps - 1;
    char cell[32];
    std::snprintf(cell, sizeof cell, "%dx%d", r.cellWidth, r.cellHeight);
    std::printf("%-8s %7d %9s %12.1f %12.1f %7.2f %7.2f %8.0f%% %9.1f %8.0f %s\n", run.name.c_str(), run.streams, cell,
                r.cpuPerStream * 1000, ffmpeg * 1000, ffmpeg > 0 ? r.cpuPerStream / ffmpeg : 0.0, r.cores,
                r.guiBusy * 100, r.slowestFps, r.rssMiB, realTime ? "yes" : "no");
    std::fflush(stdout);
    if (run.name != "file") unlink(sample.c_str());
  }
  rmdir(folder);
  OVNET_Cleanup();
  return status;
}

}  // namespace vimra::bench
