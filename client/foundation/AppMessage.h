// Message boxes asked for by code below the windows (the right check, the
// user and log rules). The GUI installs a handler that shows a modal box;
// tests install one that records. Without a handler the text goes to the
// debugger output, so a tool without windows never blocks on a box.
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

namespace vimra {

enum class MsgIcon { None, Exclamation, Information, Question };

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& caption, MsgIcon icon)>;

// Installs the handler (an empty one removes it); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
bool HasMessageBoxHandler();

// An OK box. An empty caption stands for the application name.
void AppMessageBox(const std::string& text, MsgIcon icon = MsgIcon::None, const std::string& caption = {});
// The same with language text `textId`.
void LangMessageBox(int textId, MsgIcon icon = MsgIcon::None, const std::string& caption = {});

}  // namespace vimra
