// The byte streams that the package coder reads from and writes to: files
// of the package and of the program folder, or memory (tests, snapshots).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vimra {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 at the end of the input or on a read error.
  virtual int Get() = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not all be written.
  virtual bool Put(const uint8_t* bytes, size_t count) = 0;
};

// Reads an open file from its current position. Reads through the file's
// own buffer, so the file position always stands right behind the last byte
// taken (the package reader goes on from there).
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  int Get() override {
    const int c = getc_unlocked(file_);
    if (c == EOF && std::ferror(file_)) failed_ = true;
    return c == EOF ? -1 : c;
  }
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool Put(const uint8_t* bytes, size_t count) override { return std::fwrite(bytes, 1, count, file_) == count; }

 private:
  std::FILE* file_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<uint8_t>& data) : MemorySource(data.data(), data.size()) {}
  int Get() override { return pos_ < size_ ? data_[pos_++] : -1; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class MemorySink : public ByteSink {
 public:
  bool Put(const uint8_t* bytes, size_t count) override {
    data.insert(data.end(), bytes, bytes + count);
    return true;
  }
  std::vector<uint8_t> data;
};

}  // namespace vimra
