// The record player program: start-up, the run of its main window, exit.
#pragma once

#include <memory>
#include <string>

namespace vimra::ipc {
class WindowRegistration;
}

namespace vimra::replayer {

class CMainFrame;

// The language pack with the tool file "Replayer.ini", the system
// database (10 attempts), the player engine, the main window; runs until
// the window closes. Every start opens a new player.
int RunReplayer(int argc, char** argv);

// Registers the frame with the suite's window registry under its title:
// the client finds it there, and an outside controller hands it copied
// data (34357, 34358) and message 1325. Requests reach the frame on the
// user-interface thread.
std::unique_ptr<ipc::WindowRegistration> RegisterPlayerWindow(CMainFrame& frame, const std::string& title);

inline constexpr char kPlayerWindowClass[] = "COVPlayerFrame";

}  // namespace vimra::replayer
