// Private to the ddraw layer.
#pragma once

#include <memory>

#include "DDraw.h"

namespace vimra {

// A device context painting straight into a surface's memory. Null for a
// kind that has no matching image format.
std::unique_ptr<SurfaceDC> MakeSurfaceDC(uint8_t* bits, int width, int height, int pitch, SurfaceKind kind);

}  // namespace vimra
