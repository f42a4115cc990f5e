/*
 * Runs bench_client_grid: passes the command line to RunClientGridBench, returning its exit
 * status.
 */
#include "ClientGridBench.h"

int main(int argc, char** argv) { return vimra::bench::RunClientGridBench(argc, argv); }
