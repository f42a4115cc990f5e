// The user windows as the main window and start-up call them. Each runs
// modally on the user-interface thread.
#pragma once

class QWidget;

namespace vimra {

enum class LoginMode {
  kStartup = 0,      // start-up: may log in by itself (auto login)
  kSwitchUser = 1,   // another user takes over the running client
  kConfirmExit = 2,  // the current user confirms that the client ends
};

// The login dialog. 1 when it was accepted (for kStartup and kSwitchUser
// theApp's login state then names the new user, his password and his
// RIGHT), 0 when it was cancelled or table USER cannot be read.
int RunLoginDialog(LoginMode mode, QWidget* parent);

// The lock screen for the logged-in user; returns once he unlocked it.
void RunLockDialog(QWidget* parent);

// The user manager and the log viewer behind their commands: each asks for
// its right (RightUserManage, RightLogManage) with the refusal shown first.
void RunUserManageCommand(QWidget* parent);
void RunLogManageCommand(QWidget* parent);

}  // namespace vimra
