/*
 * Hands the command line to RunReplayer and returns its exit status.
 */
#include "ReplayerApp.h"

int main(int argc, char** argv) { return vimra::replayer::RunReplayer(argc, argv); }
