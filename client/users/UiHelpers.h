// Small helpers the user and log windows share.
#pragma once

#include <QPoint>
#include <QString>
#include <string>

class QMouseEvent;
class QWidget;

namespace vimra {

// Language text `id` for a widget.
QString LangText(int id);
// An OK box (AppMessageBox) with language text `id`.
void ShowLangMessage(int id);

// A file of the program folder whose folder and file names match
// regardless of case ("data/login.bmp" finds "Data/Login.bmp").
std::string FindProgramFile(const std::string& relative);

// Moves a window by a press and drag on a part that acts as its caption
// bar: through the window manager where it can, else by hand.
class WindowDrag {
 public:
  void Press(QWidget* window, QMouseEvent* event);
  void Move(QWidget* window, QMouseEvent* event);

 private:
  QPoint offset_;
};

}  // namespace vimra
