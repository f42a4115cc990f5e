// Pictures are drawn from a few glyphs (camera, box, folder, bell, ...) on
// small tiles; white is kept out of every picture but the map icons, whose
// white pixels fall outside their shape.
#include "SkinArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vimra {

namespace {

// One drawing style per entry, chosen by the switch in Draw; the glyph and param of an Item mean
// different things for each kind.
enum class Kind {
  kLoginBackground,
  kLoginEmblem,
  kCheckCaptions,
  kButton,
  kPtzZoom,
  kMapIcon,
  kPtzArrow,
  kBarButton,
  kStrip,
  kTile,
  kLayout,
  kAppIcon,
};

// Shapes that DrawGlyph draws inside a given rectangle; kNone draws nothing, so kinds without a
// glyph pass it.
enum class Glyph {
  kNone,
  kCamera,
  kBox,
  kFolder,
  kBell,
  kDoc,
  kMap,
  kTree,
  kDisk,
  kPerson,
  kMic,
  kSpeaker,
  kStop,
  kRecord,
  kSnapshot,
  kMegaphone,
  kInfo,
  kJoystick,
  kBars,
  kKey,
  kExit,
  kDot
};

// One picture of the built-in skin: its skin item number, file name and size, plus how Draw paints
// it.
struct Item {
  SkinPicture picture;
  Kind kind;
  Glyph glyph;
  int param;          // button: pressed; arrow: direction * 3 + state; layout: panes; tile: accent
  const char* label;  // buttons
};

// Pen colour of the bar buttons and of the app icon's camera.
const QColor kInk(0x24, 0x3b, 0x55);
// Indexed by a tile's param (0 to 5); index 0 also colours the app icon and the normal map icon,
// index 5 the layout grids and the spare map icon.
const QColor kAccents[] = {QColor(0x2f, 0x80, 0xc8), QColor(0x3c, 0xa0, 0x5a), QColor(0xd0, 0x3a, 0x2f),
                           QColor(0xe0, 0x9a, 0x1c), QColor(0x7a, 0x5c, 0xc0), QColor(0x5a, 0x6b, 0x7d)};

// Directions of the PTZ arrows, in the order of their item groups.
enum Dir { kCentre, kDown, kDownLeft, kLeft, kUpLeft, kUpRight, kDownRight, kRight, kUp };

// Built once on first call and kept for the program's life; item numbers are not contiguous (50,
// 52, 53, 55 and 73 have no entry), so lookups search by number, not by index.
const std::vector<Item>& Items() {
  static const std::vector<Item> items = [] {
    std::vector<Item> v;
    auto add = [&v](int item, const char* file, int w, int h, Kind k, Glyph g = Glyph::kNone, int param = 0,
                    const char* label = nullptr) {
      // Only the pointers are stored, so file and label must outlive the table: literals, or the
      // static name vectors below.
      v.push_back({{item, file, w, h}, k, g, param, label});
    };
    add(0, "login_background.png", 560, 400, Kind::kLoginBackground);
    add(1, "login_user.png", 150, 64, Kind::kLoginEmblem, Glyph::kKey);
    add(2, "login_exit.png", 150, 64, Kind::kLoginEmblem, Glyph::kExit);
    add(3, "login_options.png", 300, 20, Kind::kCheckCaptions);
    add(4, "login_ok.png", 83, 34, Kind::kButton, Glyph::kNone, 0, "OK");
    add(5, "login_ok_down.png", 83, 34, Kind::kButton, Glyph::kNone, 1, "OK");
    add(6, "login_cancel.png", 83, 34, Kind::kButton, Glyph::kNone, 0, "Cancel");
    add(7, "login_cancel_down.png", 83, 34, Kind::kButton, Glyph::kNone, 1, "Cancel");
    add(8, "login_exit_ok.png", 83, 34, Kind::kButton, Glyph::kNone, 0, "Exit");
    add(9, "login_exit_ok_down.png", 83, 34, Kind::kButton, Glyph::kNone, 1, "Exit");
    add(10, "ptz_plus_down.png", 26, 26, Kind::kPtzZoom, Glyph::kNone, 1, "+");
    add(11, "ptz_plus.png", 26, 26, Kind::kPtzZoom, Glyph::kNone, 0, "+");
    add(12, "ptz_minus_down.png", 26, 26, Kind::kPtzZoom, Glyph::kNone, 1, "-");
    add(13, "ptz_minus.png", 26, 26, Kind::kPtzZoom, Glyph::kNone, 0, "-");
    add(14, "map_icon_blink.png", 32, 32, Kind::kMapIcon, Glyph::kCamera, 2);
    add(15, "map_icon_spare.png", 32, 32, Kind::kMapIcon, Glyph::kCamera, 1);
    add(16, "map_icon.png", 32, 32, Kind::kMapIcon, Glyph::kCamera, 0);
    // 17..43: nine directions, each pressed, hover, normal.
    static const char* const kDirNames[] = {"centre",   "down",       "down_left", "left", "up_left",
                                            "up_right", "down_right", "right",     "up"};
    static const char* const kStates[] = {"down", "hover", "normal"};
    // Static so that the c_str pointers kept in the table stay valid after the lambda returns; the
    // table takes them only after all 27 names exist.
    static std::vector<std::string> names;
    names.reserve(27);
    for (int d = 0; d < 9; ++d)
      for (int s = 0; s < 3; ++s) names.push_back(std::string("ptz_") + kDirNames[d] + "_" + kStates[s] + ".png");
    // param i is direction * 3 + state, as DrawArrow splits it: item 29 is i 12, direction 4
    // (up_left) in state 0 (down).
    for (int i = 0; i < 27; ++i) add(17 + i, names[i].c_str(), 30, 30, Kind::kPtzArrow, Glyph::kNone, i);
    add(44, "bar_sound.png", 15, 15, Kind::kBarButton, Glyph::kSpeaker);
    add(45, "bar_record.png", 15, 15, Kind::kBarButton, Glyph::kRecord);
    add(46, "bar_snapshot.png", 15, 15, Kind::kBarButton, Glyph::kSnapshot);
    add(47, "bar_stop.png", 15, 15, Kind::kBarButton, Glyph::kStop);
    add(48, "bar_talk.png", 15, 15, Kind::kBarButton, Glyph::kMic);
    add(49, "bar_background.png", 64, 21, Kind::kStrip);
    add(51, "toolbar_band.png", 64, 48, Kind::kStrip);
    add(54, "user.png", 32, 32, Kind::kTile, Glyph::kPerson, 0);
    add(56, "page_alarm.png", 16, 16, Kind::kTile, Glyph::kBell, 3);
    add(57, "alarm_row.png", 16, 16, Kind::kTile, Glyph::kBell, 2);
    add(58, "tool_broadcast.png", 32, 32, Kind::kTile, Glyph::kMegaphone, 4);
    add(59, "camera.png", 16, 16, Kind::kTile, Glyph::kCamera, 0);
    add(60, "page_devices.png", 16, 16, Kind::kTile, Glyph::kTree, 0);
    add(61, "camera_root.png", 16, 16, Kind::kTile, Glyph::kFolder, 0);
    add(62, "disk.png", 16, 16, Kind::kTile, Glyph::kDisk, 5);
    add(63, "video_server.png", 16, 16, Kind::kTile, Glyph::kBox, 0);
    add(64, "device_root.png", 16, 16, Kind::kTile, Glyph::kFolder, 5);
    add(65, "group.png", 16, 16, Kind::kTile, Glyph::kFolder, 3);
    add(66, "group_playing.png", 16, 16, Kind::kTile, Glyph::kFolder, 1);
    add(67, "page_groups.png", 16, 16, Kind::kTile, Glyph::kFolder, 1);
    add(68, "log_row.png", 16, 16, Kind::kTile, Glyph::kDoc, 5);
    add(69, "page_log.png", 16, 16, Kind::kTile, Glyph::kDoc, 0);
    add(70, "map.png", 16, 16, Kind::kTile, Glyph::kMap, 1);
    add(71, "page_maps.png", 16, 16, Kind::kTile, Glyph::kMap, 0);
    add(72, "page_ptz.png", 16, 16, Kind::kTile, Glyph::kJoystick, 0);
    add(74, "server_root.png", 16, 16, Kind::kTile, Glyph::kFolder, 0);
    add(75, "mark.png", 16, 16, Kind::kTile, Glyph::kDot, 5);
    add(76, "mark_green.png", 16, 16, Kind::kTile, Glyph::kDot, 1);
    add(77, "mark_red.png", 16, 16, Kind::kTile, Glyph::kDot, 2);
    // Each pane count becomes the param of items 78 to 86 in order, so item 80 is the 6-pane
    // layout.
    static const int kLayouts[] = {1, 4, 6, 8, 9, 16, 20, 25, 36};
    static std::vector<std::string> layoutNames;
    layoutNames.reserve(9);
    for (int n : kLayouts) layoutNames.push_back("tool_layout_" + std::to_string(n) + ".png");
    for (int i = 0; i < 9; ++i) add(78 + i, layoutNames[i].c_str(), 32, 32, Kind::kLayout, Glyph::kNone, kLayouts[i]);
    add(87, "tool_about.png", 32, 32, Kind::kTile, Glyph::kInfo, 0);
    add(88, "tool_alarm_list.png", 32, 32, Kind::kTile, Glyph::kBell, 3);
    add(89, "tool_devices.png", 32, 32, Kind::kTile, Glyph::kTree, 0);
    add(90, "tool_groups.png", 32, 32, Kind::kTile, Glyph::kFolder, 1);
    add(91, "tool_log_list.png", 32, 32, Kind::kTile, Glyph::kDoc, 0);
    add(92, "tool_maps.png", 32, 32, Kind::kTile, Glyph::kMap, 0);
    add(93, "tool_player_bars.png", 32, 32, Kind::kTile, Glyph::kBars, 5);
    add(94, "tool_ptz.png", 32, 32, Kind::kTile, Glyph::kJoystick, 0);
    // BuiltinAppIcon draws this entry, found through kAppIconItem.
    add(kAppIconItem, "app.png", 48, 48, Kind::kAppIcon);
    return v;
  }();
  return items;
}

// ---- glyphs, drawn into r with the pen colour c ----------------------------------

void DrawGlyph(QPainter& p, Glyph g, const QRectF& r, const QColor& c) {
  // Every length is a fraction of r, so one glyph serves boxes from 13 to 96 pixels; the line
  // width is w / 14 but at least 1, e.g. 2.29 for a 32-wide box.
  const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
  const qreal lw = std::max<qreal>(1.0, w / 14.0);
  p.setPen(QPen(c, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Each case sets its own brush; the round-capped pen stays from above except in kRecord, which
  // drops it and leaves the painter without a pen.
  switch (g) {
    case Glyph::kCamera: {
      // The body is filled with the pen colour; the lens is a trapezoid widening to the right.
      p.setBrush(c);
      p.drawRoundedRect(QRectF(x + w * 0.08, y + h * 0.3, w * 0.58, h * 0.42), w * 0.06, w * 0.06);
      QPolygonF lens({QPointF(x + w * 0.66, y + h * 0.44), QPointF(x + w * 0.92, y + h * 0.3),
                      QPointF(x + w * 0.92, y + h * 0.72), QPointF(x + w * 0.66, y + h * 0.58)});
      p.drawPolygon(lens);
      break;
    }
    case Glyph::kBox:
      p.setBrush(c.lighter(160));
      p.drawRect(QRectF(x + w * 0.1, y + h * 0.3, w * 0.8, h * 0.45));
      p.setBrush(c);
      for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(x + w * (0.3 + 0.2 * i), y + h * 0.52), w * 0.05, w * 0.05);
      break;
    case Glyph::kFolder: {
      QPainterPath f;
      f.moveTo(x + w * 0.08, y + h * 0.25);
      f.lineTo(x + w * 0.4, y + h * 0.25);
      f.lineTo(x + w * 0.48, y + h * 0.35);
      f.lineTo(x + w * 0.92, y + h * 0.35);
      f.lineTo(x + w * 0.92, y + h * 0.82);
      f.lineTo(x + w * 0.08, y + h * 0.82);
      f.closeSubpath();
      p.setBrush(c.lighter(150));
      p.drawPath(f);
      break;
    }
    case Glyph::kBell: {
      QPainterPath b;
      b.moveTo(x + w * 0.2, y + h * 0.72);
      // Two cubic curves meet at the bell's top at (0.5, 0.16) of the box; closing the path joins
      // the two rim ends at height 0.72.
      b.cubicTo(x + w * 0.3, y + h * 0.6, x + w * 0.22, y + h * 0.18, x + w * 0.5, y + h * 0.16);
      b.cubicTo(x + w * 0.78, y + h * 0.18, x + w * 0.7, y + h * 0.6, x + w * 0.8, y + h * 0.72);
      b.closeSubpath();
      p.setBrush(c);
      p.drawPath(b);
      // The clapper sits below the rim.
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.8), w * 0.07, w * 0.07);
      break;
    }
    case Glyph::kDoc:
      p.setBrush(c.lighter(175));
      p.drawRect(QRectF(x + w * 0.22, y + h * 0.12, w * 0.56, h * 0.76));
      for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(x + w * 0.32, y + h * (0.35 + 0.16 * i)), QPointF(x + w * 0.68, y + h * (0.35 + 0.16 * i)));
      break;
    case Glyph::kMap: {
      QPolygonF m({QPointF(x + w * 0.1, y + h * 0.25), QPointF(x + w * 0.37, y + h * 0.15),
                   QPointF(x + w * 0.63, y + h * 0.25), QPointF(x + w * 0.9, y + h * 0.15),
                   QPointF(x + w * 0.9, y + h * 0.75), QPointF(x + w * 0.63, y + h * 0.85),
                   QPointF(x + w * 0.37, y + h * 0.75), QPointF(x + w * 0.1, y + h * 0.85)});
      p.setBrush(c.lighter(160));
      p.drawPolygon(m);
      p.drawLine(QPointF(x + w * 0.37, y + h * 0.15), QPointF(x + w * 0.37, y + h * 0.75));
      p.drawLine(QPointF(x + w * 0.63, y + h * 0.25), QPointF(x + w * 0.63, y + h * 0.85));
      break;
    }
    case Glyph::kTree:
      p.drawLine(QPointF(x + w * 0.25, y + h * 0.2), QPointF(x + w * 0.25, y + h * 0.75));
      p.drawLine(QPointF(x + w * 0.25, y + h * 0.45), QPointF(x + w * 0.5, y + h * 0.45));
      p.drawLine(QPointF(x + w * 0.25, y + h * 0.75), QPointF(x + w * 0.5, y + h * 0.75));
      p.setBrush(c);
      p.drawRect(QRectF(x + w * 0.12, y + h * 0.1, w * 0.26, h * 0.2));
      p.drawRect(QRectF(x + w * 0.52, y + h * 0.36, w * 0.36, h * 0.18));
      p.drawRect(QRectF(x + w * 0.52, y + h * 0.66, w * 0.36, h * 0.18));
      break;
    case Glyph::kDisk:
      p.setBrush(c.lighter(150));
      p.drawRoundedRect(QRectF(x + w * 0.1, y + h * 0.3, w * 0.8, h * 0.4), w * 0.08, w * 0.08);
      // A fixed green light, the same value as kAccents[1], whatever the pen colour.
      p.setBrush(QColor(0x3c, 0xa0, 0x5a));
      p.drawEllipse(QPointF(x + w * 0.75, y + h * 0.5), w * 0.06, w * 0.06);
      break;
    case Glyph::kPerson:
      p.setBrush(c);
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.32), w * 0.16, h * 0.16);
      // Qt angles are in sixteenths of a degree; 0 to 180 degrees keeps the upper half of an
      // ellipse centred at 0.9 of the height, which forms the shoulders.
      p.drawChord(QRectF(x + w * 0.2, y + h * 0.55, w * 0.6, h * 0.7), 0, 180 * 16);
      break;
    case Glyph::kMic:
      p.setBrush(c);
      p.drawRoundedRect(QRectF(x + w * 0.36, y + h * 0.1, w * 0.28, h * 0.5), w * 0.14, w * 0.14);
      // Starting at 180 degrees and sweeping 180 more runs through the bottom, drawing the cradle
      // under the capsule.
      p.drawArc(QRectF(x + w * 0.24, y + h * 0.3, w * 0.52, h * 0.45), 180 * 16, 180 * 16);
      p.drawLine(QPointF(x + w * 0.5, y + h * 0.75), QPointF(x + w * 0.5, y + h * 0.9));
      break;
    case Glyph::kSpeaker: {
      QPolygonF s({QPointF(x + w * 0.12, y + h * 0.38), QPointF(x + w * 0.3, y + h * 0.38),
                   QPointF(x + w * 0.55, y + h * 0.15), QPointF(x + w * 0.55, y + h * 0.85),
                   QPointF(x + w * 0.3, y + h * 0.62), QPointF(x + w * 0.12, y + h * 0.62)});
      p.setBrush(c);
      p.drawPolygon(s);
      p.setBrush(Qt::NoBrush);
      // From -60 to +60 degrees: a sound wave on the right side.
      p.drawArc(QRectF(x + w * 0.45, y + h * 0.3, w * 0.3, h * 0.4), -60 * 16, 120 * 16);
      break;
    }
    case Glyph::kStop:
      p.setBrush(c);
      p.drawRect(QRectF(x + w * 0.25, y + h * 0.25, w * 0.5, h * 0.5));
      break;
    case Glyph::kRecord:
      // The red matches kAccents[2]; with no pen the dot has no outline.
      p.setBrush(QColor(0xd0, 0x3a, 0x2f));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.5), w * 0.3, h * 0.3);
      break;
    case Glyph::kSnapshot:
      p.setBrush(c);
      p.drawRect(QRectF(x + w * 0.12, y + h * 0.3, w * 0.76, h * 0.5));
      p.drawRect(QRectF(x + w * 0.35, y + h * 0.18, w * 0.3, h * 0.14));
      p.setBrush(c.lighter(200));
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.55), w * 0.14, h * 0.14);
      break;
    case Glyph::kMegaphone: {
      QPolygonF m({QPointF(x + w * 0.15, y + h * 0.4), QPointF(x + w * 0.7, y + h * 0.15),
                   QPointF(x + w * 0.7, y + h * 0.85), QPointF(x + w * 0.15, y + h * 0.6)});
      p.setBrush(c);
      p.drawPolygon(m);
      p.drawLine(QPointF(x + w * 0.8, y + h * 0.35), QPointF(x + w * 0.9, y + h * 0.28));
      p.drawLine(QPointF(x + w * 0.8, y + h * 0.5), QPointF(x + w * 0.92, y + h * 0.5));
      p.drawLine(QPointF(x + w * 0.8, y + h * 0.65), QPointF(x + w * 0.9, y + h * 0.72));
      break;
    }
    case Glyph::kInfo:
      // A ring inset by 12% on each side; the dot and stem form the 'i'.
      p.drawEllipse(r.adjusted(w * 0.12, h * 0.12, -w * 0.12, -h * 0.12));
      p.setBrush(c);
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.32), w * 0.05, w * 0.05);
      p.drawLine(QPointF(x + w * 0.5, y + h * 0.45), QPointF(x + w * 0.5, y + h * 0.72));
      break;
    case Glyph::kJoystick:
      p.drawEllipse(r.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
      p.setBrush(c);
      for (int i = 0; i < 4; ++i) {
        // Four dots at 0, 90, 180 and 270 degrees, 0.3 of the box from the centre.
        const qreal a = i * M_PI / 2;
        const QPointF tip(x + w * (0.5 + 0.3 * std::cos(a)), y + h * (0.5 + 0.3 * std::sin(a)));
        p.drawEllipse(tip, w * 0.06, w * 0.06);
      }
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.5), w * 0.1, w * 0.1);
      break;
    case Glyph::kBars:
      p.setBrush(c.lighter(160));
      p.drawRect(QRectF(x + w * 0.12, y + h * 0.15, w * 0.76, h * 0.5));
      p.setBrush(c);
      p.drawRect(QRectF(x + w * 0.12, y + h * 0.68, w * 0.76, h * 0.14));
      break;
    case Glyph::kKey:
      p.setBrush(c);
      // The bow's radius takes h for both axes, so it stays round in a box that is not square.
      p.drawEllipse(QPointF(x + w * 0.3, y + h * 0.5), h * 0.2, h * 0.2);
      p.drawRect(QRectF(x + w * 0.3, y + h * 0.45, w * 0.55, h * 0.1));
      p.drawRect(QRectF(x + w * 0.72, y + h * 0.5, w * 0.06, h * 0.16));
      break;
    case Glyph::kExit:
      p.drawRect(QRectF(x + w * 0.15, y + h * 0.15, w * 0.35, h * 0.7));
      p.drawLine(QPointF(x + w * 0.4, y + h * 0.5), QPointF(x + w * 0.85, y + h * 0.5));
      p.drawLine(QPointF(x + w * 0.72, y + h * 0.38), QPointF(x + w * 0.85, y + h * 0.5));
      p.drawLine(QPointF(x + w * 0.72, y + h * 0.62), QPointF(x + w * 0.85, y + h * 0.5));
      break;
    case Glyph::kDot:
      p.setBrush(c);
      p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.5), w * 0.25, h * 0.25);
      break;
    case Glyph::kNone: break;
  }
}

// A rounded tile with a vertical gradient between two lighter shades of the accent and a slightly
// darker border; for a 48-pixel icon the radius is 8 and the border 2 wide.
void DrawTile(QPainter& p, const QRectF& r, const QColor& accent) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, accent.lighter(185));
  g.setColorAt(1, accent.lighter(135));
  p.setPen(QPen(accent.darker(120), std::max<qreal>(1.0, r.width() / 24.0)));
  p.setBrush(g);
  const qreal radius = r.width() / 6.0;
  // Inset by half a pixel so the border stroke is not cut off at the image edge.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void DrawText(QPainter& p, const QRectF& r, const char* text, const QColor& c, qreal pixelSize, bool bold = true) {
  // Qt substitutes another family when this one is missing, so text widths can vary between
  // machines.
  QFont f("Liberation Sans");
  f.setPixelSize(static_cast<int>(pixelSize));
  f.setBold(bold);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, QString::fromUtf8(text));
}

// Draws a layout button: a slate tile with a dark screen inset by 16% and light grid lines
// splitting it into panes.
void DrawLayoutGrid(QPainter& p, const QRectF& r, int panes) {
  DrawTile(p, r, kAccents[5]);
  const QRectF a = r.adjusted(r.width() * 0.16, r.height() * 0.16, -r.width() * 0.16, -r.height() * 0.16);
  p.setBrush(QColor(0x1d, 0x2a, 0x38));
  p.setPen(Qt::NoPen);
  p.drawRect(a);
  // Side of the grid, and how many cells the big pane covers in each
  // direction (6 and 8 panes: one big pane and a border of small ones).
  int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(panes))));
  int big = 1;
  // sqrt gives 1, 2, 3, 4, 5 and 6 for 1, 4, 9, 16, 25 and 36 panes; 6 panes use a 3-wide grid
  // with a 2-cell big pane (9 - 4 + 1 = 6), 8 panes a 4-wide grid with a 3-cell one (16 - 9 + 1 =
  // 8).
  if (panes == 6) side = 3, big = 2;
  if (panes == 8) side = 4, big = 3;
  // For 20 panes the side is the 5 that ceil(sqrt(20)) gives; big stays 1 and the merged block is
  // painted after the lines.
  if (panes == 20) side = 5;
  p.setPen(QPen(QColor(0x9c, 0xc8, 0xf0), 1));
  const qreal cw = a.width() / side, ch = a.height() / side;
  for (int i = 1; i < side; ++i) {
    const bool inBig = i < big;
    p.drawLine(QPointF(a.left() + i * cw, inBig ? a.top() + big * ch : a.top()),
               QPointF(a.left() + i * cw, a.bottom()));
    p.drawLine(QPointF(inBig ? a.left() + big * cw : a.left(), a.top() + i * ch), QPointF(a.right(), a.top() + i * ch));
  }
  // Paints over the grid lines inside the top-left 2 by 2 cells, joining them into one, starting
  // one pixel in from the screen's corner.
  if (panes == 20) p.fillRect(QRectF(a.left(), a.top(), 2 * cw, 2 * ch).adjusted(1, 1, 0, 0), QColor(0x1d, 0x2a, 0x38));
}

// A round PTZ button in one of three shades by state (0 pressed, darkest; 1 hover, lightest; 2
// normal) with a pale triangle pointing in dir, or a pale dot for kCentre.
void DrawArrow(QPainter& p, const QRectF& r, int dir, int state) {
  static const QColor kStateColor[] = {QColor(0x1d, 0x5f, 0x9c), QColor(0x4d, 0x9d, 0xe0), QColor(0x2f, 0x80, 0xc8)};
  const QColor c = kStateColor[state];
  p.setPen(QPen(c.darker(140), 1));
  p.setBrush(c);
  const QRectF b = r.adjusted(1, 1, -1, -1);
  p.drawEllipse(b);
  p.setBrush(QColor(0xf4, 0xf8, 0xfc));
  p.setPen(Qt::NoPen);
  if (dir == kCentre) {
    p.drawEllipse(b.center(), b.width() * 0.18, b.width() * 0.18);
    return;
  }
  // Indexed by Dir; with y growing downwards 90 points down and 270 up, so kDownLeft is 135 and
  // kUpRight 315. kCentre's 0 is never read, as it returns above.
  static const qreal kAngles[] = {0, 90, 135, 180, 225, 315, 45, 0, 270};  // degrees, y down
  const qreal a = kAngles[dir] * M_PI / 180.0;
  const QPointF c0 = b.center();
  const qreal s = b.width() * 0.3;
  // The tip lies 0.3 of the width from the centre and the back corners 2.4 radians either side at
  // 0.8 of that: for a 30-pixel item the circle is 28 wide, the tip 8.4 out and the corners 6.72.
  const QPointF tip = c0 + QPointF(std::cos(a), std::sin(a)) * s;
  const QPointF left = c0 + QPointF(std::cos(a + 2.4), std::sin(a + 2.4)) * s * 0.8;
  const QPointF right = c0 + QPointF(std::cos(a - 2.4), std::sin(a - 2.4)) * s * 0.8;
  p.drawPolygon(QPolygonF({tip, left, right}));
}

// Paints one table entry into r, which DrawSkinPicture sets to the whole image.
void Draw(QPainter& p, const Item& it, const QRectF& r) {
  switch (it.kind) {
    case Kind::kLoginBackground: {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, QColor(0x1b, 0x2c, 0x40));
      g.setColorAt(1, QColor(0x2f, 0x5d, 0x8a));
      p.setPen(QPen(QColor(0x9c, 0xc8, 0xf0), 2));
      p.setBrush(g);
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 18, 18);
      // Offsets are fixed pixels, laid out for the 560 by 400 size of the table.
      DrawGlyph(p, Glyph::kCamera, QRectF(r.left() + 40, r.top() + 36, 96, 96), QColor(0x9c, 0xc8, 0xf0));
      DrawText(p, QRectF(r.left() + 150, r.top() + 40, 360, 60), "Vimra", QColor(0xf4, 0xf8, 0xfc), 44);
      DrawText(p, QRectF(r.left() + 150, r.top() + 92, 360, 30), "Video Surveillance", QColor(0x9c, 0xc8, 0xf0), 18,
               false);
      break;
    }
    case Kind::kLoginEmblem:
      // At the right end: the login window draws this at (337, 155), where
      // its left part lies behind the name and password fields.
      DrawGlyph(p, it.glyph, QRectF(r.right() - r.height(), r.top(), r.height(), r.height()), QColor(0x9c, 0xc8, 0xf0));
      break;
    case Kind::kCheckCaptions: {
      // The login window draws this at x 160 and puts its check boxes
      // (12 wide) at 171, 274 and 351: each caption starts right of its box.
      static const struct {
        const char* text;
        int left, right;
      } kCaptions[] = {{"Remember me", 27, 110}, {"Auto login", 130, 187}, {"Auto logout", 207, 300}};
      QFont f("Liberation Sans");
      f.setPixelSize(11);
      p.setFont(f);
      p.setPen(QColor(0xdc, 0xe8, 0xf4));
      // Relative to the picture the boxes span 11 to 23, 114 to 126 and 191 to 203, so each
      // caption starts 4 pixels after its box ends.
      for (const auto& c : kCaptions)
        p.drawText(QRectF(r.left() + c.left, r.top(), c.right - c.left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(c.text));
      break;
    }
    case Kind::kButton: {
      // param 1 is the pressed form: a darker fill and the label moved one pixel right and down.
      const QColor base = it.param ? QColor(0x1d, 0x5f, 0x9c) : QColor(0x2f, 0x80, 0xc8);
      p.setPen(QPen(QColor(0x9c, 0xc8, 0xf0), 1));
      p.setBrush(base);
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
      DrawText(p, r.translated(it.param, it.param), it.label, QColor(0xf4, 0xf8, 0xfc), 14);
      break;
    }
    case Kind::kPtzZoom: {
      // Pressed zoom buttons only darken; their label does not move.
      const QColor c = it.param ? QColor(0x1d, 0x5f, 0x9c) : QColor(0x2f, 0x80, 0xc8);
      p.setPen(QPen(c.darker(140), 1));
      p.setBrush(c);
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      DrawText(p, r, it.label, QColor(0xf4, 0xf8, 0xfc), 18);
      break;
    }
    case Kind::kMapIcon: {
      // White around the glyph: outside the icon's shape.
      p.fillRect(r, Qt::white);
      // param 2 (blinking) is red, 1 (spare) the slate accent, 0 the blue accent.
      const QColor c = it.param == 2 ? QColor(0xd0, 0x3a, 0x2f) : it.param == 1 ? kAccents[5] : kAccents[0];
      p.setPen(QPen(c.darker(150), 1));
      p.setBrush(c.lighter(170));
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      DrawGlyph(p, Glyph::kCamera, r.adjusted(5, 5, -5, -5), c.darker(130));
      break;
    }
    // Item 41 has param 24: direction 8 (kUp), state 0 (pressed).
    case Kind::kPtzArrow: DrawArrow(p, r, it.param / 3, it.param % 3); break;
    case Kind::kBarButton:
      p.fillRect(r, QColor(0xe4, 0xec, 0xf4));
      DrawGlyph(p, it.glyph, r.adjusted(1, 1, -1, -1), kInk);
      break;
    case Kind::kStrip: {
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, QColor(0xe9, 0xef, 0xf5));
      g.setColorAt(1, QColor(0xc4, 0xd2, 0xe0));
      p.fillRect(r, g);
      break;
    }
    case Kind::kTile: {
      const QColor accent = kAccents[it.param];
      // 32-pixel tiles get a backed tile with the glyph inset 15% on each side in a dark shade;
      // 16-pixel ones draw only the glyph across the full box, a little lighter.
      if (r.width() >= 24) {
        DrawTile(p, r, accent);
        DrawGlyph(p, it.glyph, r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15),
                  accent.darker(160));
      } else {
        DrawGlyph(p, it.glyph, r, accent.darker(130));
      }
      break;
    }
    case Kind::kLayout: DrawLayoutGrid(p, r, it.param); break;
    case Kind::kAppIcon:
      // The same tile look as the 32-pixel tiles, with the camera inset 12% and drawn in kInk.
      DrawTile(p, r, kAccents[0]);
      DrawGlyph(p, Glyph::kCamera,
                r.adjusted(r.width() * 0.12, r.height() * 0.12, -r.width() * 0.12, -r.height() * 0.12), kInk);
      break;
  }
}

}  // namespace

// Picture descriptors in table order, copied once on first call; item numbers with no entry are
// absent.
const std::vector<SkinPicture>& SkinPictures() {
  static const std::vector<SkinPicture> pictures = [] {
    std::vector<SkinPicture> v;
    for (const Item& it : Items()) v.push_back(it.picture);
    return v;
  }();
  return pictures;
}

// A linear search for the item; the first match is painted antialiased on a transparent image of
// the table's size, and an item not in the table gives a null QImage.
QImage DrawSkinPicture(int item) {
  for (const Item& it : Items()) {
    if (it.picture.item != item) continue;
    QImage image(it.picture.width, it.picture.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill keeps everything outside the drawn shapes
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, it, QRectF(0, 0, it.picture.width, it.picture.height));
    return image;
  }
  return QImage();
}

}  // namespace vimra
