#include "HeraldApp.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>

#include "COVTriggerDlg.h"
#include "Database.h"
#include "HeraldFiles.h"
#include "HeraldStrings.h"
#include "LangPack.h"
#include "Util.h"
#include "VideoWidget.h"
#include "Window.h"
#include "WindowFront.h"

namespace vimra::herald {

namespace {
// The largest alarm mark block; a larger one is ignored.
constexpr size_t kMaxAlarmBlock = 255;
std::atomic<int> g_threadLocale{0};
}  // namespace

void LoadHeraldLanguage() {
  lang::SetBuiltinStrings(kHeraldStrings, kHeraldStringCount);
  lang::SetToolIni("Broadcast.ini");
  lang::LoadLanguage();
}

std::optional<int> ApplyThreadLocale() {
  const std::optional<int> locale = ThreadLocaleFromIni(ConfigIniPath());
  if (!locale) return std::nullopt;
  g_threadLocale = *locale;
  // The program's texts are those of its locale where a file has them.
  lang::SelectLanguage(*locale);
  return locale;
}

int CurrentThreadLocale() { return g_threadLocale.load(); }

std::unique_ptr<ipc::WindowRegistration> RegisterHeraldWindow(COVTriggerDlg& dialog) {
  QPointer<COVTriggerDlg> target(&dialog);
  // The handlers run on the registry's thread: they only hand the request
  // to the user-interface thread.
  auto onGui = [target](auto work) {
    QMetaObject::invokeMethod(
        target.data(),
        [target, work] {
          if (target) work(*target);
        },
        Qt::QueuedConnection);
  };
  ipc::WindowHandlers handlers;
  handlers.raise = QueuedRaise(&dialog);
  handlers.copyData = [onGui](uint64_t marks, const std::string& bytes) {
    if (bytes.size() > kMaxAlarmBlock) return true;  // taken and ignored
    onGui([marks, bytes](COVTriggerDlg& d) { d.CopyData(marks, bytes); });
    return true;
  };
  const WindowHandle window = dialog.Binding().Handle();
  handlers.post = [window](uint32_t msg, uint64_t, int64_t) {
    return msg == WM_DOOR_POLL && PostWindowMessage(window, WM_DOOR_POLL, 0, 0);
  };
  return ipc::RegisterWindow(kWindowClass, dialog.windowTitle().toStdString(), std::move(handlers));
}

bool RaiseRunningHerald() { return ipc::RaiseFileInstance(ipc::ProgramFolderLockFile(GetAppDir(), kLockFile), true); }

int RunHerald(int argc, char** argv) {
  LoadHeraldLanguage();
  // One instance per program folder, whatever the runtime folder: a second
  // start shows the first one's window. When the lock cannot be used at
  // all the tool still runs.
  ipc::SingleInstance instance;
  if (instance.AcquireProgramFolder(GetAppDir(), kLockFile) == ipc::SingleInstance::Result::kRunning) {
    RaiseRunningHerald();
    return 0;
  }
  ApplyThreadLocale();
  QApplication app(argc, argv);
  app.setApplicationName(kAppName);
  int status = 0;
  {
    COVTriggerDlg dialog;
    dialog.InitDialog();
    const auto registration = RegisterHeraldWindow(dialog);
    if (registration) instance.Publish(*registration);
    status = dialog.exec();
  }
  db::CloseSystemDb();
  return status;
}

}  // namespace vimra::herald
