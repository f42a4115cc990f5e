/*
 * Reads the sample files whole and cuts them into what the simulator sends. It splits H.264 byte
 * streams into access units and MPEG-4 Part 2 streams into frames. It takes JPEG files apart into
 * frames with their quantisation tables and scan, and turns audio into coded bytes. Each reader
 * returns false on an unreadable file, and each video reader also fails when it finds nothing.
 * Audio with no coded file in the table is coded here from the 8 kHz WAV through the voice
 * engine's encoder. VideoSamplePath maps the options onto the sample names.
 */
#include "MediaSamples.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "VoiceEngine.h"

namespace vimra::devsim {

namespace {

bool ReadAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

uint8_t Byte(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }
uint16_t Be16(const std::string& s, size_t i) { return static_cast<uint16_t>((Byte(s, i) << 8) | Byte(s, i + 1)); }
// The top byte is widened before its shift, since an int shifted left by 24 cannot hold bytes
// above 0x7F.
uint32_t Le32(const std::string& s, size_t i) {
  return Byte(s, i) | (Byte(s, i + 1) << 8) | (Byte(s, i + 2) << 16) | (static_cast<uint32_t>(Byte(s, i + 3)) << 24);
}

// Takes one JPEG frame apart from `pos` (at its SOI); `*next` becomes the
// position after its EOI (or the end of the file).
bool ParseJpeg(const std::string& file, size_t pos, JpegFrame* f, size_t* next) {
  // end shrinks to just past the EOI once the scan is found, so both scan and file stop there.
  size_t end = file.size();
  std::string tables[4];
  int tableOfComponent[3] = {-1, -1, -1};
  uint8_t lumaSampling = 0;
  bool frameSeen = false;
  // pos points at FF D8, and the first segment starts right after it.
  size_t i = pos + 2;
  while (i + 4 <= end) {
    if (Byte(file, i) != 0xFF) return false;
    const uint8_t marker = Byte(file, i + 1);
    // A segment's length counts its own two bytes but not the marker, so a segment spans 2 +
    // length bytes, the step taken at the end of the loop.
    const size_t length = Be16(file, i + 2);
    if (length < 2 || i + 2 + length > end) return false;
    const size_t body = i + 4;
    const size_t bodyLength = length - 2;
    if (marker == 0xDB) {
      // A DQT segment may hold several 65-byte tables: a byte of precision (high nibble, 0 for
      // 8-bit) and slot (low nibble, 0 to 3), then 64 values. A later table in a slot replaces an
      // earlier one.
      for (size_t t = body; t < body + bodyLength; t += 65) {
        const uint8_t pq = Byte(file, t);
        if ((pq >> 4) != 0 || (pq & 0xF) > 3 || t + 65 > body + bodyLength) return false;
        tables[pq & 0xF] = file.substr(t + 1, 64);
      }
    } else if (marker == 0xC0) {
      // A baseline frame header for three components is 15 bytes: precision 8, height, width,
      // component count 3, then id, sampling and table slot for each component.
      if (bodyLength != 15 || Byte(file, body) != 8 || Byte(file, body + 5) != 3) return false;
      f->height = Be16(file, body + 1);
      f->width = Be16(file, body + 3);
      // Only the first component's sampling may vary: 0x21 is 4:2:2 and 0x22 is 4:2:0, while both
      // chroma components must be 0x11.
      lumaSampling = Byte(file, body + 7);
      for (int c = 0; c < 3; ++c) tableOfComponent[c] = Byte(file, body + 8 + 3 * c);
      if (Byte(file, body + 10) != 0x11 || Byte(file, body + 13) != 0x11) return false;
      frameSeen = true;
    } else if (marker == 0xC1 || marker == 0xC2 || marker == 0xC3 || marker == 0xC9 || marker == 0xCA) {
      return false;  // not baseline
    } else if (marker == 0xDD) {
      // A DRI segment must come before the scan to count; without one the interval stays 0.
      f->restartInterval = Be16(file, body);
    } else if (marker == 0xDA) {
      if (!frameSeen || (lumaSampling != 0x21 && lumaSampling != 0x22)) return false;
      // One chroma table serves both chroma components, so they must name the same slot.
      if (tableOfComponent[1] != tableOfComponent[2]) return false;
      f->lumaTable = tables[tableOfComponent[0] & 3];
      f->chromaTable = tables[tableOfComponent[1] & 3];
      // A slot no DQT segment filled is empty and fails this check.
      if (f->lumaTable.size() != 64 || f->chromaTable.size() != 64) return false;
      // E.g. 4:2:0 with a restart interval gives 1 + 64 = 65; 4:2:2 without one gives 0.
      f->type = static_cast<uint8_t>((lumaSampling == 0x22 ? 1 : 0) + (f->restartInterval ? 64 : 0));
      // Entropy-coded data never holds FF D9 (an FF there is followed by 00
      // or a restart marker), so the first one ends the frame.
      const size_t eoi = file.find(std::string("\xFF\xD9", 2), body + bodyLength);
      // Without an EOI the frame and its scan run to the end of the file.
      if (eoi != std::string::npos) end = eoi + 2;
      f->scan = file.substr(body + bodyLength, end - (body + bodyLength));
      f->file = file.substr(pos, end - pos);
      *next = end;
      return true;
    }
    // APPn, DHT, COM and any other segment are stepped over unread.
    i += 2 + length;
  }
  // Running out of segments before an SOS means no frame.
  return false;
}

}  // namespace

std::string DefaultMediaDir() { return VIMRA_DEVSIM_MEDIA_DIR; }

bool ReadH264AccessUnits(const std::string& path, std::vector<AccessUnit>* units) {
  std::string data;
  if (!ReadAll(path, &data)) return false;
  units->clear();
  // NAL units lie between 00 00 01 prefixes; zero bytes before a prefix
  // belong to the byte stream, not to the unit before it.
  std::vector<std::string> nals;
  // Bytes before the first 00 00 01 belong to no unit.
  size_t start = data.find(std::string("\0\0\1", 3));
  while (start != std::string::npos) {
    start += 3;
    size_t next = data.find(std::string("\0\0\1", 3), start);
    size_t end = next == std::string::npos ? data.size() : next;
    while (end > start && data[end - 1] == 0) --end;
    if (end > start) nals.push_back(data.substr(start, end - start));
    start = next;
  }
  // A picture's slices follow each other; the next picture begins with a
  // parameter set, SEI or delimiter, or with a slice whose first macroblock
  // is 0 (first_mb_in_slice, the first ue(v) after the header: a 1 bit).
  AccessUnit unit;
  bool hasSlice = false;
  for (std::string& nal : nals) {
    const int type = Byte(nal, 0) & 0x1F;
    const bool slice = type == 1 || type == 5;
    const bool begins = slice ? nal.size() > 1 && (Byte(nal, 1) & 0x80) : (type >= 6 && type <= 9);
    // A unit is cut only once it holds a slice, so parameter sets and SEI before the first slice
    // stay with it. SPS, PPS, IDR slice, a non-first slice, then a first slice gives [SPS, PPS,
    // IDR, slice] and [slice].
    if (hasSlice && begins) {
      units->push_back(std::move(unit));
      unit.clear();
      hasSlice = false;
    }
    // Other types, such as filler data, neither begin a unit nor count as a slice; they join the
    // unit at hand.
    unit.push_back(std::move(nal));
    hasSlice = hasSlice || slice;
  }
  // A tail with no slice, such as a delimiter after the last picture, is left out.
  if (hasSlice) units->push_back(std::move(unit));
  return !units->empty();
}

std::string AnnexB(const AccessUnit& unit) {
  std::string out;
  for (const std::string& nal : unit) out += std::string("\0\0\0\1", 4) + nal;
  return out;
}

bool ReadH264Pictures(const std::string& path, std::vector<std::string>* pictures) {
  std::vector<AccessUnit> units;
  if (!ReadH264AccessUnits(path, &units)) return false;
  pictures->clear();
  for (const AccessUnit& u : units) pictures->push_back(AnnexB(u));
  return true;
}

bool ReadMpeg4Frames(const std::string& path, std::vector<std::string>* frames) {
  std::string data;
  if (!ReadAll(path, &data)) return false;
  frames->clear();
  // Once a frame holds a video object plane (start code 00 00 01 B6), the
  // next start code begins the next frame.
  const std::string prefix("\0\0\1", 3);
  // Bytes before the first start code belong to no frame.
  size_t frameStart = data.find(prefix);
  bool hasPlane = false;
  // E.g. start codes B0, B5, 00, 20, B6, B6 give one frame from the B0 to just before the second
  // B6, and the second B6 begins the next frame.
  for (size_t pos = frameStart; pos != std::string::npos; pos = data.find(prefix, pos + 3)) {
    if (hasPlane) {
      frames->push_back(data.substr(frameStart, pos - frameStart));
      frameStart = pos;
      hasPlane = false;
    }
    // At a start code ending the data, pos + 3 equals size(), where std::string's operator[] gives
    // the terminating NUL.
    if (Byte(data, pos + 3) == 0xB6) hasPlane = true;
  }
  // Whatever follows the last cut becomes the last frame, with or without a plane.
  if (frameStart != std::string::npos && frameStart < data.size()) frames->push_back(data.substr(frameStart));
  return !frames->empty();
}

bool ReadJpegFrames(const std::string& path, std::vector<JpegFrame>* frames) {
  std::string data;
  if (!ReadAll(path, &data)) return false;
  frames->clear();
  const std::string soi("\xFF\xD8", 2);
  size_t pos = data.find(soi);
  while (pos != std::string::npos) {
    JpegFrame frame;
    size_t next = 0;
    // One frame RTP/JPEG cannot carry fails the whole file.
    if (!ParseJpeg(data, pos, &frame, &next)) return false;
    frames->push_back(std::move(frame));
    // The search goes on from the end of the frame just read, so its bytes are never searched
    // again.
    pos = data.find(soi, next);
  }
  return !frames->empty();
}

bool ReadAudioSample(const std::string& mediaDir, const std::string& name, AudioSample* sample) {
  struct Kind {
    const char* name;
    int payloadType;
    int codec;
    const char* file;  // null: coded here from the PCM sample
  };
  // The G726 rates share payload type 97; only G726-32 has a coded file, and the other rates are
  // coded from the WAV below.
  static const Kind kKinds[] = {
      {"PCMA", 8, kAudioG711A, "audio_8k.alaw"},
      {"PCMU", 0, kAudioG711U, "audio_8k.mulaw"},
      {"G726-16", 97, kAudioG726_16, nullptr},
      {"G726-24", 97, kAudioG726_24, nullptr},
      {"G726-32", 97, kAudioG726_32, "audio_8k_g726_32.g726"},
      {"G726-40", 97, kAudioG726_40, nullptr},
  };
  for (const Kind& k : kKinds) {
    if (name != k.name) continue;
    sample->payloadType = k.payloadType;
    sample->codec = k.codec;
    // 160 samples at the codec's bits each: 4 bits per sample give 80 bytes, 8 bits give 160.
    sample->bytesPer20Ms = 160 * VoiceCodeBits(k.codec) / 8;
    // A coded file is taken as it is, whatever its length.
    if (k.file) return ReadAll(mediaDir + "/" + k.file, &sample->coded);

    // The WAV's "data" chunk, 16-bit mono, coded 20 ms at a time.
    std::string wav;
    if (!ReadAll(mediaDir + "/audio_8k.wav", &wav) || wav.size() < 12) return false;
    // Chunks follow the 12-byte RIFF header, each with a 4-byte id, a little-endian size and
    // padding to an even length. A 25-byte chunk is stepped over as 8 + 25 + 1 = 34 bytes, and no
    // format chunk is read.
    size_t i = 12;
    std::string pcm;
    while (i + 8 <= wav.size()) {
      const uint32_t size = Le32(wav, i + 4);
      if (wav.compare(i, 4, "data") == 0) {
        // A size past the end of the file is cut to what the file holds.
        pcm = wav.substr(i + 8, std::min<size_t>(size, wav.size() - i - 8));
        break;
      }
      i += 8 + size + (size & 1);
    }
    VoiceEncState state;
    // An absent or empty data chunk fails, as does an encoder that will not reset for the codec.
    if (pcm.empty() || HI_VOICE_EncReset(&state, k.codec) != 0) return false;
    sample->coded.clear();
    // 320 bytes are 160 little-endian samples, 20 ms at 8 kHz; a last part shorter than that is
    // not coded.
    for (size_t p = 0; p + 320 <= pcm.size(); p += 320) {
      int16_t samples[160];
      for (int s = 0; s < 160; ++s)
        samples[s] = static_cast<int16_t>(Byte(pcm, p + 2 * s) | (Byte(pcm, p + 2 * s + 1) << 8));
      uint8_t frame[4 + 160];
      int frameBytes = 0;
      if (HI_VOICE_EncodeFrame(&state, samples, 160, frame, sizeof frame, &frameBytes) != 0) return false;
      // The frame buffer holds 4 bytes in front of the coded data, and only what follows them is
      // kept, so each 20 ms adds frameBytes - 4 bytes.
      sample->coded.append(reinterpret_cast<const char*>(frame) + 4, static_cast<size_t>(frameBytes - 4));
    }
    return true;
  }
  // A name not in the table fails and leaves sample untouched.
  return false;
}

std::string VideoSamplePath(const std::string& mediaDir, const std::string& video, int jpegType, bool multiSlice) {
  // Any video name but JPEG gets an H.264 sample.
  if (video != "JPEG") return mediaDir + (multiSlice ? "/h264_704x576_slices.h264" : "/h264_704x576.h264");
  // jpegType 65: 65 & 0x3F is 1, so "420", and 65 ≥ 64 adds "_rst", giving
  // rtpjpeg_352x288_420_rst.mjpeg. jpegType 0 gives rtpjpeg_352x288_422.mjpeg.
  const char* sampling = (jpegType & 0x3F) == 0 ? "422" : "420";
  return mediaDir + "/rtpjpeg_352x288_" + sampling + (jpegType >= 64 ? "_rst" : "") + ".mjpeg";
}

}  // namespace vimra::devsim
