// The client's own skin pictures, drawn in code: the build writes them as
// files with skin.ini (tool skingen), and the program draws its icon from
// here when the skin has none. Every item number that the client's windows
// ask the skin for has a picture.
#pragma once

#include <QImage>
#include <vector>

namespace vimra {

struct SkinPicture {
  int item;
  const char* file;  // name in the skin folder
  int width;
  int height;
};

inline constexpr int kAppIconItem = 96;

const std::vector<SkinPicture>& SkinPictures();
// The item's picture; null for a number the client does not use.
QImage DrawSkinPicture(int item);

}  // namespace vimra
