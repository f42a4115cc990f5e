/*
 * Maps a skin item number to a picture file and loads it as an image or icon. The lookup reads
 * skin.ini in the skin folder, using the current language id as the section and the item number as
 * the key. The value becomes a path under skin/, and each folder and file name in it is matched
 * regardless of case.
 */
#include "SkinItems.h"

#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

std::string SkinItemPath(int item) {
  const std::string dir = FindProgramFile("skin");
  const std::string ini = dir + "/skin.ini";
  char name[255] = {};
  // A missing or empty entry copies nothing, so the read returns 0 and the item gets an empty
  // path, which the loaders turn into a null picture.
  if (GetPrivateProfileString(std::to_string(lang::CurrentLanguageId()).c_str(), std::to_string(item).c_str(), "", name,
                              sizeof name, ini.c_str()) == 0) {
    return std::string();
  }
  std::string file(name);
  // Skin files written on Windows name subfolders with backslashes.
  for (char& c : file) {
    if (c == '\\') c = '/';
  }
  return FindProgramFile("skin/" + file);
}

QImage LoadSkinImage(int item) {
  const std::string path = SkinItemPath(item);
  return path.empty() ? QImage() : QImage(QString::fromStdString(path));
}

QIcon LoadSkinIconItem(int item) {
  const std::string path = SkinItemPath(item);
  return path.empty() ? QIcon() : QIcon(QString::fromStdString(path));
}

std::string FindProgramFile(const std::string& relative) {
  std::string path = GetAppDirNoSep();
  size_t start = 0;
  // Resolves the path one segment at a time against what is built so far, skipping empty segments
  // from doubled or trailing slashes: "skin/a/b.png" resolves "skin", then "a", then "b.png".
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) path = ResolveFileNoCase(path + "/" + relative.substr(start, slash - start));
    start = slash + 1;
  }
  return path;
}

}  // namespace vimra
