// What the record file server host does, without its widgets: the set-up
// from the database, start and stop of the engine, the settings, and the
// engine's notices turned into client log rows.
//
// Threads: everything runs on the user-interface thread except the two
// engine callbacks, which run on the engine's client threads: they only ask
// the engine for the client's address, copy the request and hand the owned
// notice to Ui::post, which queues it for the user-interface thread. The
// engine is stopped (its threads joined) before anything the callbacks use
// goes away.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "ClientLog.h"
#include "DepotSettings.h"
#include "OVDepot.h"

namespace vimra::depot {

class DepotController final : public IRecClientLoginCallback {
 public:
  struct Ui {
    std::function<void(const QString& text)> message;  // a message box
    std::function<void(const QString& text)> failure;  // a message box that says why it does not serve
    std::function<bool(DepotNotice notice)> post;      // any thread; false when not queued
  };

  explicit DepotController(Ui ui);
  ~DepotController();

  // Opens the system database (up to 12 attempts; else says why) and reads the settings,
  // keeping ListenIP only when it is one of this host's addresses. False
  // when set-up has to stop there (the service is then not started).
  bool SetUp();

  // The start and stop buttons. Start shows the failure message itself.
  bool Start();
  void Stop();
  bool IsRunning() const { return running_; }

  const std::string& ListenIp() const { return settings_.listenIp; }
  int ListenPort() const { return settings_.listenPort; }
  // The settings dialog's OK: when a value changed, keeps and stores the new
  // ones and tells that they apply from the next start. True when changed.
  bool ApplySettings(const std::string& listenIp, int listenPort);

  // A posted notice reaches the log here (user-interface thread).
  void HandleNotice(const DepotNotice& notice) { log_.AddNotice(notice); }
  ClientLogModel& Log() { return log_; }
  COVDepot& Engine() { return engine_; }

  int32_t OnClientRequest(void* client, const RecClientRequest* request) override;
  int32_t OnClientLogout(void* client) override;

 private:
  bool NoticeOf(void* client, uint32_t msg, DepotNotice* notice);

  const Ui ui_;
  ClientLogModel log_;
  DepotSettings settings_;
  bool running_ = false;
  COVDepot engine_;  // last: stopped and gone first
};

}  // namespace vimra::depot
