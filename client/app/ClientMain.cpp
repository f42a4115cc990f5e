// The program around start-up: the display check, the Qt application, the
// termination signals and the message loop.
//
// Threads: the signal handler only writes one byte to a pipe; the
// user-interface thread reads it through a socket notifier and closes the
// client the way the close does, without asking.
#include "ClientMain.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CMainFrame.h"
#include "COV_SentinelApp.h"

namespace vimra {

namespace {

int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_terminate{false};
bool g_openingDisplay = false;  // while the Qt application is made

void OnSignal(int) {
  const char byte = 1;
  (void)!write(g_signalPipe[1], &byte, 1);
}

void OnTermination() {
  char drain[16];
  while (read(g_signalPipe[0], drain, sizeof drain) > 0) {}
  g_terminate = true;
  if (CMainFrame* frame = MainFrame()) {
    frame->CloseForShutdown();
  } else {
    // Start-up: the dialog that runs ends, and start-up ends after it.
    QCoreApplication::exit(0);
  }
}

// Without a display Qt gives up with a message of its own; say plainly
// what is missing instead.
void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg && g_openingDisplay) {
    std::fprintf(stderr,
                 "Vimra: no graphical display can be opened (%s).\n"
                 "Start the client inside an X11 desktop session, or set DISPLAY to a running X server.\n",
                 qPrintable(text));
    std::_Exit(1);
  }
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

bool TerminationRequested() { return g_terminate.load(); }

// Start-up builds the main frame with these (Startup.cpp).
void SetFrameOptions(const FrameOptions& options);

int ClientMain(int argc, char** argv) { return ClientMain(argc, argv, FrameOptions()); }

int ClientMain(int argc, char** argv, const FrameOptions& frameOptions) {
  SetFrameOptions(frameOptions);
  std::unique_ptr<QApplication> ownApp;
  if (!QCoreApplication::instance()) {
    // The client's windows need X11 (Qt's xcb platform): monitor placement,
    // staying on top and raising windows.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if (std::strncmp(platform, "xcb", 3) == 0 && (!display || !*display)) {
      std::fprintf(stderr,
                   "Vimra: no graphical display (DISPLAY is not set).\n"
                   "Start the client inside an X11 desktop session, or set DISPLAY to a running X server.\n");
      return 1;
    }
    qInstallMessageHandler(OnQtMessage);
    g_openingDisplay = true;
    ownApp = std::make_unique<QApplication>(argc, argv);
    g_openingDisplay = false;
  }
  // The frame's close ends the message loop itself; a message box that
  // closes during start-up must not.
  QApplication::setQuitOnLastWindowClosed(false);

  g_terminate = false;
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previous[3] = {};
  const int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] { OnTermination(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &previous[i]);
  }

  int code = 0;
  if (theApp.InitInstance()) code = QApplication::exec();
  theApp.ExitInstance();

  if (notifier) {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
    notifier.reset();
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  return code;
}

}  // namespace vimra
