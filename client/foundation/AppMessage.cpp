#include "AppMessage.h"

#include <QApplication>
#include <QMessageBox>

#include "COV_SentinelApp.h"

namespace vimra {

namespace {

MessageHandler g_handler;

int Show(MessageKind kind, const std::string& text) {
  if (g_handler) return g_handler(kind, text);
  const QString caption = QString::fromStdString(theApp.m_strAppName.empty() ? "Vimra_Pro" : theApp.m_strAppName);
  QMessageBox box(QMessageBox::Warning, caption, QString::fromStdString(text),
                  kind == MessageKind::kOk ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
                  QApplication::activeWindow());
  return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

void AppMessageBox(const std::string& text) { Show(MessageKind::kOk, text); }

int AppConfirm(const std::string& text) { return Show(MessageKind::kOkCancel, text); }

void SetMessageHandlerForTest(MessageHandler handler) { g_handler = std::move(handler); }

}  // namespace vimra
