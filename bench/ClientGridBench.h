// bench_client_grid: the CPU cost of the client's live-view grid filled
// with cameras of the device simulator (ClientGridBench.cpp says what it
// measures).
#pragma once

namespace vimra::bench {

int RunClientGridBench(int argc, char** argv);

}  // namespace vimra::bench
