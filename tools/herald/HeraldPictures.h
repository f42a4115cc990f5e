// The broadcast tool's pictures: the rows' image list and the window's
// icon, drawn rather than loaded so that the program needs no files beside
// it. User-interface thread only.
#pragma once

#include <QPixmap>

namespace vimra::herald {

// The pictures of the image list (HeraldImage order).
const QPixmap& HeraldPicture(int image);
// The window's icon.
QPixmap HeraldIcon();

}  // namespace vimra::herald
