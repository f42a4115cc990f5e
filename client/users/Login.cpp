#include "Login.h"

#include <QApplication>
#include <QMessageBox>

#include "AppMessage.h"
#include "CLockDlg.h"
#include "CLogManage.h"
#include "CLogin.h"
#include "COV_SentinelApp.h"
#include "CUserManage.h"
#include "UserRight.h"

namespace vimra {

namespace {

int DialogMode(LoginMode mode) {
  switch (mode) {
    case LoginMode::kStartup: return kLoginStartup;
    case LoginMode::kSwitchUser: return kLoginSwitchUser;
    case LoginMode::kConfirmExit: break;
  }
  return kLoginConfirmExit;
}

QMessageBox::Icon QtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void InstallQtMessageBoxes() {
  SetMessageBoxHandler([](const std::string& text, const std::string& caption, MsgIcon icon) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    box.exec();
  });
}

int RunLoginDialog(LoginMode mode, QWidget* parent) {
  if (!HasMessageBoxHandler()) InstallQtMessageBoxes();
  CLogin dlg(DialogMode(mode), parent);
  if (dlg.Run() != QDialog::Accepted) return 0;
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
