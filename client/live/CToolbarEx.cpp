/*
 * Builds the main toolbar as a fixed, icon-only bar of 32-pixel buttons painted over a skin band,
 * and supplies button tips when they are shown. AddButton gives a button its skin icon and makes
 * the bar the filter of that button's events. eventFilter then catches each tip request, reads the
 * action's command id property and either shows that language text or hides any tip.
 */
#include "CToolbarEx.h"

#include <QAction>
#include <QHelpEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>

#include "LangPack.h"
#include "LangTranslate.h"
#include "Skin.h"

namespace vimra {

std::string ToolbarTip(int commandId) {
  // A missing id property reads as 0, so such buttons get no tip and the language pack is never
  // asked.
  if (commandId <= 0) return std::string();
  return lang::GetLangString(static_cast<uint32_t>(commandId));
}

CToolbarEx::CToolbarEx(QWidget* parent) : QToolBar(parent) {
  setObjectName("toolbar");
  setIconSize(QSize(32, 32));
  setMovable(false);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The band's background: skin picture 51, stretched over the bar.
  band_ = LoadSkinBitmap(51);
}

void CToolbarEx::AddButton(QAction* action, int skinItem) {
  action->setIcon(LoadSkinIcon(skinItem));
  addAction(action);
  if (QWidget* button = widgetForAction(action)) button->installEventFilter(this);
}

void CToolbarEx::paintEvent(QPaintEvent* event) {
  // Without the skin picture the bar paints as a plain toolbar.
  if (band_.isNull()) return QToolBar::paintEvent(event);
  QPainter painter(this);
  painter.drawPixmap(rect(), band_);
}

bool CToolbarEx::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QToolBar::eventFilter(watched, event);
  auto* button = qobject_cast<QToolButton*>(watched);
  QAction* action = button ? button->defaultAction() : nullptr;
  const std::string tip = action ? ToolbarTip(action->property(lang::kCmdIdProperty).toInt()) : std::string();
  // Qt would fall back to the action's menu text: without a language text
  // the button shows nothing.
  if (tip.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(tip), button);
  // True in both branches, so Qt never shows its own tip for a filtered button.
  return true;
}

}  // namespace vimra
