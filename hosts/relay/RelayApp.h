// The relay host program: start-up and the run of its window.
#pragma once

namespace vimra::relay {

// One instance per user; the language pack (tool file "Relay.ini"); the
// databases of a new installation and the system database (12 attempts,
// else "connect database failed" with why, and the end); the relay engine
// around the window, which runs until the user exits.
int RunRelay(int argc, char** argv);

}  // namespace vimra::relay
