// ffprobe, a client we did not write, against the devsim program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ClientFixture.h"

extern char** environ;

using vimra::test::RunCommand;

namespace {

// The devsim program as a child process; stopped with SIGTERM.
class DevSimProcess {
 public:
  explicit DevSimProcess(const std::string& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string command = std::string("exec '" VIMRA_DEVSIM_PATH "' --port 0 ") + args;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // "devsim listening on 127.0.0.1:PORT"
    FILE* in = fdopen(out[0], "r");
    char line[256] = {};
    if (pid_ > 0 && std::fgets(line, sizeof line, in)) {
      const char* colon = std::strrchr(line, ':');
      if (colon) port_ = std::atoi(colon + 1);
    }
    std::fclose(in);
  }
  ~DevSimProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace

TEST(Ffprobe, AcceptsTheSimulatorsDescriptionTracksAndMedia) {
  const struct {
    const char* args;
    const char* transport;
    const char* video;
    const char* audio;
    const char* size;
  } cases[] = {
      {"", "tcp", "codec_name=h264", "codec_name=pcm_mulaw", "width=704|height=576"},
      {"--video JPEG --jpeg-type 0 --size 352x288 --audio G726-32", "udp", "codec_name=mjpeg",
       "codec_name=adpcm_g726le", "width=352|height=288"},
      // The dialects of standard servers, as ffmpeg's client takes them.
      {"--banner none --auth digest-qop --letter-session-ids --controls absolute --server-channels --multi-slice "
       "--stap-a",
       "tcp", "codec_name=h264", "codec_name=pcm_mulaw", "width=704|height=576"},
      {"--banner none --auth basic --controls stream --session-timeout 30", "udp", "codec_name=h264",
       "codec_name=pcm_mulaw", "width=704|height=576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    DevSimProcess sim(c.args);
    ASSERT_GT(sim.Port(), 0);
    // ffprobe reads the description, sets both tracks up, plays, and takes
    // the picture size from the media it receives.
    const std::string out = RunCommand(std::string("timeout 30 ffprobe -v error -rtsp_transport ") + c.transport +
                                       " -timeout 5000000 -show_streams -of compact 'rtsp://admin:12345@127.0.0.1:" +
                                       std::to_string(sim.Port()) + "/1' 2>&1");
    EXPECT_NE(out.find(std::string("stream|index=0|") + c.video), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("stream|index=1|") + c.audio), std::string::npos) << out;
    EXPECT_NE(out.find(c.size), std::string::npos) << out;
  }
}
