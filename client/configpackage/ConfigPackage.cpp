/*
 * Writes and reads configuration packages in the layout that ConfigPackage.h describes. The writer
 * runs Create, then AddFile once per entry, then either Finish or Discard. Each entry's packed
 * length and the package's entry count are only known afterwards, so they are written into fields
 * left zero and patched in place with fseeko. The reader runs Open, then NextEntry followed by
 * DecodeEntry or SkipEntry for each entry, because the file position must sit on an entry's packed
 * bytes when it is decoded or skipped. Rewind returns to the first entry for a second pass.
 */
#include "ConfigPackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ByteOrder.h"

namespace vimra {

std::FILE* CreatePrivateFile(const std::string& path) {
  // The databases travel in these files, keyed with the installation's
  // database password: nobody else may read them, and a link planted in
  // their place must not redirect the write.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  // When fdopen fails, the descriptor is closed here, because nothing else owns it.
  if (!file) close(fd);
  return file;
}

ConfigPackageWriter::~ConfigPackageWriter() {
  if (file_) std::fclose(file_);
}

bool ConfigPackageWriter::Create(const std::string& path) {
  file_ = CreatePrivateFile(path);
  if (!file_) return false;
  // path_ is set only once the file exists, so Discard after a failed Create removes nothing.
  path_ = path;
  count_ = 0;
  // The tag fills bytes 0 to 7, and the rest, the count at offset 24 included, stays zero until
  // Finish.
  uint8_t header[kPackageHeaderSize] = {0};
  std::memcpy(header, kConfigPackageTag, 8);
  return std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

ConfigPackageWriter::AddResult ConfigPackageWriter::AddFile(const std::string& entryName,
                                                            const std::string& sourcePath) {
  if (!file_ || entryName.size() > kMaxEntryName) return kWriteFailed;
  std::FILE* in = std::fopen(sourcePath.c_str(), "rb");
  if (!in) return errno == ENOENT ? kMissing : kUnreadable;

  uint8_t header[kEntryHeaderSize] = {0};
  // The name is zero-padded; the length field at offset 136 stays zero for now.
  std::memcpy(header, entryName.data(), entryName.size());
  const off_t start = ftello(file_);
  bool ok = start >= 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
  FileSource source(in);
  FileSink sink(file_);
  // The coder runs only when the header went out whole.
  const int64_t packed = ok ? coder_.Encode(source, sink) : -1;
  const bool readFailed = source.Failed();
  std::fclose(in);
  // A read failure is checked before the coder's result, so an unreadable source is reported as
  // such even though the coder also stopped.
  if (readFailed) return kUnreadable;
  if (packed < 0) return kWriteFailed;

  // The length goes in behind the data, so that no size needs to be known
  // before the file is coded.
  uint8_t length[8];
  PutLe64(length, static_cast<uint64_t>(packed));
  // For an entry that starts at 28 and packs to 1,000 bytes, the length goes to 164 and writing
  // resumes at 1,172.
  const off_t end = start + static_cast<off_t>(kEntryHeaderSize) + packed;
  ok = fseeko(file_, start + static_cast<off_t>(kEntryNameField), SEEK_SET) == 0 &&
       std::fwrite(length, 1, sizeof length, file_) == sizeof length && fseeko(file_, end, SEEK_SET) == 0;
  if (!ok) return kWriteFailed;
  ++count_;
  return kAdded;
}

bool ConfigPackageWriter::Finish() {
  if (!file_) return false;
  uint8_t count[4];
  PutLe32(count, count_);
  bool ok = fseeko(file_, kPackageCountOffset, SEEK_SET) == 0 && std::fwrite(count, 1, 4, file_) == 4;
  // The flush and the close run even when the count could not be written, and every failure turns
  // the result false.
  ok = std::fflush(file_) == 0 && ok;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

void ConfigPackageWriter::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!path_.empty()) std::remove(path_.c_str());
}

ConfigPackageReader::~ConfigPackageReader() {
  if (file_) std::fclose(file_);
}

ConfigPackageReader::OpenResult ConfigPackageReader::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return kOpenFailed;
  struct stat st {};
  // Only a regular file is accepted; its size bounds SkipEntry.
  if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return kOpenFailed;
  size_ = static_cast<uint64_t>(st.st_size);
  uint8_t header[kPackageHeaderSize];
  // Nine bytes are compared, so the zero byte after the eight tag bytes must match too.
  if (std::fread(header, 1, sizeof header, file_) != sizeof header || std::memcmp(header, kConfigPackageTag, 9) != 0)
    return kInvalid;
  headerCount_ = GetLe32(header + kPackageCountOffset);
  return kOpened;
}

bool ConfigPackageReader::Rewind() { return file_ && fseeko(file_, kPackageHeaderSize, SEEK_SET) == 0; }

bool ConfigPackageReader::NextEntry(Entry* entry) {
  uint8_t header[kEntryHeaderSize];
  if (!file_ || std::fread(header, 1, sizeof header, file_) != sizeof header) return false;
  const void* zero = std::memchr(header, 0, kEntryNameField);
  // Without a zero byte, the name takes all 136 bytes of the field.
  const size_t nameLength = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - header) : kEntryNameField;
  entry->name.assign(reinterpret_cast<const char*>(header), nameLength);
  entry->packedLength = GetLe64(header + kEntryNameField);
  return true;
}

LzssCoder::DecodeResult ConfigPackageReader::DecodeEntry(const Entry& entry, ByteSink& out) {
  FileSource source(file_);
  return coder_.Decode(source, out, entry.packedLength);
}

bool ConfigPackageReader::SkipEntry(const Entry& entry) {
  const off_t here = ftello(file_);
  // The skip must stay within the file: with a size of 1,000, a position of 500 and 600 packed
  // bytes, it returns false.
  if (here < 0 || entry.packedLength > size_ - static_cast<uint64_t>(here)) return false;
  return fseeko(file_, here + static_cast<off_t>(entry.packedLength), SEEK_SET) == 0;
}

}  // namespace vimra
