// The frame's local settings: loaded at creation, edited in the settings
// sheet, saved back. A changed list of record drives that no longer holds
// the current one moves recording to its first drive.
#include <algorithm>

#include "AppMessage.h"
#include "CMainFrame.h"
#include "COV_SentinelApp.h"
#include "CSystemCfgSheet.h"
#include "Clock.h"
#include "LangPack.h"
#include "UserRight.h"
#include "Util.h"

namespace vimra {

void CMainFrame::LoadLocalConfig() { config_ = vimra::LoadLocalConfig(ShowText); }

void CMainFrame::SaveLocalConfig() { vimra::SaveLocalConfig(config_, ShowText); }

void CMainFrame::OnLocalConfig() {
  if (!CheckUserRight(RightLocalConfig, 1)) return;
  const std::string caption = lang::GetLangString(136);
  CSystemCfgSheet sheet(caption, this);
  sheet.SetConfig(config_);
  if (sheet.exec() != QDialog::Accepted) return;
  config_ = sheet.Config();
  SaveLocalConfig();
  const std::string modify = lang::GetLangString(155);
  AddOperationLog({NowSeconds(), theApp.m_strCurUser, modify, modify + caption});
  if (config_.AutoRun)
    SetAutoRun();
  else
    RemoveAutoRun();
  if (config_.StartWarden)
    LaunchWarden();
  else
    StopWarden();
  const std::string drives = config_.RecDrive.substr(0, 128);
  if (!drives.empty() && drives.find(RecordDrive()) == std::string::npos) {
    SetRecordDrive(drives[0]);
    RestartAllRecording();
  }
}

}  // namespace vimra
