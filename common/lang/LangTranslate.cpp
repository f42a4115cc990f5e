#include "LangTranslate.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QMenu>
#include <QMetaProperty>
#include <QVariant>
#include <QWidget>

#include "LangPack.h"

namespace vimra::lang {

QString LangText(uint32_t id) { return QString::fromStdString(GetLangString(id)); }

namespace {

constexpr char kBuiltinTextProperty[] = "builtinText";
// The section whose key last set a window's text: a dialog walks every
// window below it, a page's controls included, and only the section that
// translated a control may give it its built-in text back.
constexpr char kTextSectionProperty[] = "textSection";
constexpr size_t kMaxSectionName = 31;
constexpr int kMaxMenuDepth = 31;

std::string SectionName(const std::string& name) { return name.substr(0, kMaxSectionName); }

// The action's command id; 0 when it has none.
int CommandId(const QAction* action) {
  QVariant v = action->property(kCmdIdProperty);
  return v.isValid() ? v.toInt() : 0;
}

void SetActionText(QAction* action, const QString& text) {
  if (!action->property(kBuiltinTextProperty).isValid()) action->setProperty(kBuiltinTextProperty, action->text());
  action->setText(text);
}

// A key the language lacks shows the built-in text again, also after a
// switch from a language that had it.
void RestoreActionText(QAction* action) {
  QVariant builtin = action->property(kBuiltinTextProperty);
  if (builtin.isValid()) action->setText(builtin.toString());
}

void TranslateItems(QWidget* menu, const std::string& section, const std::string& parentKey, int depth) {
  if (!menu || depth > kMaxMenuDepth) return;
  const QList<QAction*> actions = menu->actions();
  for (qsizetype pos = 0; pos < actions.size(); ++pos) {
    QAction* action = actions[pos];
    if (action->isSeparator()) continue;
    QMenu* popup = action->menu();
    std::string key;
    if (popup) {
      key = parentKey + "|" + std::to_string(pos);
    } else {
      int id = CommandId(action);
      if (id == 0) continue;  // an item without a command id has no key
      key = std::to_string(id);
    }
    if (auto text = LangFileValue(section, key))
      SetActionText(action, QString::fromStdString(*text));
    else
      RestoreActionText(action);
    if (popup) TranslateItems(popup, section, key, depth + 1);
  }
}

void RestoreItems(QWidget* menu, int depth) {
  if (!menu || depth > kMaxMenuDepth) return;
  for (QAction* action : menu->actions()) {
    RestoreActionText(action);
    if (QMenu* popup = action->menu()) RestoreItems(popup, depth + 1);
  }
}

// What the user reads as the window's text: a window's caption, a group
// box's title, a control's text.
bool HasTextProperty(const QWidget* w) {
  const QMetaObject* mo = w->metaObject();
  int idx = mo->indexOfProperty("text");
  return idx >= 0 && mo->property(idx).isWritable();
}

QString WindowText(const QWidget* w) {
  if (w->isWindow()) return w->windowTitle();
  if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
  if (HasTextProperty(w)) return w->property("text").toString();
  return w->windowTitle();
}

void SetWindowText(QWidget* w, const QString& text) {
  // The text before the first translation is the built-in one.
  if (!w->property(kBuiltinTextProperty).isValid()) w->setProperty(kBuiltinTextProperty, WindowText(w));
  if (w->isWindow()) {
    w->setWindowTitle(text);
    return;
  }
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    box->setTitle(text);
    return;
  }
  if (HasTextProperty(w)) {
    w->setProperty("text", text);
    return;
  }
  w->setWindowTitle(text);
}

QFont LanguageQFont(const LanguageFont& lf) {
  QFont f = QApplication::font();
  f.setFamily(QString::fromStdString(lf.face));
  f.setWeight(QFont::Normal);
  if (lf.pointSize > 0) f.setPointSize(lf.pointSize);
  return f;
}

void TranslateWindow(QWidget* w, int key, const std::string& section, const std::optional<QFont>& font) {
  const QString ownSection = QString::fromStdString(section);
  if (auto text = LangFileValue(section, std::to_string(key))) {
    SetWindowText(w, QString::fromStdString(*text));
    w->setProperty(kTextSectionProperty, ownSection);
  } else if (QVariant builtin = w->property(kBuiltinTextProperty);
             builtin.isValid() && w->property(kTextSectionProperty).toString() == ownSection) {
    SetWindowText(w, builtin.toString());
  }
  if (font) w->setFont(*font);
}

}  // namespace

void SetCtrlId(QWidget* widget, int id) { widget->setProperty(kCtrlIdProperty, id); }
void SetCmdId(QAction* action, int id) { action->setProperty(kCmdIdProperty, id); }

void TranslateMenu(QWidget* menu, int menuId) {
  if (CurrentLanguageFile().empty()) {
    RestoreMenuTexts(menu, menuId);
    return;
  }
  TranslateMenuItems(menu, std::to_string(menuId), std::string());
}

void TranslateMenu(QWidget* menu, const std::string& section) {
  if (CurrentLanguageFile().empty()) {
    RestoreMenuTexts(menu, 0);
    return;
  }
  TranslateMenuItems(menu, SectionName(section), std::string());
}

void TranslateMenuItems(QWidget* menu, const std::string& section, const std::string& parentKey) {
  TranslateItems(menu, section, parentKey, 0);
}

void RestoreMenuTexts(QWidget* menu, int /*menuId: the texts are kept on the actions*/) { RestoreItems(menu, 0); }

void TranslateDialog(QWidget* dialog, int dialogId) { TranslateDialog(dialog, std::to_string(dialogId)); }

void TranslateDialog(QWidget* dialog, const std::string& section) {
  if (!dialog || CurrentLanguageFile().empty()) return;
  const std::string name = SectionName(section);
  std::optional<QFont> font;
  if (auto lf = CurrentLanguageFont()) font = LanguageQFont(*lf);
  QVariant ownId = dialog->property(kCtrlIdProperty);
  TranslateWindow(dialog, ownId.isValid() ? ownId.toInt() : 0, name, font);
  for (QWidget* child : dialog->findChildren<QWidget*>()) TranslateControlProc(child, name);
}

void TranslateControlProc(QWidget* window, const std::string& section) {
  if (!window) return;
  QVariant id = window->property(kCtrlIdProperty);
  if (!id.isValid()) return;  // not one of the dialog's controls
  std::optional<QFont> font;
  if (auto lf = CurrentLanguageFont()) font = LanguageQFont(*lf);
  TranslateWindow(window, id.toInt(), section, font);
}

}  // namespace vimra::lang
