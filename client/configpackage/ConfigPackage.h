// The configuration package file: a 28-byte header (tag "vimracfg", zeros,
// the entry count as u32 little-endian at offset 24), then entries to the
// end of the file, each a 144-byte header (the entry name, zero-terminated
// and zero-padded in 136 bytes; the packed length as u64 little-endian)
// followed by the file's content coded with LzssCoder. The unpacked length
// is not stored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Lzss.h"

namespace vimra {

inline constexpr char kConfigPackageTag[] = "vimracfg";  // 8 bytes and the zero after them
inline constexpr size_t kPackageHeaderSize = 28;
inline constexpr size_t kPackageCountOffset = 24;
inline constexpr size_t kEntryHeaderSize = 144;
inline constexpr size_t kEntryNameField = 136;
inline constexpr size_t kMaxEntryName = 126;  // bytes of a name that other installations can read back

// A new file open for writing ("wb") that only the suite's user can read
// (0600): made with O_EXCL, never through a link. Whatever stands at `path`
// (a link included, never followed) is removed first. Null when the file
// cannot be made.
std::FILE* CreatePrivateFile(const std::string& path);

class ConfigPackageWriter {
 public:
  ConfigPackageWriter() = default;
  ~ConfigPackageWriter();
  ConfigPackageWriter(const ConfigPackageWriter&) = delete;
  ConfigPackageWriter& operator=(const ConfigPackageWriter&) = delete;

  // Creates (or replaces) the package, for the suite's user only
  // (CreatePrivateFile), and writes its header with count 0.
  bool Create(const std::string& path);
  enum AddResult { kAdded = 0, kMissing = 1, kUnreadable = -2, kWriteFailed = -3 };
  // Packs one file as the next entry. kMissing (nothing written) when the
  // file does not exist; kUnreadable when it exists but cannot be read.
  // The name must fit kMaxEntryName.
  AddResult AddFile(const std::string& entryName, const std::string& sourcePath);
  // Puts the entry count into the header and closes the package.
  bool Finish();
  // Closes and deletes a package that is not to be kept.
  void Discard();
  uint32_t Count() const { return count_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  uint32_t count_ = 0;
  LzssCoder coder_;
};

class ConfigPackageReader {
 public:
  ConfigPackageReader() = default;
  ~ConfigPackageReader();
  ConfigPackageReader(const ConfigPackageReader&) = delete;
  ConfigPackageReader& operator=(const ConfigPackageReader&) = delete;

  enum OpenResult { kOpened, kOpenFailed, kInvalid };
  // kInvalid when the header cannot be read whole or does not start with the
  // tag and a zero byte.
  OpenResult Open(const std::string& path);
  uint32_t HeaderCount() const { return headerCount_; }
  // Back to the first entry.
  bool Rewind();

  struct Entry {
    std::string name;  // the name field up to its first zero byte
    uint64_t packedLength = 0;
  };
  // Reads the next entry header; false when no whole header is left.
  bool NextEntry(Entry* entry);
  // The entry's packed bytes: decoded into `out`, or skipped. Skipping
  // fails when they reach beyond the end of the file.
  LzssCoder::DecodeResult DecodeEntry(const Entry& entry, ByteSink& out);
  bool SkipEntry(const Entry& entry);

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint32_t headerCount_ = 0;
  LzssCoder coder_;
};

}  // namespace vimra
