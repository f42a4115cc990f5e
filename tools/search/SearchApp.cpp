/*
 * Starts the search tool: RunSearch builds the Qt application, installs the tool's texts, builds
 * the dialog from the options and registers its window, then runs the dialog modally until it
 * closes. The language is loaded before the dialog is built, so the pages' translation calls in
 * their constructors find the texts. The registration lives until exec returns.
 */
#include "SearchApp.h"

#include <QApplication>
#include <cstring>

#include "COV_ScanfDlg.h"
#include "SearchPages.h"
#include "SearchSettings.h"
#include "Window.h"
#include "WindowFront.h"

namespace vimra::search {

const lang::BuiltinString kSearchStrings[] = {
    {129, "No."},
    {130, "Model"},
    {131, "Device name"},
    {132, "HTTP port"},
    {133, "RTSP port"},
    {134, "MAC address"},
    {135, "The IP address is available"},
    {136, "Warning! The IP address already exists!"},
    {137, "The IP address and the gateway are not in the same network segment. Change anyway?"},
    {138, "Invalid IP address"},
    {139, "IP Address Configuration"},
    {140, "Wifi Configuration"},
    {142, "SSID"},
    {143, "Signal"},
    {144, "Security mode"},
    {145, "Version"},
    {kTextLoginRefused, "The device %s refused the login. Enter its user name and password:"},
    {kTextUserName, "User name"},
    {kTextPassword, "Password"},
};
// Element count of the table above; with the entries shown it is 19.
const size_t kSearchStringCount = sizeof kSearchStrings / sizeof kSearchStrings[0];

namespace {
constexpr char kWindowClass[] = "COV_ScanfDlg";
}  // namespace

void LoadSearchLanguage() {
  lang::SetBuiltinStrings(kSearchStrings, kSearchStringCount);
  lang::SetToolIni("Search.ini");
  lang::LoadLanguage();
}

bool IsSoftCommandLine(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "-Soft") == 0; }

std::unique_ptr<ipc::WindowRegistration> RegisterSearchWindow(COV_ScanfDlg& dialog) {
  const WindowHandle handle = dialog.Handle();
  ipc::WindowHandlers handlers;
  handlers.raise = QueuedRaise(&dialog);
  // Runs on the registry's thread: it only hands the request over.
  handlers.post = [handle](uint32_t msg, uint64_t wParam, int64_t lParam) {
    // Only the close request comes from outside; the reply messages are the
    // tool's own.
    if (msg != WM_SEARCH_CLOSE) return false;
    // The 64-bit message arguments are narrowed to the pointer-sized types a posted window message
    // takes.
    return PostWindowMessage(handle, msg, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
  };
  return ipc::RegisterWindow(kWindowClass, dialog.windowTitle().toStdString(), std::move(handlers));
}

int RunSearch(int argc, char** argv) {
  // Checked before QApplication is built, because QApplication takes argc by reference and may
  // remove the options it recognises.
  const bool soft = IsSoftCommandLine(argc, argv);
  QApplication app(argc, argv);
  app.setApplicationName("Search");
  LoadSearchLanguage();
  SearchOptions options;
  options.soft = soft;
  options.credential = SearchCredential();
  COV_ScanfDlg dialog(std::move(options));
  // Held in a local so the window stays registered for the whole modal run.
  const auto registration = RegisterSearchWindow(dialog);
  dialog.exec();
  return 0;
}

}  // namespace vimra::search
