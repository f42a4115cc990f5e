/*
 * Builds the PTZ bar's controls at fixed pixel places inside a scrolling content widget, then
 * hands every user action to rules_ (PtzBarRules). The direction and lens buttons report presses
 * and releases through their notify callbacks into OnUniButton; the speed list, preset buttons,
 * sliders and Default button use Qt signals. The rules push picture values back through the
 * setSliders callback, and settingSliders_ keeps those moves from being reported back to them. The
 * language pass runs last, once every control carries its id.
 */
#include "CPTZBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "CUniButton.h"
#include "IPtzHost.h"
#include "LangTranslate.h"
#include "Skin.h"
#include "SkinArt.h"

namespace vimra {

namespace {

const QColor kBackground(221, 221, 240);

// Uses the skin's bitmap when the loader finds one, else a picture drawn for that item, so a
// button never gets an empty image.
QImage SkinImage(int item) {
  const QPixmap picture = LoadSkinBitmap(item);
  return picture.isNull() ? DrawSkinPicture(item) : picture.toImage();
}

// Registers the control's id with the language module and names it after the id (1212 becomes
// "ctrl1212"), so translation and lookups can find it.
template <typename W>
W* Control(W* w, int id) {
  lang::SetCtrlId(w, id);
  w->setObjectName(QString("ctrl%1").arg(id));
  return w;
}

// The rows of a label and its field: the label column is wide enough for
// the longest English label ("Saturation").
constexpr int kLabelX = 8, kLabelWidth = 64, kFieldX = 76, kFieldWidth = 112;

QLabel* Label(QWidget* parent, int id, const char* text, int x, int y, int w = kLabelWidth) {
  QLabel* label = Control(new QLabel(QString::fromUtf8(text), parent), id);
  label->setGeometry(x, y, w, 20);
  return label;
}

}  // namespace

CPTZBar::CPTZBar(IPtzHost& host, QWidget* parent) : QWidget(parent), rules_(host) {
  setObjectName("CPTZBar");
  lang::SetCtrlId(this, 0);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  setPalette(pal);
  setAutoFillBackground(true);

  scroll_ = new QScrollArea(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->verticalScrollBar()->setSingleStep(10);
  scroll_->setWidgetResizable(true);
  QWidget* content = new QWidget;
  // The width is 76 + 112 + 12 = 200, and the height is pinned to kContentHeight. With
  // widgetResizable the content follows the pane's width but keeps its height, so only the
  // vertical bar ever appears.
  content->setMinimumSize(kFieldX + kFieldWidth + 12, kContentHeight);
  content->setMaximumHeight(kContentHeight);
  content->setPalette(pal);
  content->setAutoFillBackground(true);
  scroll_->setWidget(content);

  // The pad of eight directions around the centre, 30-pixel pictures.
  const std::pair<int, QPoint> pad[] = {
      {ptzbar::kUpLeft, {0, 0}},   {ptzbar::kUp, {1, 0}},     {ptzbar::kUpRight, {2, 0}},
      {ptzbar::kLeft, {0, 1}},     {ptzbar::kCentre, {1, 1}}, {ptzbar::kRight, {2, 1}},
      {ptzbar::kDownLeft, {0, 2}}, {ptzbar::kDown, {1, 2}},   {ptzbar::kDownRight, {2, 2}},
  };
  const int padLeft = 52, padTop = 14, step = 34;
  // Every PTZ button is made here, before the pad and lens loops move them by id through buttons_.
  // The hover picture also serves as the disabled picture.
  for (const PtzButtonInfo& info : kPtzButtons) {
    CUniButton* b = Control(new CUniButton(info.control, content), info.control);
    b->SetBitmaps(SkinImage(info.normal), SkinImage(info.pressed), SkinImage(info.hover), SkinImage(info.hover),
                  info.shape);
    b->setWindowTitle(QString::fromUtf8(info.text));  // its tip
    b->SetNotify([this](uint32_t msg, int control) { OnUniButton(msg, control); });
    buttons_[info.control] = b;
  }
  // Each cell is placed at padLeft + column * step, padTop + row * step: cell (2, 1) lands at
  // (120, 48).
  for (const auto& [control, cell] : pad) buttons_[control]->move(padLeft + cell.x() * step, padTop + cell.y() * step);

  // Zoom, focus and iris rows: the "-" picture left, the "+" picture right.
  struct LensRow {
    int label;
    const char* text;
    int minus, plus;
  };
  const LensRow rows[] = {{1209, "Zoom", ptzbar::kZoomOut, ptzbar::kZoomIn},
                          {1210, "Focus", ptzbar::kFocusNear, ptzbar::kFocusFar},
                          {1211, "Iris", ptzbar::kIrisSmaller, ptzbar::kIrisLarger}};
  // The lens rows start at 14 + 3 * 34 + 12 = 128 and sit at y 128, 160 and 192.
  int y = padTop + 3 * step + 12;
  for (const LensRow& r : rows) {
    buttons_[r.minus]->move(52, y);
    Label(content, r.label, r.text, 84, y + 3, 48)->setAlignment(Qt::AlignCenter);
    buttons_[r.plus]->move(138, y);
    y += 32;
  }

  y += 8;
  Label(content, 1212, "Speed", kLabelX, y + 2);
  speed_ = Control(new QComboBox(content), ptzbar::kSpeed);
  for (int i = 1; i <= 32; ++i) speed_->addItem(QString::number(i));
  speed_->setGeometry(kFieldX, y, kFieldWidth, 24);
  // Index 15 shows "16". The signal is connected only after this line, so the rules are told the
  // starting index directly; they receive the index, not the shown number.
  speed_->setCurrentIndex(15);
  rules_.SpeedSelected(15);
  connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) { rules_.SpeedSelected(index); });

  y += 34;
  Label(content, 1213, "Preset", kLabelX, y + 2);
  preset_ = Control(new QLineEdit(content), ptzbar::kPresetNumber);
  preset_->setText("0");
  preset_->setGeometry(kFieldX, y, kFieldWidth, 24);
  y += 30;
  // The preset row starts at y 266, and the three buttons at y 296 and x 8, 70 and 132.
  const std::pair<int, const char*> presetButtons[] = {
      {ptzbar::kCallPreset, "Call"}, {ptzbar::kClearPreset, "Clear"}, {ptzbar::kSetPreset, "Set"}};
  int x = kLabelX;
  for (const auto& [id, text] : presetButtons) {
    QPushButton* b = Control(new QPushButton(QString::fromUtf8(text), content), id);
    b->setGeometry(x, y, 58, 26);
    connect(b, &QPushButton::clicked, this, [this, id = id] { OnPreset(id); });
    x += 62;
  }

  y += 42;
  // Label id, control id, text and starting position of each picture slider, on a 0 to 255 range.
  // They sit at y 338, 372 and 406, and the Default button at 446, ending at 472.
  const std::tuple<int, int, const char*, int> sliders[] = {{1214, ptzbar::kBrightness, "Brightness", 127},
                                                            {1215, ptzbar::kContrast, "Contrast", 96},
                                                            {1216, ptzbar::kSaturation, "Saturation", 112}};
  for (size_t i = 0; i < 3; ++i) {
    const auto& [label, id, text, position] = sliders[i];
    Label(content, label, text, kLabelX, y + 2);
    QSlider* s = Control(new QSlider(Qt::Horizontal, content), id);
    s->setRange(0, 255);
    s->setValue(position);
    s->setGeometry(kFieldX, y, kFieldWidth, 24);
    // Any one slider's move reports all three values together, through OnSliderMoved.
    connect(s, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
    sliders_[i] = s;
    y += 34;
  }
  y += 6;
  QPushButton* defaults = Control(new QPushButton(QString::fromUtf8("Default"), content), ptzbar::kDefault);
  defaults->setGeometry(kFieldX, y, 80, 26);
  connect(defaults, &QPushButton::clicked, this, [this] { rules_.DefaultImage(); });

  // Set after the sliders exist, because the rules move them through this callback.
  rules_.setSliders = [this](int b, int c, int s) { SetSliders(b, c, s); };
  lang::TranslateDialog(this, 250);
}

// Gives the content's minimum width (200) and its full height, so a default layout leaves room
// without scrolling.
QSize CPTZBar::sizeHint() const { return {scroll_->widget()->minimumWidth(), kContentHeight}; }

// Null for a control id that is not one of the made buttons.
CUniButton* CPTZBar::Button(int control) const {
  auto it = buttons_.find(control);
  return it == buttons_.end() ? nullptr : it->second;
}

void CPTZBar::RefreshImageSliders(CIDevice* device) { rules_.RefreshImageSliders(device, isVisible()); }

void CPTZBar::OnUniButton(uint32_t msg, int control) {
  if (msg == WM_UNIBUTTON_DOWN)
    rules_.ButtonDown(control);
  else if (msg == WM_UNIBUTTON_UP)
    rules_.ButtonUp(control);
}

// When the selected device does not take the command, the field is not read and the last number
// read goes out again. Otherwise bad text, such as "abc" with 5 last read, brings a message and
// still sends the preset command with 5.
void CPTZBar::OnPreset(int control) {
  // The field is read only for a device that takes the command.
  if (!rules_.SelectedTakesCommands()) {
    rules_.Preset(control, presetNumber_);
    return;
  }
  uint32_t number = presetNumber_;
  if (!PtzBarRules::ParsePresetNumber(preset_->text().toStdString(), &number)) {
    AppMessageBox("Please enter an unsigned integer.");
    number = presetNumber_;
  }
  presetNumber_ = number;
  rules_.Preset(control, number);
}

void CPTZBar::OnSliderMoved() {
  if (settingSliders_) return;
  rules_.ImageSliders(sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value());
}

void CPTZBar::SetSliders(int brightness, int contrast, int saturation) {
  // The flag makes OnSliderMoved ignore the three valueChanged signals these setValue calls emit,
  // so the rules' own values are not echoed back to them.
  settingSliders_ = true;
  sliders_[0]->setValue(brightness);
  sliders_[1]->setValue(contrast);
  sliders_[2]->setValue(saturation);
  settingSliders_ = false;
}

}  // namespace vimra
