// The record file server host program: start-up and the run of its window.
#pragma once

namespace vimra::depot {

// Sets up the language pack (tool file "Depot.ini") and the databases of a
// new installation, shows the window and runs until the user exits.
int RunDepot(int argc, char** argv);

}  // namespace vimra::depot
