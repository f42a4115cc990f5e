// The relay host's settings dialog: the listen address (every address, or
// one of this host's), the RTSP port and the most clients per source (5 to
// 50).
#pragma once

#include <string>

#include "HostSettingsDialog.h"

class QSpinBox;

namespace vimra::relay {

class CServerConfig : public hosts::HostSettingsDialog {
 public:
  static constexpr int kFewestPerSource = 5;
  static constexpr int kMostPerSource = 50;

  // The list holds "(0.0.0.0)Any" and this host's addresses; `address` is
  // selected when listed, else the first entry.
  CServerConfig(const std::string& address, int port, int perSource, QWidget* parent = nullptr);

  int PerSource() const;
  QSpinBox* PerSourceBox() const { return perSource_; }

 private:
  QSpinBox* perSource_;
};

}  // namespace vimra::relay
