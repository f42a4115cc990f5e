/*
 * Implements the group settings dialog. settings_ starts as a copy of the group's name, dwell
 * time, patrol flag and layout. The controls are filled from that copy and placed at the cursor.
 * On OK, TakeData reads the controls, and only when the dwell time and the name pass their checks
 * are the name, dwell time and patrol flag written back to settings_. ParseDwellTime does the
 * dwell-time check.
 */
#include "CGroupProperty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <charconv>

#include "AppMessage.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

constexpr int kDialogId = 222;

QLabel* Label(const char* text, int id, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  lang::SetCtrlId(label, id);
  return label;
}

}  // namespace

// The whole text must be a plain decimal number within kDwellMin..kDwellMax inclusive. For
// example, "30" passes if it is in that range. "30s" fails because parsing stops before the end,
// an empty string fails with invalid_argument, and a value too large for uint32_t fails with
// result_out_of_range. A leading '+' or space is also rejected by from_chars.
std::optional<int32_t> ParseDwellTime(const std::string& text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < kDwellMin || value > kDwellMax) return std::nullopt;
  return static_cast<int32_t>(value);
}

CGroupProperty::CGroupProperty(const GroupRecord& group, int screenCount, QWidget* parent) : QDialog(parent) {
  setObjectName("CGroupProperty");
  setWindowTitle(QStringLiteral("Group Settings"));
  settings_ = {group.GroupName, group.PatrolDelay, group.Is_Patrol, group.Layout};

  // The stored name is cut to kGroupNameChars UTF-8 characters before it is shown; TakeData checks
  // the length again.
  name_ = new QLineEdit(QString::fromStdString(Utf8Prefix(group.GroupName, kGroupNameChars)), this);
  name_->setMaxLength(static_cast<int>(kGroupNameChars));
  lang::SetCtrlId(name_, 1026);
  dwell_ = new QLineEdit(QString::number(group.PatrolDelay), this);
  lang::SetCtrlId(dwell_, 1107);
  patrol_ = new QCheckBox(QStringLiteral("Patrol"), this);
  lang::SetCtrlId(patrol_, 1105);
  patrol_->setChecked(group.Is_Patrol != 0);
  // Patrol visits only groups that have something to show.
  patrol_->setEnabled(!group.members.empty());
  layout_ = new QComboBox(this);
  lang::SetCtrlId(layout_, 1018);
  for (int n : kGroupLayouts) layout_->addItem(QString::number(n));
  // A layout that is not in kGroupLayouts leaves no entry selected, and TakeData then keeps the
  // group's own layout.
  layout_->setCurrentIndex(layout_->findText(QString::number(group.Layout)));
  screens_ = new QComboBox(this);
  lang::SetCtrlId(screens_, 1275);
  const QString screenText = QString::fromStdString(lang::GetLangString(153));
  for (int s = 0; s < screenCount; ++s)
    screens_->addItem(screenCount > 1 ? QString("%1-%2").arg(screenText).arg(s + 1) : screenText);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label("Group Name", 1223, this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(Label("Dwell Time", 1224, this), 1, 0);
  grid->addWidget(dwell_, 1, 1);
  grid->addWidget(Label("Seconds", 1226, this), 1, 2);
  grid->addWidget(Label("The dwell time should be more than 10 seconds", 1227, this), 2, 0, 1, 3);
  grid->addWidget(patrol_, 3, 0, 1, 3);
  grid->addWidget(Label("Picture Layout", 1225, this), 4, 0);
  grid->addWidget(layout_, 4, 1, 1, 2);
  grid->addWidget(Label("Show Window On", 1229, this), 5, 0);
  grid->addWidget(screens_, 5, 1, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Ok), 1);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CGroupProperty::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CGroupProperty::reject);
  grid->addWidget(buttons, 6, 0, 1, 3);
  lang::TranslateDialog(this, kDialogId);

  // At the cursor, kept on the screen.
  adjustSize();
  if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
    const QRect area = screen->geometry();
    QPoint at = QCursor::pos();
    // Only the right and bottom edges are kept on the screen, with 50 extra pixels at the bottom.
    // For example, with the bottom at 1079, a height of 300 and the cursor at y 900, y becomes
    // min(900, 729) = 729. When no screen is under the cursor, the dialog is not moved.
    at.setX(std::min(at.x(), area.right() - width()));
    at.setY(std::min(at.y(), area.bottom() - height() - 50));
    move(at);
  }
}

bool CGroupProperty::TakeData() {
  // The layout is stored before the checks, so a refused OK still leaves the new layout in
  // settings_.
  if (layout_->currentIndex() >= 0) settings_.layout = layout_->currentText().toInt();
  const std::optional<int32_t> dwell = ParseDwellTime(dwell_->text().trimmed().toStdString());
  if (!dwell) {
    AppMessageBox("Please enter an integer between 5 and 1000.");
    dwell_->setFocus();
    return false;
  }
  const std::string name = name_->text().toStdString();
  // Counts UTF-8 characters, not bytes.
  if (Utf8Chars(name) > kGroupNameChars) {
    AppMessageBox("Please enter no more than 30 characters.");
    name_->setFocus();
    return false;
  }
  settings_.patrolDelay = *dwell;
  settings_.name = name;
  // Taken even when the box is disabled, in which case it keeps the group's original state.
  settings_.isPatrol = patrol_->isChecked() ? 1 : 0;
  return true;
}

void CGroupProperty::accept() {
  // On a refusal the dialog stays open with the focus on the field that failed.
  if (TakeData()) QDialog::accept();
}

}  // namespace vimra
