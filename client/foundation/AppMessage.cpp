/*
 * Implements the two message boxes. Every call goes through Show, which passes the text to the
 * test handler when one is set and otherwise runs a modal warning box owned by the active window.
 * Either way, 1 means OK and 0 means anything else.
 */
#include "AppMessage.h"

#include <QApplication>
#include <QMessageBox>

#include "COV_SentinelApp.h"

namespace vimra {

namespace {

MessageHandler g_handler;

// An empty title falls back to the application name, and an empty name falls back to "Vimra_Pro".
// The test handler gets only kind and text, so it never sees the caption.
int Show(MessageKind kind, const std::string& text, const std::string& title = std::string()) {
  if (g_handler) return g_handler(kind, text);
  const std::string& name = !title.empty() ? title : theApp.m_strAppName;
  const QString caption = QString::fromStdString(name.empty() ? "Vimra_Pro" : name);
  QMessageBox box(QMessageBox::Warning, caption, QString::fromStdString(text),
                  kind == MessageKind::kOk ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
                  QApplication::activeWindow());
  return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

void AppMessageBox(const std::string& text) { Show(MessageKind::kOk, text); }

int AppConfirm(const std::string& text) { return Show(MessageKind::kOkCancel, text); }

void SetMessageHandlerForTest(MessageHandler handler) { g_handler = std::move(handler); }

void AppMessageBox(const std::string& text, const std::string& caption) { Show(MessageKind::kOk, text, caption); }

int AppConfirm(const std::string& text, const std::string& caption) {
  return Show(MessageKind::kOkCancel, text, caption);
}

}  // namespace vimra
