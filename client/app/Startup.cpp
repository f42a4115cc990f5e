// The client's start-up in its fixed order and its exit. Everything here
// runs on the user-interface thread; a termination signal during start-up
// ends the start after the step in progress.
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <memory>
#include <string>

#include "AppMessage.h"
#include "CIDevice.h"
#include "CMainFrame.h"
#include "COV_SentinelApp.h"
#include "ClientMain.h"
#include "Database.h"
#include "Ipc.h"
#include "LangPack.h"
#include "Login.h"
#include "OperationLog.h"
#include "PendingImport.h"
#include "Profile.h"
#include "Schema.h"
#include "Skin.h"
#include "Util.h"
#include "Vidlink.h"

namespace vimra {

namespace {

// Held for the life of the process; the system drops it when the process
// ends in any way.
ipc::SingleInstance g_instance;
std::unique_ptr<CMainFrame> g_frame;
FrameOptions g_frameOptions;

constexpr int kOpenAttempts = 12;

std::string ConfigIni() { return GetAppDir() + "config.ini"; }

std::string ReadIni(const char* section, const char* key, uint32_t size, const char* def) {
  std::string buf(size, '\0');
  const uint32_t n = GetPrivateProfileString(section, key, "", buf.data(), size, ConfigIni().c_str());
  buf.resize(n);
  return n == 0 && def ? std::string(def) : buf;
}

template <typename Open>
bool OpenWithRetries(Open open) {
  for (int i = 0; i < kOpenAttempts; ++i)
    if (open()) return true;
  return false;
}

}  // namespace

CMainFrame* MainFrame() { return g_frame.get(); }

void SetFrameOptions(const FrameOptions& options) { g_frameOptions = options; }

int COV_SentinelApp::InitInstance() {
  // The application name names the single instance and titles the window.
  m_strAppName = ReadIni("STRING", "Client", 127, "Vimra_Pro");

  // One client per user and name: a second start brings the first one's
  // window to the front and ends without touching anything.
  const ipc::SingleInstance::Result instance = g_instance.Acquire(m_strAppName);
  if (instance == ipc::SingleInstance::Result::kRunning) {
    const std::string title = ReadIni("Client", "window text", 127, "Vimra_Pro");
    if (auto first = ipc::FindWindow(std::nullopt, title)) ipc::RaiseWindow(*first, true);
    return 0;
  }
  if (instance == ipc::SingleInstance::Result::kUnavailable) {
    // The user learns why no check for a running client is made; the start
    // goes on.
    std::string problem;
    ipc::RuntimeDir(&problem);
    AppMessageBox(problem.empty() ? "The lock of the running client cannot be made: no check for a running client."
                                  : problem);
  }

  m_strCurrentLogo = ReadIni("LOGOLIST", "CurrentLogo", 256, nullptr);
  InitLogDir();

  if (access(GetAppDir().c_str(), W_OK) != 0) {
    AppMessageBox("The program folder " + GetAppDir() +
                  " cannot be written. The client keeps its databases, logs and settings there: start it from a "
                  "folder you may write to, or name one with VIMRA_HOME.");
    return 0;
  }

  lang::LoadLanguage();
  InitSkin(lang::CurrentLanguageId());

  char flag[7] = "";
  GetPrivateProfileString("FLAG", "complete", "", flag, sizeof flag, (GetAppDir() + "temp/import.ini").c_str());
  if (flag[0] == '1') {
    const int result = ApplyPendingImport(ShowText);
    if (result != 1) {
      if (result != -5) AppMessageBox("Load import config files failed !");
      WriteLog("Error return code : %d", result);
      if (result == -5) return 0;
    }
  }

  // A new installation gets its databases with the rows the client expects.
  if (!db::CreateMissingDatabases()) {
    AppMessageBox("The databases cannot be created in " + GetAppDir() + "Data.");
    return 0;
  }
  db::CompactAlarmDb(0);
  db::CompactSystemDb();
  if (!OpenWithRetries(db::OpenAlarmDb)) {
    const int error = errno;
    AppMessageBox(lang::GetLangString(202));
    AppMessageBox("error code:" + std::to_string(error));
    return 0;
  }
  if (!OpenWithRetries(db::OpenSystemDb)) {
    AppMessageBox(lang::GetLangString(277));
    return 0;
  }

  OVNET_Startup(0, 0, DeviceStatusCallback, 0);
  OVNET_SetWaitTime(5, -1, 10);
  m_bLibraryStarted = 1;

  // The login window also has a super user without a password choose one.
  if (!RunLoginDialog(LoginMode::kStartup, nullptr) || TerminationRequested()) return 0;

  g_frame = std::make_unique<CMainFrame>(g_frameOptions);
  if (g_frame->OnCreate() != 0 || TerminationRequested()) return 0;
  g_frame->SetAppTitle(m_strAppName);
  g_frame->RegisterAppWindow();
  g_frame->RestoreGeometry();
  g_frame->showMaximized();
  g_frame->RestoreLayout();

  g_frame->AddOperationLog(LoginLogEntry(m_strCurUser));
  return 1;
}

int COV_SentinelApp::ExitInstance() {
  g_frame.reset();
  if (m_bLibraryStarted) {
    OVNET_Cleanup();
    m_bLibraryStarted = 0;
  }
  WriteLog("system exit!");
  db::CloseSystemDb();
  db::CloseAlarmDb();
  g_instance.Release();
  return 0;
}

}  // namespace vimra
