// The six companion programs of the toolbar and the Manage Tool menu: each
// command brings the program's window to the front, or starts it from the
// program folder (CompanionLaunch.h); all but the time tool get "-Soft".
#include "CMainFrame.h"
#include "CompanionLaunch.h"

namespace vimra {

void CMainFrame::OnBroadcast() { LaunchCompanion(kBroadcastProgram, {"-Soft"}); }
void CMainFrame::OnReplayTool() { LaunchCompanion(kRecordPlayerProgram, {"-Soft"}); }
void CMainFrame::OnSearchTool() { LaunchCompanion(kSearchProgram, {"-Soft"}); }
void CMainFrame::OnRelayServer() { LaunchCompanion(kRelayProgram, {"-Soft"}); }
void CMainFrame::OnDepotServer() { LaunchCompanion(kDepotProgram, {"-Soft"}); }
void CMainFrame::OnChronoTool() { LaunchCompanion(kChronoProgram, {}); }

}  // namespace vimra
