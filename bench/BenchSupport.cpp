// The ffmpeg runs are child processes; everything else runs on the
// caller's thread.
#include "BenchSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace vimra::bench {

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  // Microseconds are added before dividing, so a carry past one second is kept: 1 s 600000 µs user
  // plus 500000 µs system gives 2.1.
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// CPU seconds of `ffmpeg -threads 1 -i FILE -f null -` on `data` repeated
// `copies` times (a raw H.264 file cannot be looped by seeking), with -re at
// the video's own pace when `live`; negative when ffmpeg cannot run.
double FfmpegCpu(const std::string& data, int copies, bool live) {
  // mkstemp fills in the XXXXXX of path, which then names the file ffmpeg reads and unlink
  // removes.
  char path[] = "/tmp/bench_live_view_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  bool written = true;
  // Stops at the first short or failed write, so a partial file is never timed.
  for (int i = 0; i < copies && written; ++i)
    written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  double result = -1;
  // No fork after a failed write: pid -1 skips the wait and returns -1.
  const pid_t pid = written ? fork() : -1;
  if (pid == 0) {
    if (live)
      execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-threads", "1", "-i", path, "-f", "null",
             "-", static_cast<char*>(nullptr));
    else
      execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", path, "-f", "null", "-",
             static_cast<char*>(nullptr));
    // Reached only when execlp failed; exit status 127 fails the parent's check, so the result
    // stays -1.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and returns its own rusage, so only ffmpeg's CPU time is counted; a
  // non-zero exit leaves -1.
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    result = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  unlink(path);
  return result;
}

double MedianOfThree(const std::function<double()>& run) {
  // The median of three discards one high and one low run.
  double v[3] = {run(), run(), run()};
  std::sort(v, v + 3);
  return v[1];
}

}  // namespace

// ffmpeg's CPU seconds per second of video for about `seconds` of the
// sample, less its start-up (ffmpeg on the first frame alone).
double FfmpegCpuPerVideoSecond(const std::string& sample, const std::string& firstFrame, size_t framesInSample,
                               double seconds, bool live) {
  // For 40 s and a 200-frame sample: ceil(40 * 25 / 200) = 5 copies.
  const int copies = std::max<int>(1, static_cast<int>(std::ceil(seconds * kFps / framesInSample)));
  const double startUp = MedianOfThree([&] { return FfmpegCpu(firstFrame, 1, false); });
  const double whole =
      live ? FfmpegCpu(sample, copies, true) : MedianOfThree([&] { return FfmpegCpu(sample, copies, false); });
  if (startUp < 0 || whole < 0) return -1;
  // With whole 2.3, startUp 0.3 and 5 copies of 200 frames: 2.0 / 40 = 0.05 CPU s per video
  // second; max keeps it non-negative.
  return std::max(0.0, whole - startUp) / (copies * static_cast<double>(framesInSample) / kFps);
}

bool Simulator::Start(const std::string& sample) {
  char dir[] = "/tmp/bench_live_view_media_XXXXXX";
  if (!mkdtemp(dir)) return false;
  folder = dir;
  char self[4096] = {};
  // readlink adds no terminator, so the buffer is zeroed and one byte is kept free.
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
  // The devsim program is looked for in this executable's own directory.
  const std::string program = std::string(self).substr(0, std::string(self).find_last_of('/')) + "/devsim";
  // A relative sample is made absolute, because a relative link would resolve against the
  // temporary folder.
  const std::string absolute = sample[0] == '/' ? sample : std::string(getcwd(self, sizeof self)) + "/" + sample;
  if (symlink(absolute.c_str(), (folder + "/h264_704x576.h264").c_str()) != 0) return false;
  int out[2];
  if (pipe(out) != 0) return false;
  pid = fork();
  if (pid == 0) {
    // The child's standard output goes into the pipe, so the parent can read the line that names
    // the port.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), "devsim", "--port", "0", "--media", folder.c_str(), "--audio", "none",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c = 0;
  while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  unsigned value = 0;
  // When the line does not match, port stays 0 and Start fails; the destructor still cleans up.
  if (pid > 0 && std::sscanf(line.c_str(), "devsim listening on 127.0.0.1:%u", &value) == 1) port = value;
  return port != 0;
}

Simulator::~Simulator() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (!folder.empty()) {
    // Removes only the link, never the sample it points to, then the emptied folder.
    unlink((folder + "/h264_704x576.h264").c_str());
    rmdir(folder.c_str());
  }
}

}  // namespace vimra::bench
