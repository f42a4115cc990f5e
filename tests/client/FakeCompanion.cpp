// A stand-in for a companion program or the supervising program in the
// client's tests. It registers one window, with the class and title named
// by VIMRA_FAKE_CLASS and VIMRA_FAKE_TITLE, and appends what it receives to
// the file VIMRA_FAKE_LOG, a line each:
//   arg <text>               each argument it was started with, in order
//   ready                    once its window is registered
//   raise <0|1>              a request to come to the front (1: also restore)
//   post <msg> <wParam> <lParam>
// It ends when posted kQuit, or by itself after 30 s, so it never outlives
// the test that started it for long. Its output goes nowhere, so it holds
// none of the test runner's pipes.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "Ipc.h"

namespace {

constexpr uint32_t kQuit = 0x0400 + 1;  // WM_USER + 1

std::string Env(const char* name, const char* def) {
  const char* v = std::getenv(name);
  return v && *v ? v : def;
}

void Append(const std::string& file, const std::string& line) {
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  const std::string log = Env("VIMRA_FAKE_LOG", "/dev/null");
  for (int i = 1; i < argc; ++i) Append(log, std::string("arg ") + argv[i]);

  std::mutex m;
  std::condition_variable cv;
  bool quit = false;
  vimra::ipc::WindowHandlers handlers;
  handlers.raise = [&](bool showNormal) { Append(log, std::string("raise ") + (showNormal ? "1" : "0")); };
  handlers.post = [&](uint32_t msg, uint64_t w, int64_t l) {
    Append(log, "post " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
    if (msg == kQuit) {
      std::lock_guard<std::mutex> lock(m);
      quit = true;
      cv.notify_all();
    }
    return true;
  };
  auto registration =
      vimra::ipc::RegisterWindow(Env("VIMRA_FAKE_CLASS", "FakeCompanion"), Env("VIMRA_FAKE_TITLE", ""), handlers);
  if (!registration) {
    Append(log, "no registry");
    return 1;
  }
  Append(log, "ready");
  std::unique_lock<std::mutex> lock(m);
  cv.wait_for(lock, std::chrono::seconds(30), [&] { return quit; });
  lock.unlock();
  registration.reset();
  return 0;
}
