// Start-up of the broadcast tool: the language, one instance per program
// folder, the
// thread locale, the dialog and the window registry through which a second
// start, alarm marks (WM_COPYDATA) and a door poller (WM_DOOR_POLL) reach it.
#pragma once

#include <memory>
#include <optional>

#include "Ipc.h"

namespace vimra::herald {

class COVTriggerDlg;

inline constexpr char kAppName[] = "Herald";
// Its lock in the program folder's Data/: one broadcast tool per folder.
inline constexpr char kLockFile[] = "herald.lock";
inline constexpr char kWindowClass[] = "OV_TRIGGERAPP";

// Installs the tool's texts and selects its language ("Broadcast.ini" maps
// the language files).
void LoadHeraldLanguage();

// [LANG] "plang" and "slang" of config.ini, when both are there, set the
// thread locale (1033 when they name none); the texts follow it when a
// language file exists for it. Returns the locale in force, nothing when
// the settings do not set one.
std::optional<int> ApplyThreadLocale();
// The thread locale set last (0 before any).
int CurrentThreadLocale();

// The dialog in the window registry under OV_TRIGGERAPP: a second start
// brings it to the front, copied blocks carry alarm marks, and the one
// message taken from outside is WM_DOOR_POLL.
std::unique_ptr<ipc::WindowRegistration> RegisterHeraldWindow(COVTriggerDlg& dialog);
// Brings the window of the broadcast tool that holds this program folder's
// lock to the front; false when none takes the request.
bool RaiseRunningHerald();

// The whole program; returns its exit status.
int RunHerald(int argc, char** argv);

}  // namespace vimra::herald
