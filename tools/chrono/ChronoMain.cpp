// Chrono: sets the clocks of chosen devices to this machine's time.
#include "ChronoApp.h"

int main(int argc, char** argv) { return vimra::chrono::RunChrono(argc, argv); }
