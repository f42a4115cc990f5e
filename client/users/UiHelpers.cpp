/*
 * Shared window helpers: language texts as Qt strings or an OK box, a case-insensitive program
 * file lookup, and caption-bar dragging. WindowDrag needs Press on the mouse press before Move on
 * each move, since Move subtracts the offset Press stored.
 */
#include "UiHelpers.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "AppMessage.h"
#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

QString LangText(int id) { return QString::fromStdString(lang::GetLangString(static_cast<uint32_t>(id))); }

void ShowLangMessage(int id) { AppMessageBox(lang::GetLangString(static_cast<uint32_t>(id))); }

std::string FindProgramFile(const std::string& relative) { return ResolvePathNoCase(GetAppDirNoSep(), relative); }

void WindowDrag::Press(QWidget* window, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // If the window system does not start its own move, the offset is the cursor's place in the
  // window: cursor (500,300) with the window at (450,280) gives (50,20).
  if (QWindow* w = window->windowHandle(); w && w->startSystemMove()) return;
  offset_ = event->globalPosition().toPoint() - window->pos();
}

void WindowDrag::Move(QWidget* window, QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) window->move(event->globalPosition().toPoint() - offset_);
}

}  // namespace vimra
