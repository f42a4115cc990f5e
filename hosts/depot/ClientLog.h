// The client log of the record file server host: one row per client
// request or logout, newest last, at most 201 rows (before a row is added to
// a log of more than 200, the oldest goes). Columns: date and time, client
// address and port, operation, details. Lives only in the window.
//
// User-interface thread only; notices reach it as owned values posted by
// the engine's threads.
#pragma once

#include <cstdint>
#include <string>

#include "HostTableModel.h"
#include "OVDepot.h"

namespace vimra::depot {

// What the engine's callbacks post to the window: the client's address
// block and, for a request, a copy of the engine's request record.
struct DepotNotice {
  uint32_t msg = 0;     // WM_CLIENT_REQUEST or WM_CLIENT_LOGOUT
  std::string address;  // dotted IPv4 text, at most 127 bytes
  uint16_t port = 0;
  RecClientRequest request;
};

class ClientLogModel : public hosts::HostTableModel {
 public:
  static constexpr int kColumns = 4;
  static constexpr int kKeptRows = 200;  // the row being added comes on top

  explicit ClientLogModel(QObject* parent = nullptr);

  // Appends the notice's row stamped with the local time now.
  void AddNotice(const DepotNotice& notice);
};

}  // namespace vimra::depot
