// Skin pictures of the user and log windows by item number: skin/skin.ini
// [<language id>] <item> = <file relative to skin/>. A missing file, section
// or key gives a null picture; the callers draw without it.
//
// A small local lookup until the client's skin module is shared: it takes
// the language in force as the section, which is the start-up language
// for windows opened before a language switch.
// User-interface thread only.
#pragma once

#include <QIcon>
#include <QImage>
#include <string>

namespace vimra {

std::string SkinItemPath(int item);
QImage LoadSkinImage(int item);
QIcon LoadSkinIconItem(int item);

// A file of the program folder whose folder and file names match
// regardless of case ("data/login.bmp" finds "Data/Login.bmp").
std::string FindProgramFile(const std::string& relative);

}  // namespace vimra
