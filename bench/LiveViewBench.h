// bench_live_view: the CPU cost of live video in the client's panes.
//
// Plays N simulated live H.264 streams (the samples of tests/data, 25 frames
// a second, looped) into N offscreen video widgets, and prints the CPU time
// spent per second of video per stream beside the CPU time that
// `ffmpeg -threads 1 -i SAMPLE -f null -` needs to decode the same video.
// Also says whether every stream kept up in real time. By default the
// devsim program streams RTP and N library clients receive, decode and show
// it; with --source conduit the frames go straight into the display path
// (decode, surfaces, overlay, widget paint).
//
//   bench_live_view [--source devsim|conduit] [--sample FILE]...
//                   [--streams N,N,...] [--seconds S] [--window WxH]
#pragma once

namespace vimra::bench {

int RunLiveViewBench(int argc, char** argv);

}  // namespace vimra::bench
