// A second program for the registry tests: it takes the single-instance
// lock and/or registers a window, says "ready", then prints one line per
// request its window receives, until its standard input closes.
//
//   ipc_peer [--instance NAME | --folder PROGRAM_FOLDER LOCK_NAME]
//            [--window CLASS TITLE] [--refuse-post]
//
// With --instance or --folder and the lock held elsewhere it prints
// "running" and ends with status 3. With --folder and --window it names the
// window in the folder's lock.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Ipc.h"

int main(int argc, char** argv) {
  vimra::ipc::SingleInstance instance;
  std::unique_ptr<vimra::ipc::WindowRegistration> window;
  bool refusePost = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--refuse-post") == 0) refusePost = true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instance") == 0 && i + 1 < argc) {
      if (instance.Acquire(argv[++i]) != vimra::ipc::SingleInstance::Result::kAcquired) {
        std::printf("running\n");
        return 3;
      }
    } else if (std::strcmp(argv[i], "--folder") == 0 && i + 2 < argc) {
      if (instance.AcquireProgramFolder(argv[i + 1], argv[i + 2]) != vimra::ipc::SingleInstance::Result::kAcquired) {
        std::printf("running\n");
        return 3;
      }
      i += 2;
    } else if (std::strcmp(argv[i], "--window") == 0 && i + 2 < argc) {
      vimra::ipc::WindowHandlers h;
      h.raise = [](bool showNormal) {
        std::printf("raise %d\n", showNormal ? 1 : 0);
        std::fflush(stdout);
      };
      h.post = [refusePost](uint32_t msg, uint64_t w, int64_t l) {
        std::printf("post %u %" PRIu64 " %" PRId64 "\n", msg, w, l);
        std::fflush(stdout);
        return !refusePost;
      };
      h.copyData = [](uint64_t data, const std::string& bytes) {
        std::printf("copy %" PRIu64 " %zu %s\n", data, bytes.size(), bytes.c_str());
        std::fflush(stdout);
        return true;
      };
      window = vimra::ipc::RegisterWindow(argv[i + 1], argv[i + 2], std::move(h));
      i += 2;
      if (!window) {
        std::printf("no registry\n");
        return 4;
      }
    }
  }
  if (window && instance.IsHeld() && !instance.Publish(*window)) {
    std::printf("not published\n");
    return 5;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {}
  return 0;
}
