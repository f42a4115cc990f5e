// What the dialog tests share: a dialog's control found by its id, a menu's
// items, whether a text is Chinese, and what a window shows saved as a PNG
// for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QString>
#include <QWidget>
#include <vector>

namespace vimra::test {

// The child of `dialog` of type W whose "ctrlId" is `id`, or null.
template <typename W>
W* Control(QWidget* dialog, int id) {
  for (W* w : dialog->findChildren<W*>()) {
    if (w->property("ctrlId").toInt() == id) return w;
  }
  return nullptr;
}

// True when the text holds a Chinese character.
inline bool HasChinese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

// Every item of a menu and its pop-ups, separators left out.
inline void MenuItems(QWidget* menu, std::vector<QAction*>* out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    out->push_back(a);
    if (a->menu()) MenuItems(a->menu(), out);
  }
}

inline void SaveScreenshot(QWidget* w, const QString& dir, const char* name) {
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().save(dir + "/" + name));
}

}  // namespace vimra::test
