// Rules of the main frame's commands without any window, over IFrameCalls:
// the switch between free play and patrol play with its question, the
// monitor set-up, the captions of the screens' tabs, and which screen the
// toolbar's pane count commands act on. User-interface thread only.
#pragma once

#include <string>

#include "FrameCalls.h"

namespace vimra {

// Commands the rules send or name.
inline constexpr int ID_FREE_PLAY = 32859;
inline constexpr int ID_PATROL_PLAY = 32861;

// Free play (1) or patrol play (2). Nothing when the frame plays so already;
// with an open view the user is asked first and Cancel changes nothing.
// The mode is kept in config.ini [PLAY] "patrol" ("0" or "1").
void SwitchPlayMode(IFrameCalls& frame, int mode);

// The monitor command: leaves patrol play (or stops the open views after
// the question), asks for the screens and builds them again with their
// tabs. It ends when the user refuses a question, a view stays open, or the
// dialog is not ended with OK.
void RunMonitorSetup(IFrameCalls& frame);

// Caption of screen i's tab among `count` screens: screen 0 is "Video
// Surveillance" (text 153), "-1" added when there are more screens; the
// others are their numbers from 2.
std::string ScreenTabCaption(int screen, int count);

// The screen a pane count command acts on: the current tab when it is a
// screen, else screen 0 (*activateScreenZero set: its tab becomes current).
// -1 when there is no main view or no screen.
int CommandScreen(int currentTab, int screenCount, bool* activateScreenZero);

}  // namespace vimra
