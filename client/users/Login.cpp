/*
 * Runs the client's user dialogs modally: the login dialog in one of three modes, the lock screen,
 * and the user and log managers, each opened only after its right check passes. An accepted
 * start-up or switch-user login writes the user, password and right into theApp, and the lock
 * screen reads the user and password back from there.
 */
#include "Login.h"

#include "CLockDlg.h"
#include "CLogManage.h"
#include "CLogin.h"
#include "COV_SentinelApp.h"
#include "CUserManage.h"
#include "UserRight.h"

namespace vimra {

namespace {

// A mode outside the three named values also falls through to the confirm-exit dialog.
int DialogMode(LoginMode mode) {
  switch (mode) {
    case LoginMode::kStartup: return kLoginStartup;
    case LoginMode::kSwitchUser: return kLoginSwitchUser;
    case LoginMode::kConfirmExit: break;
  }
  return kLoginConfirmExit;
}

}  // namespace

int RunLoginDialog(LoginMode mode, QWidget* parent) {
  CLogin dlg(DialogMode(mode), parent);
  if (dlg.Run() != QDialog::Accepted) return 0;
  // Confirming exit only reports acceptance; the login state in theApp stays as it was.
  if (mode != LoginMode::kConfirmExit) {
    theApp.m_strCurUser = dlg.Logic().user;
    theApp.m_strCurPassword = dlg.Logic().password;
    theApp.m_nCurRight = dlg.Logic().right;
  }
  return 1;
}

void RunLockDialog(QWidget* parent) {
  CLockDlg dlg(theApp.m_strCurUser, theApp.m_strCurPassword, parent);
  dlg.exec();
}

void RunUserManageCommand(QWidget* parent) {
  if (!CheckUserRight(RightUserManage, 1)) return;
  CUserManage dlg(parent);
  dlg.Run();
}

void RunLogManageCommand(QWidget* parent) {
  if (!CheckUserRight(RightLogManage, 1)) return;
  CLogManage dlg(parent);
  dlg.Run();
}

}  // namespace vimra
