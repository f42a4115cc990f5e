// The skin: the pictures of buttons, toolbars, trees and lists, looked up by
// item number in skin/skin.ini of the program folder under the section of
// the start-up language (0 for the built-in texts), so that an installation
// can replace any of them:
//
//   [0]
//   96=app.png
//
// A missing file, section, key or picture gives a null picture or an empty
// path; callers then draw without it. User-interface thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

namespace vimra {

// Sets the skin section to the language id and the skin folder to the
// program folder's "skin/". Once, at start-up; a later language switch
// keeps the section.
void InitSkin(int languageId);
int SkinSection();
std::string SkinFolder();

// The full path of the item's file, or "" when skin.ini names none.
std::string GetSkinFilePath(int item);
QPixmap LoadSkinBitmap(int item);
QIcon LoadSkinIcon(int item);

// The program's own icon, for when skin item 96 and "Soft.ico" are missing.
QIcon BuiltinAppIcon();

}  // namespace vimra
