/*
 * Runs bench_live_view: passes the command line to RunLiveViewBench, returning its exit status.
 */
#include "LiveViewBench.h"

int main(int argc, char** argv) { return vimra::bench::RunLiveViewBench(argc, argv); }
