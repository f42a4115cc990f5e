/*
 * Writes the JPEG markers that turn a frame's RTP/JPEG scan data into a complete baseline file.
 * They go out in this order: start of image, both quantisation tables, an optional restart
 * interval, the frame header, the four Huffman tables and the scan header. Writer appends bytes at
 * a moving pointer and measures how far it got, so the returned length is exactly what was
 * written.
 */
#include "JpegHeader.h"

#include <cstring>
#include <initializer_list>

#include "ByteOrder.h"
#include "JpegTables.h"

namespace vimra::vidlink {

namespace {

// Writer never checks room; the caller's buffer must hold kJpegHeaderWithRestartSize bytes.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out), start_(out) {}
  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) *p_++ = b;
  }
  void Copy(const uint8_t* data, size_t n) {
    std::memcpy(p_, data, n);
    p_ += n;
  }
  void Be16(uint16_t v) {
    PutBe16(p_, v);
    p_ += 2;
  }
  int32_t Length() const { return static_cast<int32_t>(p_ - start_); }

 private:
  uint8_t* p_;
  uint8_t* start_;
};

void QuantTable(Writer& w, uint8_t id, const uint8_t* table) {
  // DQT length 0x43 is 2 + 1 + 64: the length field, the precision/id byte and 64 8-bit values.
  w.Bytes({0xFF, 0xDB, 0x00, 0x43, id});
  w.Copy(table, kJpegQuantTableSize);
}

template <size_t N>
void HuffmanTable(Writer& w, uint8_t classAndId, const uint8_t (&counts)[16], const uint8_t (&values)[N]) {
  w.Bytes({0xFF, 0xC4});
  // The length counts itself, the class/id byte, the 16 counts and the N values.
  w.Be16(static_cast<uint16_t>(2 + 1 + 16 + N));
  w.Bytes({classAndId});
  w.Copy(counts, 16);
  w.Copy(values, N);
}

}  // namespace

int32_t JpegWidthFromCode(uint8_t code) {
  if (code == 64) return 320 * 8;
  if (code == 0) return 256 * 8;
  // Example: code 80 gives 640 pixels.
  return code * 8;
}

int32_t BuildJpegHeader(uint8_t* out, uint8_t type, uint8_t widthCode, uint8_t heightCode, const uint8_t* lumaTable,
                        const uint8_t* chromaTable, uint16_t restartInterval) {
  Writer w(out);
  w.Bytes({0xFF, 0xD8});
  QuantTable(w, 0, lumaTable);
  QuantTable(w, 1, chromaTable);
  if (restartInterval != 0) {
    // Adds 6 bytes, the difference between the two header sizes.
    w.Bytes({0xFF, 0xDD, 0x00, 0x04});
    w.Be16(restartInterval);
  }
  // SOF0 length 17 = 2 + 1 + 4 + 1 + 3 x 3, followed by 8-bit precision; height code 60 gives 480.
  w.Bytes({0xFF, 0xC0, 0x00, 0x11, 0x08});
  w.Be16(static_cast<uint16_t>(heightCode * 8));
  w.Be16(static_cast<uint16_t>(JpegWidthFromCode(widthCode)));
  // Types 64 and up are 0 and 1 with restart markers: type 0 is 4:2:2
  // (two luma blocks across), type 1 is 4:2:0.
  const uint8_t lumaSampling = (type & 0x3F) == 0 ? 0x21 : 0x22;
  // Component 0 takes quantisation table 0; components 1 and 2 sample 1x1 and share table 1.
  w.Bytes({0x03, 0x00, lumaSampling, 0x00, 0x01, 0x11, 0x01, 0x02, 0x11, 0x01});
  HuffmanTable(w, 0x00, kJpegLumaDcCounts, kJpegDcValues);
  HuffmanTable(w, 0x10, kJpegLumaAcCounts, kJpegLumaAcValues);
  HuffmanTable(w, 0x01, kJpegChromaDcCounts, kJpegDcValues);
  HuffmanTable(w, 0x11, kJpegChromaAcCounts, kJpegChromaAcValues);
  // Scan over three components: component 0 uses DC/AC tables 0/0, components 1 and 2 use tables
  // 1/1, and the spectral range is 0 to 63.
  w.Bytes({0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x01, 0x11, 0x02, 0x11, 0x00, 0x3F, 0x00});
  return w.Length();
}

}  // namespace vimra::vidlink
