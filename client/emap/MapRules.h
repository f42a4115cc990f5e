// The electronic map's rules that need no window: the state word of a map,
// the names of map pictures, the checks of a chosen picture file, the
// colours of icon labels, and the arithmetic of the map view (where a
// dropped icon lands, zoom, keeping icons on the picture, scrolling an icon
// into sight, how far an icon may be dragged).
//
// Coordinates: "content" points are on the picture as displayed (after
// zoom), "client" points are in the view's visible area; content = client +
// scroll position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vimra::emap {

// ---- a map's state word -------------------------------------------------------
inline constexpr uint32_t kMapShown = 1u;    // bit 0: the map the view shows
inline constexpr uint32_t kMapZoomSet = 4u;  // bit 2: a zoom is set
inline constexpr uint32_t kZoomMask = 0xFF00u;
inline constexpr uint32_t kDoubleZoom = 20;  // tenths: twice the picture size

// The zoom in tenths: bits 8 to 15 while bit 2 is set, else 10.
int ZoomTenths(uint32_t state);
// The state with the double zoom set (on) or both zoom fields cleared (off).
uint32_t WithZoom(uint32_t state, bool on);

// ---- map pictures ----------------------------------------------------------------
// "%x-%x%s": tick count, random number, extension with its dot.
std::string MakePictureName(uint32_t tick, uint32_t random, const std::string& extension);
// The extension of a file name from its last dot ("" without a dot).
std::string ExtensionOf(const std::string& fileName);
// The name up to its last dot (the whole name without a dot).
std::string StemOf(const std::string& fileName);
// The part of a path after its last separator.
std::string FileNameOf(const std::string& path);
// Characters of a UTF-8 text (code points).
size_t CharCount(const std::string& text);

// A chosen picture file: 0 when taken, else the language text that refuses
// it: 134 the name (with extension) is longer than maxChars, 135 its last
// four characters are not .BMP, .JPG or .GIF in any case.
inline constexpr size_t kAddNameLimit = 58;
inline constexpr size_t kReloadNameLimit = 64;
int CheckPictureFile(const std::string& fileName, size_t maxChars);

// A picture name read from the database is used only as a plain file name
// inside the maps folder: no separators, not "." or "..", not empty.
bool IsPlainFileName(const std::string& name);
// GetAppDir() + "Map/" + name; empty for a name that is not plain.
std::string MapPicturePath(const std::string& orgName);
std::string MapFolder();

// ---- label colours --------------------------------------------------------------
// Stored colours are 0x00BBGGRR (red in the low byte); Qt's are 0xAARRGGBB.
uint32_t ColorRefToRgb(uint32_t colorRef);
uint32_t RgbToColorRef(uint32_t rgb);
inline constexpr uint32_t kNewLabelColor = 0x0000FF;  // red

// ---- the view's arithmetic ------------------------------------------------------
struct ViewGeometry {
  int hpos = 0, vpos = 0;                   // scroll positions
  bool hbar = false, vbar = false;          // the scroll bars shown
  int vbarWidth = 0, hbarHeight = 0;        // their sizes (used only when shown)
  int clientWidth = 0, clientHeight = 0;    // the visible area
  int pictureWidth = 0, pictureHeight = 0;  // the picture as displayed
};
struct MapPoint {
  int x = 0, y = 0;
  bool operator==(const MapPoint&) const = default;
};

// Where an icon dropped at the client point lands, in client coordinates:
// pulled 3 pixels in near the top and left, kept 45 pixels (and a scroll
// bar) inside the picture's right and bottom.
MapPoint AdjustDropPoint(const ViewGeometry& g, MapPoint client);
// An icon's content position when the picture doubles, and when it halves
// (pictureWidth and pictureHeight the halved size).
MapPoint ZoomInPoint(MapPoint p);
MapPoint ZoomOutPoint(MapPoint p, int pictureWidth, int pictureHeight);
// An icon kept 40 pixels inside the picture's right and bottom.
MapPoint KeepInside(MapPoint p, int pictureWidth, int pictureHeight);
// A stored position (CX, CY) as an icon takes it when its row is loaded:
// bounded both ways, far beyond any picture, so that zooming (which doubles
// it) and the view's sums stay inside an int whatever the row holds.
inline constexpr int32_t kIconPositionLimit = 1 << 24;
MapPoint StoredIconPoint(int32_t cx, int32_t cy);
// The scroll positions that bring an icon at content point p into sight;
// nothing when it is in sight or the positions would not change.
std::optional<MapPoint> EnsureVisibleScroll(const ViewGeometry& g, MapPoint p);
// Whether a dragged icon may follow the mouse to this client point.
bool DragAllowed(const ViewGeometry& g, MapPoint client);

}  // namespace vimra::emap
