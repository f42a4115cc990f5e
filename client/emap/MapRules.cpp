/*
 * Helpers with no window or database: the zoom field of a map's state word, picture file names and
 * their checks, label colours between 0x00BBGGRR and Qt's 0xAARRGGBB, and the view's pixel
 * arithmetic for drops, zoom, keeping icons inside, scrolling to an icon and dragging. Each result
 * depends only on the arguments, except MapFolder and MapPicturePath, which read GetAppDir.
 */
#include "MapRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Util.h"

namespace vimra::emap {

// Example: state 0x1404 has bit 2 set and 0x14 in bits 8 to 15, so the zoom is 20 tenths; without
// bit 2 the byte is ignored and 10 comes back.
int ZoomTenths(uint32_t state) { return (state & kMapZoomSet) ? static_cast<int>((state & kZoomMask) >> 8) : 10; }

uint32_t WithZoom(uint32_t state, bool on) {
  // Both fields are cleared first, so setting the zoom twice still leaves 20, and other bits such
  // as kMapShown stay as they were.
  state &= ~(kMapZoomSet | kZoomMask);
  if (on) state |= kMapZoomSet | (kDoubleZoom << 8);
  return state;
}

std::string MakePictureName(uint32_t tick, uint32_t random, const std::string& extension) {
  char buf[40];
  // Two hexadecimal 32-bit values and the dash take at most 17 characters; the extension is
  // appended afterwards, outside the buffer.
  std::snprintf(buf, sizeof buf, "%x-%x", tick, random);
  return buf + extension;
}

std::string ExtensionOf(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string StemOf(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string FileNameOf(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

int CheckPictureFile(const std::string& fileName, size_t maxChars) {
  // The length is checked first, so a name too long is refused with 134 even when its extension is
  // wrong too.
  if (CharCount(fileName) > maxChars) return 134;
  // A name under four bytes cannot end in a dot and three letters; this also keeps the substr
  // below in range.
  if (fileName.size() < 4) return 135;
  std::string tail = fileName.substr(fileName.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".BMP" || tail == ".JPG" || tail == ".GIF" ? 0 : 135;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The three-character string keeps its NUL, which a plain literal would end at, so a name
  // holding a NUL byte is refused as well.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string MapFolder() { return GetAppDir() + "Map/"; }

std::string MapPicturePath(const std::string& orgName) {
  return IsPlainFileName(orgName) ? MapFolder() + orgName : std::string();
}

uint32_t ColorRefToRgb(uint32_t colorRef) {
  // Example: red, 0x000000FF, becomes 0xFFFF0000: the low byte moves up to bits 16 to 23, green
  // stays, the high byte comes down, and alpha is set opaque.
  return 0xFF000000u | ((colorRef & 0xFFu) << 16) | (colorRef & 0xFF00u) | ((colorRef >> 16) & 0xFFu);
}

// The reverse swap; alpha is dropped.
uint32_t RgbToColorRef(uint32_t rgb) { return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16); }

MapPoint AdjustDropPoint(const ViewGeometry& g, MapPoint p) {
  const int vbar = g.vbar ? g.vbarWidth : 0;
  const int hbar = g.hbar ? g.hbarHeight : 0;
  // Within 5 pixels of the picture's left or top edge, the point moves 3 pixels in.
  if (g.hpos + p.x < 5) p.x += 3;
  if (g.vpos + p.y < 5) p.y += 3;
  if (g.hbar) {
    // With a horizontal bar the test uses the content x and the point moves left by 45 plus any
    // vertical bar's width; without one the client x is clamped instead. Example: picture 800
    // wide, no bars, a drop at x 790 lands at 755.
    if (g.hpos + p.x > g.pictureWidth - vbar - 45) p.x -= 45 + vbar;
  } else if (p.x > g.pictureWidth - 45) {
    p.x = g.pictureWidth - 45;
  }
  if (g.vbar) {
    if (g.vpos + p.y > g.pictureHeight - hbar - 45) p.y -= 45 + hbar;
  } else if (p.y > g.pictureHeight - 45) {
    p.y = g.pictureHeight - 45;
  }
  return p;
}

// The point 18 pixels right of and below the icon's corner lands on its doubled place: (100, 50)
// becomes (218, 118), and 218 + 18 = 2 * (100 + 18).
MapPoint ZoomInPoint(MapPoint p) { return {2 * p.x + 18, 2 * p.y + 18}; }

MapPoint ZoomOutPoint(MapPoint p, int pictureWidth, int pictureHeight) {
  // Clamped as the two bounds are applied one after the other: a picture
  // narrower than 43 pixels ends at its right bound.
  p.x = std::min(std::max((p.x + 18) / 2 - 18, 3), pictureWidth - 40);
  // The inverse of ZoomInPoint: (218, 118) comes back to (100, 50), then bounded to at least 3 and
  // at most 40 short of the halved picture's edge.
  p.y = std::min(std::max((p.y + 18) / 2 - 18, 3), pictureHeight - 40);
  return p;
}

MapPoint KeepInside(MapPoint p, int pictureWidth, int pictureHeight) {
  // Only the right and bottom are bounded; a negative position stays as it is.
  return {std::min(p.x, pictureWidth - 40), std::min(p.y, pictureHeight - 40)};
}

MapPoint StoredIconPoint(int32_t cx, int32_t cy) {
  // 2^24 doubled is still far inside an int.
  return {std::clamp(cx, -kIconPositionLimit, kIconPositionLimit),
          std::clamp(cy, -kIconPositionLimit, kIconPositionLimit)};
}

namespace {

int CentredPosition(bool bar, int at, int client, int picture) {
  // Without a bar, or for a point in the first half of the visible area, the position is 0; near
  // the far end it stops at picture minus client; otherwise the point is centred. Example: client
  // 400, picture 1000: 100 gives 0, 900 gives 600, 500 gives 300.
  if (!bar || at <= client / 2) return 0;
  if (at >= picture - client / 2) return picture - client;
  return at - client / 2;
}

}  // namespace

std::optional<MapPoint> EnsureVisibleScroll(const ViewGeometry& g, MapPoint p) {
  // In sight means strictly inside the visible area, less a 25-pixel margin at the right and
  // bottom.
  if (g.hpos < p.x && p.x < g.hpos + g.clientWidth - 25 && g.vpos < p.y && p.y < g.vpos + g.clientHeight - 25)
    return std::nullopt;
  const MapPoint to{CentredPosition(g.hbar, p.x, g.clientWidth, g.pictureWidth),
                    CentredPosition(g.vbar, p.y, g.clientHeight, g.pictureHeight)};
  // A move that would leave both positions as they are gives nothing, so the caller does no
  // scroll.
  if (to.x == g.hpos && to.y == g.vpos) return std::nullopt;
  return to;
}

bool DragAllowed(const ViewGeometry& g, MapPoint c) {
  // The client point must be more than 20 pixels from the visible area's left and top, and its
  // content point more than 20 pixels from the picture's right and bottom.
  return c.x > 20 && c.y > 20 && g.hpos + c.x + 20 < g.pictureWidth && g.vpos + c.y + 20 < g.pictureHeight;
}

}  // namespace vimra::emap
