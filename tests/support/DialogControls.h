// What the dialog tests share: a dialog's control found by its id, and what
// a window shows saved as a PNG for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

namespace vimra::test {

// The child of `dialog` of type W whose "ctrlId" is `id`, or null.
template <typename W>
W* Control(QWidget* dialog, int id) {
  for (W* w : dialog->findChildren<W*>()) {
    if (w->property("ctrlId").toInt() == id) return w;
  }
  return nullptr;
}

inline void SaveScreenshot(QWidget* w, const QString& dir, const char* name) {
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().save(dir + "/" + name));
}

}  // namespace vimra::test
