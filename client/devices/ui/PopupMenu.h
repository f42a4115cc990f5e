// A pop-up menu built from MenuEntries, translated by the language pack
// (the pop-up's key within its menu resource), each command handed to one
// function.
#pragma once

#include <QPoint>
#include <functional>
#include <string>

#include "DeviceWindowRules.h"

class QMenu;
class QWidget;

namespace vimra {

// `text` gives the built-in text of a command (0: the sub-menu at that
// place). The menu belongs to `parent`.
QMenu* BuildPopupMenu(QWidget* parent, const MenuEntries& entries, int menuId, const std::string& popupKey,
                      const std::function<const char*(int cmd)>& text, const std::function<void(int cmd)>& onCommand);
// Opens the menu at a screen position; it deletes itself when it closes.
void PopUp(QMenu* menu, const QPoint& globalPos);

}  // namespace vimra
