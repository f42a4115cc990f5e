// Cuts the media samples of tests/data into the whole coded frames a
// camera sends one at a time (and a receiver puts into the video conduit):
// H.264 access units with their start codes, JPEG pictures, MPEG-4 video
// object planes with the headers in front of them.
#pragma once

#include <string>
#include <vector>

namespace vimra::devsim {

// Annex B H.264: a frame begins at an access unit delimiter, a parameter
// set or SEI, or the first slice of a picture, once the frame so far holds
// a slice.
std::vector<std::string> SplitH264Frames(const std::string& stream);
// Concatenated JPEG pictures: each begins with its SOI marker.
std::vector<std::string> SplitJpegFrames(const std::string& stream);
// An MPEG-4 Part 2 elementary stream: once a frame holds a video object
// plane, the next start code begins the next frame.
std::vector<std::string> SplitMpeg4Frames(const std::string& stream);

}  // namespace vimra::devsim
