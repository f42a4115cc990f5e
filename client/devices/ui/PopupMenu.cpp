/*
 * Turns MenuEntries into a QMenu tree, tags each command action with its id for the language pack,
 * translates the result, and routes every triggered command to one callback; PopUp shows the menu
 * and lets it delete itself on close.
 */
#include "PopupMenu.h"

#include <QMenu>

#include "LangTranslate.h"

namespace vimra {

namespace {

void AddEntries(QMenu* menu, const MenuEntries& entries, const std::function<const char*(int)>& text,
                const std::function<void(int)>& onCommand) {
  for (const MenuEntry& e : entries) {
    if (!e.items.empty()) {
      // Every sub-menu takes its title from text(0).
      QMenu* sub = menu->addMenu(QString::fromUtf8(text(0)));
      AddEntries(sub, e.items, text, onCommand);
    } else if (e.cmd == 0) {
      menu->addSeparator();
    } else {
      QAction* action = menu->addAction(QString::fromUtf8(text(e.cmd)));
      lang::SetCmdId(action, e.cmd);
      action->setEnabled(e.enabled);
      const int cmd = e.cmd;
      // The menu is the connection's context, so the connection ends with the menu.
      QObject::connect(action, &QAction::triggered, menu, [onCommand, cmd] { onCommand(cmd); });
    }
  }
}

}  // namespace

QMenu* BuildPopupMenu(QWidget* parent, const MenuEntries& entries, int menuId, const std::string& popupKey,
                      const std::function<const char*(int cmd)>& text, const std::function<void(int cmd)>& onCommand) {
  auto* menu = new QMenu(parent);
  AddEntries(menu, entries, text, onCommand);
  lang::TranslateMenuItems(menu, std::to_string(menuId), popupKey);
  return menu;
}

void PopUp(QMenu* menu, const QPoint& globalPos) {
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

}  // namespace vimra
