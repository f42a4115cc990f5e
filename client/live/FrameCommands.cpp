/*
 * Carries out the play-mode switch and the monitor set-up only through IFrameCalls calls, so their
 * order of steps can be checked without windows.
 */
#include "FrameCommands.h"

#include "FrameMessages.h"
#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

// The question before a switch that stops the open views; true to go on.
bool ConfirmStopViews(IFrameCalls& frame) {
  if (!frame.AnyViewOpen()) return true;
  return frame.Confirm(lang::GetLangString(204), lang::GetLangString(199)) == 1;
}

}  // namespace

void SwitchPlayMode(IFrameCalls& frame, int mode) {
  // An unchanged mode returns before any question is asked.
  if (frame.GetPlayMode() == mode) return;
  if (!ConfirmStopViews(frame)) return;
  // Leaving patrol stops patrol before the views; entering it stops the views before patrol
  // starts.
  if (mode == kFreePlay) {
    frame.StopPatrolAll();
    frame.StopAllViews();
  } else {
    frame.StopAllViews();
    frame.StartPatrolAll();
  }
  frame.SetPlayMode(mode);
  // Every mode other than kFreePlay is stored as "1".
  WritePrivateProfileString("PLAY", "patrol", mode == kFreePlay ? "0" : "1", (GetAppDir() + "config.ini").c_str());
}

void RunMonitorSetup(IFrameCalls& frame) {
  if (frame.GetPlayMode() == kFreePlay) {
    if (!ConfirmStopViews(frame)) return;
    frame.StopAllViews();
  } else {
    // Patrol play is left through the frame's own free-play command, and the result is read back
    // from the play mode.
    frame.SendCommand(ID_FREE_PLAY);
    // The user kept patrol play.
    if (frame.GetPlayMode() != kFreePlay) return;
  }
  // Screens are destroyed below: none may still show a device.
  if (frame.AnyViewOpen()) return;

  int count = 0;
  if (!frame.RunMonitorDialog(&count)) return;
  // Without a main view the chosen count is dropped and no screen is touched.
  if (!frame.HasMainView()) return;
  frame.ShowWaitCursor(true);
  // Tabs and group tree are cleared before the screens go, and the tree is filled again only after
  // every new tab exists.
  frame.RemoveScreenTabs();
  frame.ClearGroupTree();
  frame.DestroyExtraScreens();
  frame.CreateScreens(count);
  for (int i = 0; i < count; ++i) frame.AddScreenTab(i, ScreenTabCaption(i, count));
  frame.FillGroupTree();
  frame.ShowWaitCursor(false);
}

std::string ScreenTabCaption(int screen, int count) {
  if (screen > 0) return std::to_string(screen + 1);
  const std::string text = lang::GetLangString(153);
  // For example, count 1 gives text 153 alone, count 3 gives it with "-1", and screen 2 gives "3".
  return count > 1 ? text + "-1" : text;
}

int CommandScreen(int currentTab, int screenCount, bool* activateScreenZero) {
  *activateScreenZero = false;
  if (currentTab < 0 || screenCount <= 0) return -1;
  // With 2 screens, tab 1 gives 1; tab 2, which is no screen, gives 0 and sets the flag.
  if (currentTab < screenCount) return currentTab;
  *activateScreenZero = true;
  return 0;
}

}  // namespace vimra
