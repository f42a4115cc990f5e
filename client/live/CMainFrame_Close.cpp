// The close: the right, the confirmation, then the steps that save the
// state, stop the worker threads in their order and say goodbye to the
// supervising program. A termination signal runs the same steps without
// asking.
#include <QCloseEvent>
#include <QCoreApplication>

#include "AppMessage.h"
#include "CListenSearchSocket.h"
#include "CMainFrame.h"
#include "COV_SentinelApp.h"
#include "Clock.h"
#include "LangPack.h"
#include "Login.h"
#include "OperationLog.h"
#include "Profile.h"
#include "UserRight.h"
#include "Util.h"

namespace vimra {

bool CMainFrame::ConfirmExit() {
  if (theApp.m_bAutoLogout) return RunLoginDialog(LoginMode::kConfirmExit, this) == 1;
  return AppConfirm(lang::GetLangString(236)) == 1;
}

bool CMainFrame::OnClose() {
  if (closed_) return true;
  if (!CheckUserRight(RightExit, 1)) return false;
  if (!ConfirmExit()) return false;
  // A termination signal may have closed the frame while the user was asked.
  if (!closed_) CloseSteps();
  return true;
}

void CMainFrame::CloseForShutdown() {
  if (!closed_) CloseSteps();
  close();
}

void CMainFrame::CloseSteps() {
  const std::string exitText = lang::GetLangString(158);
  WriteOperationLog({NowSeconds(), theApp.m_strCurUser, exitText, theApp.m_strCurUser + " " + exitText});

  uint32_t mapId = 0, mapState = 0;
  if (ShownMap(&mapId, &mapState)) {
    const std::string ini = GetAppDir() + "config.ini";
    WritePrivateProfileString("EMAP", "show map id", std::to_string(mapId).c_str(), ini.c_str());
    WritePrivateProfileString("EMAP", "map state", std::to_string(mapState).c_str(), ini.c_str());
  }
  // The display is saved while the live views still run.
  SaveDisplay();

  recording_->Stop();
  workers_.SignalStop();
  DisconnectAllDevices();
  ClosePopupClients();
  workers_.WaitForEnd();

  WriteLayout();
  SaveGeometry();
  if (searchListener_) searchListener_->Stop();
  PostWarden(2);
  OnDestroy();
  closed_ = true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (closed_ || OnClose()) {
    event->accept();
    QCoreApplication::quit();
  } else {
    event->ignore();
  }
}

}  // namespace vimra
