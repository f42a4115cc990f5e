// Search: finds the suite's devices on the local networks, changes their
// addresses and Wi-Fi settings, and hands chosen ones to the client.
#include "SearchApp.h"

int main(int argc, char** argv) { return vimra::search::RunSearch(argc, argv); }
