// The client's message boxes: an OK box, or an OK/Cancel question, both with
// the exclamation icon and the application name as caption, owned by the
// active window. Tests answer them instead. User-interface thread only.
#pragma once

#include <functional>
#include <string>

namespace vimra {

enum class MessageKind { kOk, kOkCancel };

void AppMessageBox(const std::string& text);
// 1 when the user chose OK.
int AppConfirm(const std::string& text);

// Replaces the boxes: the handler gets each message and returns 1 for OK.
// An empty handler brings the boxes back.
using MessageHandler = std::function<int(MessageKind kind, const std::string& text)>;
void SetMessageHandlerForTest(MessageHandler handler);

// An OK box with the exclamation icon under another caption ("Tip").
void AppMessageBox(const std::string& text, const std::string& caption);
// The OK/Cancel question under another caption ("Warning"); 1 for OK.
int AppConfirm(const std::string& text, const std::string& caption);

}  // namespace vimra
