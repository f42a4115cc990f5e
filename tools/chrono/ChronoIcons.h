// The time tool's icons, drawn rather than loaded, so the program needs no
// files beside it. User-interface thread only.
#pragma once

#include <QIcon>

namespace vimra::chrono {

// Icon 130 of the rows and icon 128 of the window and the notification area.
QIcon DeviceRowIcon();
QIcon ChronoIcon();

}  // namespace vimra::chrono
