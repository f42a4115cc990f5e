/*
 * Builds the record file server host's settings dialog on the shared host settings dialog, giving
 * it the current listen address and port together with the ids of their controls and labels.
 */
#include "CConfigDlg.h"

#include "DepotStrings.h"

namespace vimra::depot {

CConfigDlg::CConfigDlg(const std::string& address, int port, QWidget* parent)
    : HostSettingsDialog(address, QStringLiteral("Listen port:"), port,
                         {.addressList = IDC_LISTEN_IP,
                          .addressLabel = IDC_LISTEN_IP_LABEL,
                          .port = IDC_LISTEN_PORT,
                          .portLabel = IDC_LISTEN_PORT_LABEL},
                         parent) {
  Finish(IDD_CONFIG);
}

}  // namespace vimra::depot
