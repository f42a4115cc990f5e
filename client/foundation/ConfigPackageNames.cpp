/*
 * Maps a name from a package entry or an import list to the one place below the program folder
 * where that file may lie, or to nothing. Fixed files must match a whole name. Folder files must
 * match a known prefix followed by a single plain file name, checked by IsPlainConfigFileName.
 * Every comparison folds ASCII case and treats '/' and '\' alike.
 */
#include "ConfigPackageNames.h"

#include "Utf8.h"

namespace vimra {

namespace {

constexpr ConfigPackageFile kFixedFiles[] = {kAlarmDbFile, kSystemDbFile, kDeviceFile,  kGroupFile,
                                             kLocalFile,   kScheduleFile, kLinkageFile, kMapFile};
constexpr ConfigPackageFolder kFolders[] = {kMapPictureFolder, kMapIconFolder, kSoundFolder};

// Only ASCII letters fold; bytes of multi-byte UTF-8 lie outside 'A'..'Z' and pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Same text regardless of ASCII case, with '/' and '\' alike.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '/' ? '\\' : Lower(a[i]);
    char y = b[i] == '/' ? '\\' : Lower(b[i]);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool IsPlainConfigFileName(std::string_view file, const ConfigPackageFolder& folder) {
  if (file.empty() || file == "." || file == "..") return false;
  // Blanks at either end would not survive the import list's ini lines.
  if (file.front() == ' ' || file.back() == ' ') return false;
  for (char c : file) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  if (!IsValidUtf8(file)) return false;
  const std::string_view ext = folder.extension;
  // The name must be longer than the extension, so ".wav" alone (4 bytes, not more than 4) is
  // refused while "a.WAV" passes.
  return ext.empty() || (file.size() > ext.size() && SameName(file.substr(file.size() - ext.size()), ext));
}

std::string ConfigPackageLocalPath(std::string_view name) {
  for (const ConfigPackageFile& f : kFixedFiles)
    if (SameName(name, f.entryName) || SameName(name, f.localPath)) return f.localPath;
  for (const ConfigPackageFolder& folder : kFolders) {
    // Either spelling of the folder is accepted, and the file part keeps the caller's case:
    // "SOUND\Bell.WAV" gives "Sound/Bell.WAV".
    for (std::string_view prefix : {std::string_view(folder.entryPrefix), std::string_view(folder.localFolder)}) {
      // A name no longer than the prefix, such as "map\" itself, has no file part and is skipped.
      if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix)) continue;
      const std::string_view file = name.substr(prefix.size());
      if (IsPlainConfigFileName(file, folder)) return std::string(folder.localFolder) + std::string(file);
    }
  }
  return {};
}

}  // namespace vimra
