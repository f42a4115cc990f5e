// Threads: the caller's thread requests (OVNET_ClientCapturePicture), the
// display thread serves. lock_ guards the request flag's changes and the
// context's snapshot path, and is held while a decoded picture is encoded
// and written; a received JPEG frame is written after the path was copied
// out under it. No other lock is taken while it is held.
#include "Snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ClientContext.h"
#include "CreateFullPath.h"

namespace vimra::vidlink {

namespace {
// Never through a planted link: the picture would land where it points.
int OpenForWriting(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
}

void WriteAndClose(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    length -= static_cast<size_t>(n);
  }
  close(fd);
}
}  // namespace

bool CSnapshot::Request(const char* path) {
  if (!path || std::strlen(path) > static_cast<size_t>(kPathMax)) return false;
  if (!CreateFullPath(path)) return false;
  std::lock_guard<std::mutex> g(lock_);
  std::strcpy(ctx_->snapshotPath, path);
  request_ = 1;
  return true;
}

void CSnapshot::SaveReceivedJpeg(const uint8_t* frame, int32_t length) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(lock_);
    request_ = 0;
    path = ctx_->snapshotPath;
  }
  const int fd = OpenForWriting(path.c_str());
  if (fd >= 0) WriteAndClose(fd, frame, length > 0 ? static_cast<size_t>(length) : 0);
}

void CSnapshot::SaveSnapshotJpeg(const DecodedPicture& picture) {
  std::lock_guard<std::mutex> g(lock_);
  request_ = 0;
  const int fd = OpenForWriting(ctx_->snapshotPath);
  if (fd < 0) return;
  std::vector<uint8_t> jpeg;
  EncodeSnapshotJpeg(picture, &jpeg);  // on failure the file stays empty
  WriteAndClose(fd, jpeg.data(), jpeg.size());
}

}  // namespace vimra::vidlink
