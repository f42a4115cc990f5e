// The main toolbar: 32 x 32 buttons on the skin's band picture. A button's
// tip is asked for when it is shown: the language text whose id is the
// button's command id, so a language switch changes every tip at once; a
// button whose id has no text shows no tip. User-interface thread only.
#pragma once

#include <QPixmap>
#include <QToolBar>
#include <string>

namespace vimra {

// The tip of a toolbar button; empty (no tip) when the language pack has no
// text for the command id.
std::string ToolbarTip(int commandId);

class CToolbarEx : public QToolBar {
 public:
  explicit CToolbarEx(QWidget* parent);
  // A button for the command's action, with the skin picture.
  void AddButton(QAction* action, int skinItem);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap band_;
};

}  // namespace vimra
