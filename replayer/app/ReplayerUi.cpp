/*
 * Turns language-pack texts into Qt strings and sends every message box through optional hooks. It
 * also packs a dragged record path with this process's id, so that only drags started in this
 * process are read back. The hooks live in one function-local static that SetMessageHooks replaces
 * whole.
 */
#include "ReplayerUi.h"

#include <unistd.h>

#include <QByteArray>
#include <QMessageBox>
#include <QMimeData>

#include "LangPack.h"

namespace vimra::replayer {

namespace {
MessageHooks& Hooks() {
  static MessageHooks hooks;
  return hooks;
}
}  // namespace

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }
QString Tr(uint32_t id) { return Q(lang::GetLangString(id)); }

QString TrCount(uint32_t id, int count) {
  QString text = Tr(id);
  // If the text is "Files" and the count is 3, the result is "Files:3". A count of 0 or less
  // leaves the text bare.
  if (count > 0) text += ":" + QString::number(count);
  return text;
}

void SetMessageHooks(MessageHooks hooks) { Hooks() = std::move(hooks); }

void ShowMessage(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon) {
  // A set show hook replaces the box entirely, and the icon is ignored.
  if (Hooks().show) {
    Hooks().show(text, caption);
    return;
  }
  if (icon == BoxIcon::Information)
    QMessageBox::information(parent, caption, text);
  else
    QMessageBox::warning(parent, caption, text);
}

void ShowNotice(QWidget* parent, uint32_t textId) { ShowMessage(parent, Tr(textId), Tr(12), BoxIcon::Exclamation); }

bool AskOkCancel(QWidget* parent, const QString& text) {
  if (Hooks().ask) return Hooks().ask(text);
  return QMessageBox::question(parent, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QMimeData* MakeRecordDrag(const std::string& path) {
  auto* data = new QMimeData;
  // The payload is the process id, a newline, then the path.
  data->setData(kRecordPathMime,
                QByteArray::number(static_cast<qlonglong>(getpid())) + '\n' + QByteArray::fromStdString(path));
  return data;
}

std::optional<std::string> ReadRecordDrag(const QMimeData* data, bool fromThisApp) {
  if (!data || !fromThisApp || !data->hasFormat(kRecordPathMime)) return std::nullopt;
  const QByteArray bytes = data->data(kRecordPathMime);
  const qsizetype cut = bytes.indexOf('\n');
  // The split is at the first newline, so the path after it is kept whole. Data with no newline,
  // or with another process's id, is rejected.
  if (cut < 0 || bytes.left(cut).toLongLong() != static_cast<qlonglong>(getpid())) return std::nullopt;
  return bytes.mid(cut + 1).toStdString();
}

}  // namespace vimra::replayer
