// What the dialog tests share: a dialog's control found by its id, a menu's
// items, whether a text is Chinese, the English a window still shows in
// Chinese, and what a window shows saved as a PNG for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <string>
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

// The texts a user reads in `window` (its title, its controls' texts,
// tips, tabs, list headers, list choices and menus, hidden pages
// included) that hold a Latin letter but no Chinese character: what stayed
// English in Chinese. `fixed` names the texts that stay as they are in
// every language (protocol words, names).
inline std::vector<std::string> EnglishLeft(QWidget* window, std::initializer_list<QString> fixed = {}) {
  std::vector<std::string> left;
  auto check = [&](const QString& text) {
    const bool latin =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
    if (latin && !HasChinese(text) && std::find(fixed.begin(), fixed.end(), text) == fixed.end())
      left.push_back(text.toStdString());
  };
  auto checkMenu = [&](QWidget* menu) {
    std::vector<QAction*> items;
    MenuItems(menu, &items);
    for (QAction* a : items) check(a->text());
  };
  check(window->windowTitle());
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isWindow() && !qobject_cast<QMenu*>(w)) continue;  // a window of its own is checked by itself
    check(w->toolTip());
    if (auto* label = qobject_cast<QLabel*>(w)) check(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) check(button->text());
    if (auto* box = qobject_cast<QGroupBox*>(w)) check(box->title());
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) check(tabs->tabText(i));
    if (auto* list = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < list->count(); ++i) check(list->itemText(i));
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
      for (int i = 0; i < view->model()->columnCount(); ++i)
        check(view->model()->headerData(i, Qt::Horizontal).toString());
    if (qobject_cast<QMenu*>(w) || qobject_cast<QMenuBar*>(w)) checkMenu(w);
  }
  for (QAction* a : window->actions())
    if (a->menu()) checkMenu(a->menu());
  return left;
}

inline void SaveScreenshot(QWidget* w, const QString& dir, const char* name) {
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().save(dir + "/" + name));
}

}  // namespace vimra::test
