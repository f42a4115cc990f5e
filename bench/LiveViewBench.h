// bench_live_view: the CPU cost of live video in the client's panes.
//
// Plays N simulated live H.264 streams (the samples of tests/data, 25 frames
// a second, looped) into N offscreen video widgets through the library's
// display path (decode, surfaces, overlay, widget paint), and prints the CPU
// time spent per second of video per stream beside the CPU time that
// `ffmpeg -threads 1 -i SAMPLE -f null -` needs to decode the same video.
// Also says whether every stream kept up in real time.
//
//   bench_live_view [--sample FILE]... [--streams N,N,...] [--seconds S]
//                   [--window WxH]
#pragma once

namespace vimra::bench {

int RunLiveViewBench(int argc, char** argv);

}  // namespace vimra::bench
