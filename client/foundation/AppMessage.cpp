#include "AppMessage.h"

#include <utility>

#include "COV_SentinelApp.h"
#include "LangPack.h"
#include "Trace.h"

namespace vimra {

namespace {
MessageBoxHandler g_handler;
}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(g_handler, std::move(handler));
}

bool HasMessageBoxHandler() { return static_cast<bool>(g_handler); }

void AppMessageBox(const std::string& text, MsgIcon icon, const std::string& caption) {
  const std::string& title = caption.empty() ? theApp.m_strAppName : caption;
  if (g_handler) {
    g_handler(text, title, icon);
    return;
  }
  VTRACE_WARN("app", "message box: %s", text.c_str());
}

void LangMessageBox(int textId, MsgIcon icon, const std::string& caption) {
  AppMessageBox(lang::GetLangString(static_cast<uint32_t>(textId)), icon, caption);
}

}  // namespace vimra
