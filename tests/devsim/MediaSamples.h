// The media samples of tests/data as the simulator sends them: H.264 access
// units, JPEG frames taken apart into what RTP/JPEG carries, and coded
// 8 kHz audio. Tests read them too, to compare what a client received.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vimra::devsim {

// The folder of the samples (tests/data of the source tree unless the
// options name another).
std::string DefaultMediaDir();

// One H.264 access unit: its NAL units without start codes, the slices of
// one picture with the parameter sets and SEI before them.
using AccessUnit = std::vector<std::string>;
bool ReadH264AccessUnits(const std::string& path, std::vector<AccessUnit>* units);
// The access unit as a client assembles it: each NAL unit after 00 00 00 01.
std::string AnnexB(const AccessUnit& unit);
// Every access unit of the file as a client assembles it.
bool ReadH264Pictures(const std::string& path, std::vector<std::string>* pictures);

// One baseline JPEG frame as RTP/JPEG sends it.
struct JpegFrame {
  int width = 0;
  int height = 0;
  uint8_t type = 0;  // 0 (4:2:2) or 1 (4:2:0), plus 64 with restart markers
  uint16_t restartInterval = 0;
  std::string lumaTable;  // 64 bytes, as the DQT segment holds them
  std::string chromaTable;
  std::string scan;  // everything after the SOS segment, EOI included
  std::string file;  // the whole frame as the sample holds it
};
// False when the file holds no frame, or a frame that RTP/JPEG cannot
// carry (not baseline, not three components, sampling other than 4:2:2 or
// 4:2:0, 16-bit tables).
bool ReadJpegFrames(const std::string& path, std::vector<JpegFrame>* frames);

// The MPEG-4 Part 2 sample as whole frames: each video object plane with
// the stream headers in front of it, as a push stream or a record file
// hands them on.
bool ReadMpeg4Frames(const std::string& path, std::vector<std::string>* frames);

// Coded audio for an SDP audio name ("PCMU", "PCMA", "G726-16" ... "-40"):
// the RTP payload type, the voice codec code and the coded bytes of the
// 8 kHz sample; 20 ms are 160 samples.
struct AudioSample {
  int payloadType = 0;
  int codec = 0;
  int bytesPer20Ms = 0;
  std::string coded;
};
bool ReadAudioSample(const std::string& mediaDir, const std::string& name, AudioSample* sample);

// The sample of the video kind the options name (the four-slice H.264
// sample with `multiSlice`).
std::string VideoSamplePath(const std::string& mediaDir, const std::string& video, int jpegType,
                            bool multiSlice = false);

}  // namespace vimra::devsim
