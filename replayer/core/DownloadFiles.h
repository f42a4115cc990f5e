// The files of the download folder: the local name of a record on the
// server, the listing of downloaded records and their deletion.
// Pure functions over the file system; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vimra::replayer {

// A download is written under this suffix and renamed when complete, so an
// unfinished one is never listed or played.
inline constexpr char kPartialSuffix[] = ".part";

// The base name of a server path (split on "\" and "/"); nothing for "",
// "." and "..", which name no file of their own.
std::optional<std::string> DownloadName(const std::string& remotePath);
// folder + "/" + name (no second "/" when the folder ends with one).
std::string JoinFolder(const std::string& folder, const std::string& name);

struct DownloadedFile {
  std::string name;
  uint64_t size = 0;
};
// The plain "*.h264" files of the folder (any case), in the order the file
// system lists them.
std::vector<DownloadedFile> ListDownloadedFiles(const std::string& folder);

// "%.1f MB" of a size in bytes.
std::string SizeText(uint64_t bytes);

enum class DeleteOutcome { Deleted, Missing, InUse, Failed };
// Deletes one file; a file that a program holds locked (flock), as one being
// written, is in use and stays.
DeleteOutcome DeleteDownloadedFile(const std::string& path);

}  // namespace vimra::replayer
