/*
 * Finds the desktop's monitors and runs the dialog that picks how many screens of panes to use.
 * The constructor enumerates the monitors, reads the proposal from config.ini and hands both to
 * MonitorChoice::Start, which fills the caller's entries and works out the enabled radios, the
 * checked one and the preview count. Sync then copies that state into the widgets, and every radio
 * click goes through ClickRadio, MonitorChoice::Click and Sync again. RunMonitorDialog skips the
 * modal loop when exactly one monitor is found and reports the chosen count either way.
 */
#include "MonitorConfig.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

// Function-local static, so it exists on first use; while it is empty EnumerateMonitors asks
// QGuiApplication's screens.
MonitorProvider& Provider() {
  static MonitorProvider provider;
  return provider;
}

std::function<int(CMonitorConfig&)>& DialogHandler() {
  static std::function<int(CMonitorConfig&)> handler;
  return handler;
}

// Rows and columns of the preview for a number of screens; 0 draws nothing.
std::pair<int, int> PreviewGrid(int n) {
  // Only the radio counts have a grid, e.g. 12 gives 3 rows of 4 columns; any other count, such as
  // 3, leaves the preview blank.
  switch (n) {
    case 1: return {1, 1};
    case 2: return {1, 2};
    case 4: return {2, 2};
    case 9: return {3, 3};
    case 12: return {3, 4};
    case 16: return {4, 4};
    default: return {0, 0};
  }
}

// Its texts come from this language section.
constexpr int kMonitorDialogId = 269;

constexpr const char* kRadioTexts[6] = {"One screen",   "Two screens",    "Four screens",
                                        "Nine screens", "Twelve screens", "Sixteen screens"};

}  // namespace

bool EnumerateMonitors(std::vector<QRect>* monitors) {
  monitors->clear();
  // The vector is cleared first, so a provider fills it from empty; its false result is passed on
  // as it stands.
  if (Provider()) return Provider()(monitors);
  for (QScreen* screen : QGuiApplication::screens()) monitors->push_back(screen->geometry());
  return true;
}

void SetMonitorProviderForTest(MonitorProvider provider) { Provider() = std::move(provider); }

void MonitorChoice::Start(const std::vector<QRect>& monitors, MonitorEntries* entries, int proposal) {
  found = 0;
  for (const QRect& r : monitors) {
    if (found >= kMaxMonitors) break;  // further monitors are not counted
    MonitorEntry& e = (*entries)[found];
    e.number = found + 1;
    e.left = r.left();
    e.top = r.top();
    e.right = r.left() + r.width();
    e.bottom = r.top() + r.height();
    ++found;
  }
  // A radio is enabled once enough monitors exist for its count: three monitors enable the counts
  // 1 and 2 but not 4.
  for (size_t i = 0; i < kRadioIds.size(); ++i) enabled[i] = found >= kRadioCounts[i];
  int p = proposal;
  checkedRadio = 0;
  // A proposal of 0 (the default when the key is absent) or above the monitor count falls back to
  // one screen: proposal 4 with three monitors gives chosen 1 and the first radio checked, while
  // with no monitors at all no radio is checked.
  if (p <= 0 || p > found) {
    p = 1;
    if (found > 0) checkedRadio = kRadioIds[0];
  } else {
    // The first radio stays checked unless a radio's count equals the proposal, e.g. proposal 2
    // checks the second radio.
    checkedRadio = kRadioIds[0];
    for (size_t i = 1; i < kRadioIds.size(); ++i)
      if (kRadioCounts[i] == p) checkedRadio = kRadioIds[i];
  }
  previewCount = p;
  chosen = p;
}

// An id outside kRadioIds changes nothing; a matching id moves the checked radio, the chosen count
// and the preview to that radio's count together.
void MonitorChoice::Click(int radioId) {
  for (size_t i = 0; i < kRadioIds.size(); ++i) {
    if (kRadioIds[i] != radioId) continue;
    checkedRadio = radioId;
    chosen = previewCount = kRadioCounts[i];
  }
}

// ---------------------------------------------------------------------------

CMonitorTable::CMonitorTable(QWidget* parent) : QWidget(parent) {
  setObjectName("CMonitorTable");
  lang::SetCtrlId(this, 1273);
  setMinimumSize(240, 135);
}

void CMonitorTable::SetCount(int count) {
  count_ = count;
  update();
}

void CMonitorTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  const auto [rows, columns] = PreviewGrid(count_);
  if (rows == 0) return;
  p.setPen(QPen(QColor(122, 77, 111), 2));
  p.setBrush(Qt::NoBrush);
  const int w = width();
  const int h = height();
  // Cell edges come from integer division of the full size, so remainders spread over the cells:
  // at width 240 and 4 columns, column 1 spans x 60 to 119. The second corner is one short of the
  // next cell's start, so neighbouring outlines never overlap.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      p.drawRect(
          QRect(QPoint(w * c / columns, h * r / rows), QPoint(w * (c + 1) / columns - 1, h * (r + 1) / rows - 1)));
}

// ---------------------------------------------------------------------------

CMonitorConfig::CMonitorConfig(MonitorEntries* entries, QWidget* parent) : QDialog(parent) {
  setObjectName("CMonitorConfig");
  setWindowTitle("Monitor config");
  auto* layout = new QVBoxLayout(this);
  count_ = new QLabel(this);
  lang::SetCtrlId(count_, 1274);
  layout->addWidget(count_);
  auto* group = new QGroupBox("Split-screen setting", this);
  lang::SetCtrlId(group, 1271);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new CMonitorTable(group);
  groupLayout->addWidget(preview_);
  radios_ = new QButtonGroup(this);
  for (size_t i = 0; i < MonitorChoice::kRadioIds.size(); ++i) {
    auto* radio = new QRadioButton(kRadioTexts[i], group);
    lang::SetCtrlId(radio, MonitorChoice::kRadioIds[i]);
    radios_->addButton(radio, MonitorChoice::kRadioIds[i]);
    groupLayout->addWidget(radio);
  }
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Ok), 1);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(radios_, &QButtonGroup::idClicked, this, [this](int id) { ClickRadio(id); });
  lang::TranslateDialog(this, kMonitorDialogId);

  // Start-up: the monitors, the radio buttons they allow and the proposal.
  std::vector<QRect> monitors;
  // A failed enumeration only warns; the dialog goes on with the monitors found so far.
  if (!EnumerateMonitors(&monitors)) AppMessageBox("Get Monitor Info failed!");
  const int proposal = GetPrivateProfileInt("MONITOR", "ShowMonitors", 0, (GetAppDir() + "config.ini").c_str());
  choice_.Start(monitors, entries, proposal);
  count_->setText(QString("%1:  %2").arg(QString::fromStdString(lang::GetLangString(319))).arg(choice_.found));
  Sync();
}

void CMonitorConfig::ClickRadio(int radioId) {
  choice_.Click(radioId);
  Sync();
}

void CMonitorConfig::Sync() {
  for (size_t i = 0; i < MonitorChoice::kRadioIds.size(); ++i) {
    QAbstractButton* radio = radios_->button(MonitorChoice::kRadioIds[i]);
    radio->setEnabled(choice_.enabled[i]);
  }
  // An exclusive group will not uncheck its checked button, so exclusivity is lifted while the
  // state is copied; this lets a checkedRadio of 0 leave every radio unchecked.
  radios_->setExclusive(false);
  for (QAbstractButton* radio : radios_->buttons()) radio->setChecked(radios_->id(radio) == choice_.checkedRadio);
  radios_->setExclusive(true);
  preview_->SetCount(choice_.previewCount);
}

bool RunMonitorDialog(QWidget* parent, MonitorEntries* entries, int* chosen) {
  CMonitorConfig dialog(entries, parent);
  int result = 1;
  // With one monitor the result stays 1, which is QDialog::Accepted, and chosen is 1, because
  // Start lets no proposal exceed the monitor count.
  if (!dialog.Choice().EndsAtOnce()) result = DialogHandler() ? DialogHandler()(dialog) : dialog.exec();
  *chosen = dialog.Chosen();
  return result == QDialog::Accepted;
}

void SetMonitorDialogHandlerForTest(std::function<int(CMonitorConfig&)> handler) {
  DialogHandler() = std::move(handler);
}

}  // namespace vimra
