// The supervising program: told that the client runs, kept informed every
// 2 s while the local setting asks for it, and told when the client ends.
// It is found by its window class in the window registry each time.
#include "CMainFrame.h"
#include "Ipc.h"

namespace vimra {

void CMainFrame::PostWarden(uint64_t value) {
  if (auto warden = ipc::FindWindow(std::string(kWardenClass), std::nullopt))
    ipc::PostMessage(*warden, WM_WARDEN, value, 0);
}

void CMainFrame::LaunchWarden() {
  // Starting the supervising program comes with the companion programs.
  Step("LaunchWarden");
}

void CMainFrame::StopWarden() { PostWarden(2); }

}  // namespace vimra
