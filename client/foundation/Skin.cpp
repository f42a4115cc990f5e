/*
 * Finds skin pictures: InitSkin fixes the section and folder, GetSkinFilePath looks the item up in
 * skin.ini and resolves the file without regard to case, and the loaders turn that path into a
 * pixmap or icon, null when any step finds nothing.
 */
#include "Skin.h"

#include "Profile.h"
#include "SkinArt.h"
#include "Util.h"

namespace vimra {

namespace {

int g_section = 0;
std::string g_folder;  // empty until InitSkin: the program folder's then

}  // namespace

void InitSkin(int languageId) {
  g_section = languageId;
  g_folder = GetAppDir() + "skin/";
}

int SkinSection() { return g_section; }

// Before InitSkin the folder is rebuilt from the program folder on each call.
std::string SkinFolder() { return g_folder.empty() ? GetAppDir() + "skin/" : g_folder; }

std::string GetSkinFilePath(int item) {
  const std::string folder = SkinFolder();
  char value[255];
  const std::string section = std::to_string(g_section), key = std::to_string(item);
  // A return of 0, no characters read, gives an empty path.
  if (GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value,
                              ResolveFileNoCase(folder + "skin.ini").c_str()) == 0)
    return std::string();
  // Skins made on Windows name subfolders with backslashes and do not mind
  // the case of names.
  std::string rel(value);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return ResolvePathNoCase(folder.substr(0, folder.size() - 1), rel);
}

QPixmap LoadSkinBitmap(int item) {
  const std::string path = GetSkinFilePath(item);
  return path.empty() ? QPixmap() : QPixmap(QString::fromStdString(path));
}

QIcon LoadSkinIcon(int item) {
  const QPixmap picture = LoadSkinBitmap(item);
  return picture.isNull() ? QIcon() : QIcon(picture);
}

QIcon BuiltinAppIcon() { return QIcon(QPixmap::fromImage(DrawSkinPicture(kAppIconItem))); }

}  // namespace vimra
