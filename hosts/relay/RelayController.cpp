/*
 * Links the relay window to the Castline engine. SetUp reads the stored settings and registers
 * QueryDevice, and Start and Stop drive the server. The window forwards the engine's source
 * messages to OnSourceOpened and OnSourceClosed, and a timer calls RefreshCounts. The settings and
 * the source list are the state these calls share. SetUp comes before Start, which otherwise runs
 * with the default settings.
 */
#include "RelayController.h"

#include <cstring>

#include "HostAddresses.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "RelayStrings.h"

namespace vimra::relay {

namespace {

QString PortText(uint32_t id, int port) { return QString::fromStdString(lang::LangFormat(id, "%d", port)); }

// The message of a failed start: the program's own text, then why, naming
// the port, so that the user knows what to change. The port-in-use text
// says why itself.
QString StartFailure(int32_t result, int port) {
  // The port-in-use text gets a second paragraph such as "Port: 554". Every other result gets the
  // start-failed title plus a reason worded with the port; 70000, for example, gives the
  // not-a-port text.
  if (result == castline::kRunPortInUse)
    return lang::LangText(IDS_PORT_IN_USE) + QStringLiteral("\n\n") + PortText(IDS_PORT_NUMBER, port);
  uint32_t reason = IDS_LISTEN_FAILED;
  if (result == castline::kRunPortNeedsPrivilege)
    reason = IDS_PRIVILEGED_PORT;
  else if (port < 0 || port > 65535)
    reason = IDS_NOT_A_PORT;
  return lang::LangText(IDS_START_FAILED) + QStringLiteral("\n\n") + PortText(reason, port);
}

}  // namespace

RelayController::RelayController(Ui ui) : ui_(std::move(ui)) {}

RelayController::~RelayController() { Stop(); }

bool RelayController::SetUp() {
  RelaySettings read;
  switch (ReadRelaySettings(&read)) {
    case SettingsRead::Ok: break;
    case SettingsRead::Unreadable: ui_.failure(lang::LangText(IDS_SETTINGS_UNREADABLE)); return false;
    // Empty shows nothing and leaves settings_ unchanged.
    case SettingsRead::Empty: return false;
  }
  settings_ = read;
  castline::OVTransmitSetQueryCallback(&QueryDevice);
  settings_.listenIp = hosts::ListenAddressFor(read.listenIp);
  return true;
}

bool RelayController::Start() {
  // The reset means that any field not set below reaches the engine zeroed, including an address
  // too long for listenAddress.
  lastRun_ = castline::TransmitRunConfig{};
  // Checked at every start: the settings dialog may have chosen another
  // address since.
  const std::string address = hosts::ListenAddressFor(settings_.listenIp);
  if (address.size() < sizeof lastRun_.listenAddress)
    std::memcpy(lastRun_.listenAddress, address.c_str(), address.size() + 1);
  lastRun_.port = static_cast<uint16_t>(settings_.rtspPort);
  lastRun_.window = ui_.window;
  // Checked here because the cast above wraps: 70000 becomes 4464. Such a port never reaches the
  // engine and is reported as kRunFailed.
  const bool portOk = settings_.rtspPort >= 0 && settings_.rtspPort <= 65535;
  const int32_t result = portOk ? castline::OVTransmitServerRun(&lastRun_) : castline::kRunFailed;
  if (result != 0) {
    ui_.failure(StartFailure(result, settings_.rtspPort));
    return false;
  }
  running_ = true;
  return true;
}

void RelayController::Stop() {
  castline::OVTransmitServerStop();
  running_ = false;
  sources_.Clear();
}

bool RelayController::ApplySettings(const std::string& listenIp, int rtspPort, int transPerChannel) {
  // Unchanged values write nothing and show no message; the running server keeps its old settings
  // either way.
  if (hosts::SameListenAddress(listenIp, settings_.listenIp) && rtspPort == settings_.rtspPort &&
      transPerChannel == settings_.transPerChannel)
    return false;
  settings_ = RelaySettings{listenIp, rtspPort, transPerChannel};
  WriteRelaySettings(settings_);
  ui_.message(lang::LangText(IDS_SETTINGS_AFTER_RESTART));
  return true;
}

void RelayController::OnSourceOpened(int32_t sourceId) {
  // The limit is set for every opened source, listed or not.
  castline::OVTransmitSetSourceLimitedConn(sourceId, settings_.transPerChannel);
  std::string device;
  // A source whose device has no row is relayed but not listed.
  if (!SourceDeviceText(sourceId, &device)) return;
  sources_.AddSource(sourceId, QString::fromStdString(device),
                     lang::LangText(sourceId % 10 == 0 ? IDS_MAIN_STREAM : IDS_SUB_STREAM));
}

void RelayController::OnSourceClosed(int32_t sourceId) {
  castline::OVTransmitStopSource(sourceId);
  sources_.RemoveSource(sourceId);
}

void RelayController::OnStopClient(uintptr_t wParam, intptr_t lParam) {
  castline::OVTransmitStopClient(wParam, lParam);
}

void RelayController::RefreshCounts() {
  for (int row = 0; row < sources_.rowCount(); ++row) {
    int32_t count = 0;
    // A failed count query leaves the row's previous count.
    if (castline::OVTransmitGetSourceClientCount(sources_.SourceAt(row), &count) == 0) sources_.SetCount(row, count);
  }
}

}  // namespace vimra::relay
