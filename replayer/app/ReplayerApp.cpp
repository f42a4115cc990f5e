/*
 * Starts the record player. It sets up the Qt application and the language texts, opens the system
 * database, then builds the player engine and the main frame and registers the frame so outside
 * programs can reach it. Registry requests arrive on another thread and are queued onto the frame
 * through a guarded pointer, so a request that lands after the frame is gone does nothing. The
 * database is closed only after the registration, the frame and the player have left their scope.
 */
#include "ReplayerApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "CMainFrame.h"
#include "COVPlayerView.h"
#include "Database.h"
#include "Ipc.h"
#include "LangPack.h"
#include "PlayerInputs.h"
#include "ReplayerSettings.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "WindowFront.h"

namespace vimra::replayer {

namespace {
constexpr int kDbAttempts = 10;
}

std::unique_ptr<ipc::WindowRegistration> RegisterPlayerWindow(CMainFrame& frame, const std::string& title) {
  // QPointer becomes null when the frame is destroyed, and each queued lambda checks it before
  // touching the frame.
  QPointer<CMainFrame> target(&frame);
  ipc::WindowHandlers handlers;
  // These run on the registry's thread: they only hand the request over.
  handlers.raise = QueuedRaise(&frame);
  handlers.post = [target](uint32_t msg, uint64_t, int64_t) {
    // Any other message returns false without queueing anything.
    if (msg != WM_PLAY_SHARED_FILE) return false;
    QMetaObject::invokeMethod(
        target.data(),
        [target] {
          if (target) target->View()->PlaySharedFile();
        },
        Qt::QueuedConnection);
    return true;
  };
  handlers.copyData = [target](uint64_t dwData, const std::string& bytes) {
    // Only the two copy-data kinds with a non-empty payload are queued. The lambda captures bytes
    // by value, so the queued call holds its own string.
    if ((dwData != COPYDATA_REC_SERVER && dwData != COPYDATA_CLIENT_TAG) || bytes.empty()) return false;
    QMetaObject::invokeMethod(
        target.data(),
        [target, dwData, bytes] {
          if (target) target->OnCopyData(dwData, bytes);
        },
        Qt::QueuedConnection);
    return true;
  };
  return ipc::RegisterWindow(kPlayerWindowClass, title, std::move(handlers));
}

int RunReplayer(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("Replayer");
  std::vector<std::string> args(argv, argv + argc);
  const std::string commandLine = BuildCommandLine(args);

  lang::SetBuiltinStrings(kReplayerStrings, kReplayerStringCount);
  lang::SetToolIni("Replayer.ini");
  lang::LoadLanguage();

  // If the database still cannot be opened after kDbAttempts tries, the error text is shown and
  // the program exits with status 1 before any window exists.
  if (!db::OpenSystemDbForTool(kDbAttempts, "Connect system mdb failed!",
                               [](const std::string& text) { QMessageBox::critical(nullptr, "Replayer", Q(text)); }))
    return 1;

  int status = 0;
  {
    COVAVPlayer player;
    player.OV_Initial(0);
    CMainFrame frame(player, commandLine);
    const std::string title = PlayerWindowTitle();
    frame.setWindowTitle(Q(title));
    frame.showMaximized();
    frame.View()->InitialUpdate(commandLine);
    // Declared last in the scope, so it is destroyed first: the registration ends before the frame
    // and the player do.
    const auto registration = RegisterPlayerWindow(frame, title);
    status = app.exec();
  }
  db::CloseSystemDb();
  return status;
}

}  // namespace vimra::replayer
