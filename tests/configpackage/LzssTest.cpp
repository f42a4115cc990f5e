// The package coder: known streams, round trips across the ring's edges,
// and packed data that ends where it must not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Lzss.h"

using namespace vimra;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Text that repeats in runs and phrases (so references of every length and
// position occur) with random bytes between them.
std::vector<uint8_t> MixedData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  const std::string phrases[] = {"camera ", "channel 1 ", "    ", "aaaaaaaaaaaaaaaaaaaaaaaa", "\r\n"};
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0: {
        const std::string& p = phrases[rng() % 5];
        out.insert(out.end(), p.begin(), p.end());
        break;
      }
      case 1: out.push_back(static_cast<uint8_t>(rng())); break;
      case 2:
        // A copy of something seen up to a ring away.
        if (out.size() > 20) {
          size_t from = out.size() - 1 - rng() % std::min<size_t>(out.size() - 1, 4200);
          size_t n = 1 + rng() % 30;
          for (size_t k = 0; k < n; ++k) out.push_back(out[from + k]);
        }
        break;
      default: out.push_back(static_cast<uint8_t>('a' + rng() % 3));
    }
  }
  out.resize(size);
  return out;
}

TEST(Lzss, KnownStreams) {
  struct Case {
    std::vector<uint8_t> input;
    std::vector<uint8_t> packed;
  } cases[] = {
      {Bytes("abc"), {0x07, 0x61, 0x62, 0x63}},
      // Three literals, then position 4078 with length 6.
      {Bytes("abcabcabc"), {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF3}},
      // One literal, then a reference that reads the bytes it writes.
      {std::vector<uint8_t>(19, 0x61), {0x01, 0x61, 0xEE, 0xFF}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    LzssCoder coder;
    EXPECT_EQ(coder.Encode(c.input), c.packed) << c.input.size();
    std::vector<uint8_t> back;
    EXPECT_TRUE(coder.Decode(c.packed, &back));
    EXPECT_EQ(back, c.input);
  }
}

TEST(Lzss, RoundTripsAcrossTheRing) {
  LzssCoder coder;  // one coder for all: nothing may carry over between files
  for (size_t size :
       {size_t{0}, size_t{1}, size_t{18}, size_t{19}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{200 * 1024}}) {
    for (uint32_t seed : {1u, 2u}) {
      const std::vector<uint8_t> data = MixedData(size, seed + static_cast<uint32_t>(size));
      const std::vector<uint8_t> packed = coder.Encode(data);
      std::vector<uint8_t> back;
      ASSERT_TRUE(coder.Decode(packed, &back)) << size;
      ASSERT_EQ(back, data) << size;
      // The same input codes the same way whatever the coder did before.
      EXPECT_EQ(LzssCoder().Encode(data), packed) << size;
    }
  }
  // Blanks match the ring's starting blanks right away.
  const std::vector<uint8_t> blanks(5000, ' ');
  EXPECT_LT(coder.Encode(blanks).size(), 700u);
}

TEST(Lzss, PackedLengthEnds) {
  const std::vector<uint8_t> packed = {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF3};
  struct Case {
    size_t length;
    bool ok;
    std::string output;
  } cases[] = {
      {6, true, "abcabcabc"}, {4, true, "abc"},  // ends before a reference: the file is shorter
      {1, true, ""},                             // only the flag byte
      {5, false, ""},                            // ends between the two bytes of a reference
      {7, false, ""},                            // more is promised than the input holds
  };
  for (const Case& c : cases) {
    LzssCoder coder;
    MemorySource in(packed);
    MemorySink out;
    const auto result = coder.Decode(in, out, c.length);
    EXPECT_EQ(result == LzssCoder::kDecoded, c.ok) << c.length;
    if (c.ok) { EXPECT_EQ(std::string(out.data.begin(), out.data.end()), c.output) << c.length; }
  }
}

}  // namespace
