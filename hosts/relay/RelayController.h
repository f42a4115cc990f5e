// What the relay host does, without its widgets: the set-up from
// [Castline], start and stop of the relay engine (the process engine of
// Castline's calls), the settings, the engine's messages, and the client
// counts of the source list.
//
// User-interface thread only. The engine's look-ups (QueryDevice) run on
// its threads; the engine's messages reach the window as posted events and
// come here from there.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "Castline.h"
#include "RelayDatabase.h"
#include "SourceList.h"
#include "Window.h"

namespace vimra::relay {

class RelayController {
 public:
  struct Ui {
    std::function<void(const QString& text)> message;  // a message box
    std::function<void(const QString& text)> failure;  // a message box that says why it does not serve
    WindowHandle window = 0;                           // receives the engine's messages
  };

  explicit RelayController(Ui ui);
  ~RelayController();  // stops the server

  // Reads the settings (a database error is shown), hands the engine its
  // look-up and keeps ListenIP only when it is one of this host's
  // addresses. False when set-up has to stop there (the server is then not
  // started).
  bool SetUp();

  // The start and stop buttons. Start shows the failure message itself
  // (port in use, or any other failure), with the reason and the port.
  bool Start();
  void Stop();
  bool IsRunning() const { return running_; }
  // What the last Start handed the engine.
  const castline::TransmitRunConfig& LastRunConfig() const { return lastRun_; }

  const RelaySettings& Settings() const { return settings_; }
  // The settings dialog's OK: when a value changed, keeps and stores the new
  // ones and tells that they apply from the next start. True when changed.
  bool ApplySettings(const std::string& listenIp, int rtspPort, int transPerChannel);

  // The engine's messages.
  void OnSourceOpened(int32_t sourceId);
  void OnSourceClosed(int32_t sourceId);
  void OnStopClient(uintptr_t wParam, intptr_t lParam);
  // Timer 1: every row's client count.
  void RefreshCounts();

  SourceListModel& Sources() { return sources_; }

 private:
  const Ui ui_;
  SourceListModel sources_;
  RelaySettings settings_;
  castline::TransmitRunConfig lastRun_;
  bool running_ = false;
};

}  // namespace vimra::relay
