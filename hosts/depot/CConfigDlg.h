// The settings dialog of the record file server host: the listen address
// (every address, or one of this host's) and the listen port.
#pragma once

#include <string>

#include "HostSettingsDialog.h"

namespace vimra::depot {

class CConfigDlg : public hosts::HostSettingsDialog {
 public:
  // The list holds "(0.0.0.0)Any" and this host's addresses; `address` is
  // selected when listed, else the first entry.
  CConfigDlg(const std::string& address, int port, QWidget* parent = nullptr);
};

}  // namespace vimra::depot
