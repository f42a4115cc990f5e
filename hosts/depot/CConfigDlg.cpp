#include "CConfigDlg.h"

#include "DepotStrings.h"

namespace vimra::depot {

CConfigDlg::CConfigDlg(const std::string& address, int port, QWidget* parent)
    : HostSettingsDialog(address, QStringLiteral("Listen port:"), port, parent) {
  Finish(IDD_CONFIG);
}

}  // namespace vimra::depot
