// The client program: the Qt application, start-up, the message loop and
// exit. The executable's main only calls ClientMain.
#pragma once

namespace vimra {

// The class under which a client registers its program folder (the title)
// with the window registry, so that a second start on that folder finds it.
inline constexpr char kAppWindowClass[] = "VIMRAAPP";
// The client's lock in the program folder's Data/: one client per folder.
inline constexpr char kClientLockFile[] = "client.lock";

class CMainFrame;
struct FrameOptions;

// Runs the client; the process's exit status. Uses the Qt application
// object when one exists already (tests), else makes one.
int ClientMain(int argc, char** argv);
// The same with the main frame built with these options (tests).
int ClientMain(int argc, char** argv, const FrameOptions& frameOptions);

// The main frame while it exists.
CMainFrame* MainFrame();

// True once a termination signal (SIGTERM, SIGINT, SIGHUP) asked the
// client to end.
bool TerminationRequested();

}  // namespace vimra
