// Translation of Qt menus and dialogs from the current language file.
//
// Our widgets carry the ids that the language file's keys name:
//  - a control of a dialog: the dynamic property "ctrlId" (int); a dialog
//    window without it is control 0, so key 0 holds its caption;
//  - a command item of a menu: the dynamic property "cmdId" (int) on its
//    QAction; pop-up items are keyed by position ("|0", "|0|2", ...).
// A menu is a QMenuBar or a QMenu. The built-in text of each item and each
// control is kept on it ("builtinText") the first time a translation
// changes it: a later translation whose language lacks the key puts it back
// (so English returns after Chinese), as does RestoreMenuTexts.
// User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QAction;
class QWidget;

namespace vimra::lang {

// The text of `id` in the current language (GetLangString) for a widget.
QString LangText(uint32_t id);

inline constexpr char kCtrlIdProperty[] = "ctrlId";
inline constexpr char kCmdIdProperty[] = "cmdId";

void SetCtrlId(QWidget* widget, int id);
void SetCmdId(QAction* action, int id);

// Sets the texts of the menu and all its pop-ups from the section named by
// the menu id (or by `section`); with no language file restores every item's
// built-in text instead.
void TranslateMenu(QWidget* menu, int menuId);
void TranslateMenu(QWidget* menu, const std::string& section);
// The recursive step: items of `menu` under `parentKey` ("" at the top).
void TranslateMenuItems(QWidget* menu, const std::string& section, const std::string& parentKey);
// Puts back the built-in text of every item that a translation changed.
void RestoreMenuTexts(QWidget* menu, int menuId);

// Sets the caption and the text of every control inside the dialog (any
// depth) from the section named by the dialog id (or by `section`), and gives
// them the language font when the language has one. Nothing without a
// language file.
void TranslateDialog(QWidget* dialog, int dialogId);
void TranslateDialog(QWidget* dialog, const std::string& section);
// The per-window step.
void TranslateControlProc(QWidget* window, const std::string& section);

}  // namespace vimra::lang
