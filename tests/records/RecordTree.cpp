/*
 * Builds record folder trees on disk for the tests: file names in the recorder's pattern, record
 * files under <root>/Record/<kind>/<day>, and a config.ini that maps drive letters to folders.
 * MakeRecordRoots creates each folder before MapRecordRoots writes the mapping, so every mapped
 * root exists.
 */
#include "RecordTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vimra::test {

std::string RecordName(const std::string& device, const std::string& host, int port, int channel, int year, int month,
                       int day, int hour, int minute, int second) {
  char time[32];
  std::snprintf(time, sizeof time, "%04d_%02d_%02d_%02d_%02d_%02d", year, month, day, hour, minute, second);
  return device + "(" + host + "_" + std::to_string(port) + ")_" + std::to_string(channel) + "_" + time + ".h264";
}

std::string WriteRecord(const std::string& root, const std::string& kind, const std::string& day,
                        const std::string& name, const std::string& content) {
  const std::string folder = root + "/Record/" + kind + "/" + day;
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is returned; trunc replaces an earlier file's content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path;
}

void MapRecordRoots(const std::string& home, const std::vector<std::pair<char, std::string>>& roots) {
  // trunc drops any earlier mapping, so only the roots of the latest call stay mapped, one
  // "D=/path" line each.
  std::ofstream ini(home + "/config.ini", std::ios::trunc);
  ini << "[RECORD ROOTS]\n";
  for (const auto& [letter, path] : roots) ini << letter << "=" << path << "\n";
}

std::vector<std::string> MakeRecordRoots(const std::string& home, const std::string& parent,
                                         const std::string& letters) {
  std::vector<std::pair<char, std::string>> roots;
  std::vector<std::string> paths;
  for (char letter : letters) {
    // Shifting by 'a' - 'A' lowercases an uppercase letter, so D becomes <parent>/d.
    const std::string path = parent + "/" + static_cast<char>(letter - 'A' + 'a');
    std::filesystem::create_directories(path);
    roots.emplace_back(letter, path);
    paths.push_back(path);
  }
  MapRecordRoots(home, roots);
  return paths;
}

}  // namespace vimra::test
