// The six companion programs of the toolbar and the Manage Tool menu: each
// command brings the program's window to the front, or starts it from the
// program folder (CompanionLauncher.h).
#include "CMainFrame.h"
#include "CompanionLauncher.h"

namespace vimra {

void CMainFrame::OnBroadcast() { LaunchCompanion(kBroadcastTool); }
void CMainFrame::OnReplayTool() { LaunchCompanion(kReplayTool); }
void CMainFrame::OnSearchTool() { LaunchCompanion(kSearchTool); }
void CMainFrame::OnRelayServer() { LaunchCompanion(kRelayServer); }
void CMainFrame::OnDepotServer() { LaunchCompanion(kDepotServer); }
void CMainFrame::OnChronoTool() { LaunchCompanion(kChronoTool); }

}  // namespace vimra
