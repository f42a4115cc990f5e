// Small pieces the player's windows share: texts of the language pack as Qt
// strings, the message boxes (which tests can catch), and the drag of a
// result row between the player's own windows.
// User-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace vimra::replayer {

QString Q(const std::string& text);
std::string S(const QString& text);
// A language text.
QString Tr(uint32_t id);
// A language text with its count: "<text>:<count>" when count > 0.
QString TrCount(uint32_t id, int count);

enum class BoxIcon { Information, Exclamation };

// Every message box of the player goes through these two. Tests set the
// hooks: `show` gets the text and the caption, `ask` answers OK (true) or
// Cancel.
struct MessageHooks {
  std::function<void(const QString& text, const QString& caption)> show;
  std::function<bool(const QString& text)> ask;
};
void SetMessageHooks(MessageHooks hooks);
void ShowMessage(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon);
// Caption "Notice", the exclamation icon.
void ShowNotice(QWidget* parent, uint32_t textId);
bool AskOkCancel(QWidget* parent, const QString& text);

// A result row dragged onto a pane: a type of our own holding this
// process's id and the row's path. Another program's drag, or data without
// the type, is refused.
inline constexpr char kRecordPathMime[] = "application/x-vimra-record-path";
QMimeData* MakeRecordDrag(const std::string& path);
// The dragged path when the data comes from this process; `fromThisApp` is
// whether the drag started in this program (Qt names its source widget).
std::optional<std::string> ReadRecordDrag(const QMimeData* data, bool fromThisApp);

}  // namespace vimra::replayer
