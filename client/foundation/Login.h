// The login dialog as start-up, the user switch and the exit command call
// it. Runs modally on the user-interface thread.
#pragma once

class QWidget;

namespace vimra {

enum class LoginMode {
  kStartup = 0,      // start-up: may log in by itself (auto login)
  kSwitchUser = 1,   // another user takes over the running client
  kConfirmExit = 2,  // the current user confirms that the client ends
};

// 1 when the dialog was accepted (for kStartup and kSwitchUser the login
// state of theApp then names the new user), 0 when it was cancelled.
int RunLoginDialog(LoginMode mode, QWidget* parent);

}  // namespace vimra
