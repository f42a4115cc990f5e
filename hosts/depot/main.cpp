/*
 * Hands the command line to RunDepot and returns its result as the exit code.
 */
#include "DepotApp.h"

int main(int argc, char** argv) { return vimra::depot::RunDepot(argc, argv); }
