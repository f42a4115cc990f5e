// The supervising program: started when the local setting asks for it,
// told that the client runs, kept informed every 2 s while the setting is
// on, and told when the client ends. It is found by its window class in the
// window registry before every message; the client keeps no handle of it
// and relies on nothing from it.
#include "CMainFrame.h"
#include "CompanionLaunch.h"
#include "Ipc.h"

namespace vimra {

namespace {

std::optional<ipc::WindowInfo> FindWarden() { return ipc::FindWindow(std::string(kWardenClass), std::nullopt); }

}  // namespace

void CMainFrame::PostWarden(uint64_t value) {
  if (auto warden = FindWarden()) ipc::PostMessage(*warden, WM_WARDEN, value, 0);
}

void CMainFrame::LaunchWarden() {
  Step("LaunchWarden");
  if (FindWarden()) return;
  StartProgramFile(kWardenProgram, {"-soft"}, 255);
}

void CMainFrame::StopWarden() { PostWarden(2); }

}  // namespace vimra
