#include "CServerConfig.h"

#include <QSpinBox>

#include "RelayStrings.h"

namespace vimra::relay {

CServerConfig::CServerConfig(const std::string& address, int port, int perSource, QWidget* parent)
    : HostSettingsDialog(address, QStringLiteral("Port:"), port, parent), perSource_(new QSpinBox(this)) {
  perSource_->setRange(kFewestPerSource, kMostPerSource);
  perSource_->setValue(perSource);
  AddRow(QStringLiteral("Most relayed connections per channel:"), perSource_);
  Finish(IDD_SETTINGS);
}

int CServerConfig::PerSource() const { return perSource_->value(); }

}  // namespace vimra::relay
