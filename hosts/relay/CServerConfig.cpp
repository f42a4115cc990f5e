/*
 * Builds the relay settings dialog. The shared base makes the listen-address list and the port
 * row, then a spin box for the per-channel connection limit is added as one more row before Finish
 * lays the dialog out.
 */
#include "CServerConfig.h"

#include <QSpinBox>

#include "RelayStrings.h"

namespace vimra::relay {

CServerConfig::CServerConfig(const std::string& address, int port, int perSource, QWidget* parent)
    : HostSettingsDialog(address, QStringLiteral("Port:"), port,
                         {.addressList = IDC_LISTEN_IP,
                          .addressLabel = IDC_LISTEN_IP_LABEL,
                          .port = IDC_PORT,
                          .portLabel = IDC_PORT_LABEL},
                         parent),
      perSource_(new QSpinBox(this)) {
  // QSpinBox clamps setValue to this range, so a stored 3 shows as 5.
  perSource_->setRange(kFewestPerSource, kMostPerSource);
  perSource_->setValue(perSource);
  AddRow(QStringLiteral("Most relayed connections per channel:"), IDC_PER_SOURCE_LABEL, perSource_, IDC_PER_SOURCE);
  Finish(IDD_SETTINGS);
}

int CServerConfig::PerSource() const { return perSource_->value(); }

}  // namespace vimra::relay
