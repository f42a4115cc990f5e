// What the live-view measuring programs share: CPU time, the device
// simulator as a program of its own beside the measuring one (so its work is
// not counted), and ffmpeg's single-threaded decode of a sample.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vimra::bench {

inline constexpr int kFps = 25;

// CPU seconds (user and system) of RUSAGE_SELF or RUSAGE_THREAD.
double CpuSeconds(int who);
std::string ReadAll(const std::string& path);

// Starts the devsim program beside this one, playing `sample` as its H.264
// stream without audio; its port, or 0. The simulator plays the file named
// h264_704x576.h264 of its media folder: a temporary folder holding a link
// of that name makes it play any sample.
struct Simulator {
  pid_t pid = -1;
  uint16_t port = 0;
  std::string folder;

  bool Start(const std::string& sample);
  ~Simulator();
};

// ffmpeg's CPU seconds per second of video (`ffmpeg -threads 1 -i SAMPLE -f
// null -`, with -re at the video's pace when `live`) for about `seconds` of
// the sample, less its start-up (ffmpeg on the first frame alone); negative
// when ffmpeg cannot run.
double FfmpegCpuPerVideoSecond(const std::string& sample, const std::string& firstFrame, size_t framesInSample,
                               double seconds, bool live);

}  // namespace vimra::bench
