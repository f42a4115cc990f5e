// The client's start-up in its fixed order and its exit. Everything here
// runs on the user-interface thread; a termination signal during start-up
// ends the start after the step in progress.
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "WindowFront.h"

namespace vimra {

namespace {

// Held for the life of the process; the system drops it when the process
// ends in any way.
ipc::SingleInstance g_instance;
// How a second start on the same program folder finds this client.
std::unique_ptr<ipc::WindowRegistration> g_appWindow;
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

// Start-up says these before it loads the language for good.
void EarlyMessage(const std::function<std::string()>& text) {
  lang::LoadLanguage();
  AppMessageBox(text());
}

// The program folder as the kernel names it, so that every spelling of it
// (through a link, a relative VIMRA_HOME) names the same client.
std::string ProgramFolderKey() {
  const std::string dir = GetAppDirNoSep();
  char* real = realpath(dir.c_str(), nullptr);
  if (!real) return dir;
  std::string key = real;
  std::free(real);
  return key;
}

// Registered from the start, so that a second start finds this client
// while it still asks for the login as well.
void RegisterProgramFolder() {
  ipc::WindowHandlers handlers;
  // Runs on the registry's thread: the user-interface thread does the
  // raising, with whatever window the client shows then.
  handlers.raise = [](bool showNormal) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [showNormal] {
          CMainFrame* frame = MainFrame();
          if (frame && frame->isVisible()) BringWindowToFront(frame, showNormal);
          if (QWidget* dialog = QApplication::activeModalWidget()) BringWindowToFront(dialog, false);
        },
        Qt::QueuedConnection);
  };
  handlers.post = [](uint32_t, uint64_t, int64_t) { return false; };
  handlers.copyData = [](uint64_t, const std::string&) { return false; };
  g_appWindow = ipc::RegisterWindow(kAppWindowClass, ProgramFolderKey(), std::move(handlers));
}

std::string RuntimeFolderMessage(const ipc::RuntimeDirProblem& problem) {
  using Reason = ipc::RuntimeDirProblem::Reason;
  std::string why;
  switch (problem.reason) {
    case Reason::kNone: return {};
    case Reason::kUnusable: why = lang::LangFormat(1725, "%s", std::strerror(problem.error)); break;
    case Reason::kLink: why = lang::GetLangString(1721); break;
    case Reason::kNotFolder: why = lang::GetLangString(1722); break;
    case Reason::kOtherOwner: why = lang::LangFormat(1723, "%u", static_cast<unsigned>(problem.owner)); break;
    case Reason::kMode: {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", problem.mode);
      why = lang::LangFormat(1724, "%s", mode);
      break;
    }
  }
  return lang::LangFormat(1720, "%s%s", problem.folder.c_str(), why.c_str());
}

}  // namespace

CMainFrame* MainFrame() { return g_frame.get(); }

void SetFrameOptions(const FrameOptions& options) { g_frameOptions = options; }

int COV_SentinelApp::InitInstance() {
  // The application name titles the window; the language commands change
  // it.
  m_strAppName = ReadIni("STRING", "Client", 127, "Vimra_Pro");

  // The program folder holds the lock, so it must take a file.
  if (access(GetAppDir().c_str(), W_OK) != 0) {
    EarlyMessage([] { return lang::LangFormat(1727, "%s", GetAppDir().c_str()); });
    return 0;
  }

  // One client per program folder, whatever its title or the runtime
  // folder: a second start brings the first one to the front, through the
  // window the first named in the lock file, and ends without touching
  // anything else.
  const std::string lockFile = ipc::ProgramFolderLockFile(GetAppDir(), kClientLockFile);
  int lockError = 0;
  const ipc::SingleInstance::Result instance =
      g_instance.AcquireProgramFolder(GetAppDir(), kClientLockFile, &lockError);
  if (instance == ipc::SingleInstance::Result::kUnavailable) {
    EarlyMessage([&] { return lang::LangFormat(1726, "%s%s", lockFile.c_str(), std::strerror(lockError)); });
    return 0;
  }
  if (instance == ipc::SingleInstance::Result::kRunning) {
    // The first has no window to reach (its runtime folder was refused) or
    // is on its way out: the user learns why nothing comes to the front.
    if (!ipc::RaiseFileInstance(lockFile, true))
      EarlyMessage([] { return lang::LangFormat(1729, "%s", GetAppDirNoSep().c_str()); });
    return 0;
  }
  ipc::RuntimeDirProblem runtimeProblem;
  ipc::RuntimeDir(&runtimeProblem);
  RegisterProgramFolder();
  if (g_appWindow) g_instance.Publish(*g_appWindow);
  if (!g_appWindow && runtimeProblem.reason != ipc::RuntimeDirProblem::Reason::kNone)
    EarlyMessage([&] { return RuntimeFolderMessage(runtimeProblem); });

  m_strCurrentLogo = ReadIni("LOGOLIST", "CurrentLogo", 256, nullptr);
  InitLogDir();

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
    AppMessageBox(lang::LangFormat(1728, "%s", (GetAppDir() + "Data").c_str()));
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
  // A start that found this program folder's client running ends here
  // too: the daily log is that client's, and it has not exited.
  if (g_instance.IsHeld()) WriteLog("system exit!");
  db::CloseSystemDb();
  db::CloseAlarmDb();
  g_appWindow.reset();
  g_instance.Release();
  return 0;
}

}  // namespace vimra
