// Writes the client's skin into a folder: one picture file per item and
// skin.ini naming them under the sections of the built-in texts (0), English
// (1033) and Chinese (2052). Run by the build; no display needed.
//
//   skingen <folder> [<program icon file>]
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SkinArt.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: skingen <folder> [<program icon file>]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const std::string folder = argv[1];
  std::string entries;
  for (const vimra::SkinPicture& p : vimra::SkinPictures()) {
    const QImage image = vimra::DrawSkinPicture(p.item);
    if (image.isNull() || !image.save(QString::fromStdString(folder + "/" + p.file))) {
      std::fprintf(stderr, "skingen: cannot write %s/%s\n", folder.c_str(), p.file);
      return 1;
    }
    entries += std::to_string(p.item) + "=" + p.file + "\n";
  }
  if (argc == 3 && !vimra::DrawSkinPicture(vimra::kAppIconItem).save(argv[2], "ICO")) {
    std::fprintf(stderr, "skingen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::ofstream ini(folder + "/skin.ini", std::ios::trunc);
  ini << "; The client's skin: item number = picture file in this folder, per start-up language.\n";
  for (const char* section : {"0", "1033", "2052"}) ini << "[" << section << "]\n" << entries;
  return ini.good() ? 0 : 1;
}
