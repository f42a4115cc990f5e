#include "IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace vimra {

namespace {

constexpr int kPartMax = 255;

// "a.b.c.d" with four numbers of at most three digits each, or nothing.
bool ParseDotted(const QString& text, std::array<int, 4>* out) {
  static const QRegularExpression kDotted(R"(^\s*(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\s*$)");
  const QRegularExpressionMatch m = kDotted.match(text);
  if (!m.hasMatch()) return false;
  for (int i = 0; i < 4; ++i) (*out)[static_cast<size_t>(i)] = std::min(m.captured(i + 1).toInt(), kPartMax);
  return true;
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(0);
  static const QRegularExpression kDigits(R"(^\d{0,3}$)");
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (i > 0) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setBackgroundRole(QPalette::Base);
      row->addWidget(dot);
    }
    auto* part = new QLineEdit(this);
    part->setFrame(false);
    part->setAlignment(Qt::AlignCenter);
    part->setMaxLength(3);
    part->setValidator(new QRegularExpressionValidator(kDigits, part));
    part->setFixedWidth(part->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 4);
    part->installEventFilter(this);
    const int index = static_cast<int>(i);
    connect(part, &QLineEdit::textEdited, this, [this, index] { OnPartEdited(index); });
    row->addWidget(part);
    parts_[i] = part;
  }
  setFocusProxy(parts_[0]);
  SetAddress(0);
}

uint32_t IpAddressEdit::Address() const {
  uint32_t value = 0;
  for (QLineEdit* part : parts_) value = (value << 8) | static_cast<uint32_t>(std::min(part->text().toInt(), kPartMax));
  return value;
}

void IpAddressEdit::SetAddress(uint32_t address) {
  EndRun();
  for (size_t i = 0; i < parts_.size(); ++i) parts_[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

QString IpAddressEdit::Text() const {
  const uint32_t a = Address();
  return QString("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

int IpAddressEdit::IndexOf(QObject* part) const {
  for (size_t i = 0; i < parts_.size(); ++i)
    if (parts_[i] == part) return static_cast<int>(i);
  return -1;
}

void IpAddressEdit::MoveTo(int index, bool atEnd) {
  if (index < 0 || index > 3) return;
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  part->setFocus();
  if (atEnd) {
    part->deselect();
    part->end(false);
  } else {
    part->selectAll();
  }
}

void IpAddressEdit::OnPartEdited(int index) {
  // Edits other than typed digits and dots: deleting, cutting, a paste of
  // digits.
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  if (part->text().toInt() > kPartMax) part->setText(QString::number(kPartMax));
  if (part->text().size() == 3 && part->cursorPosition() == 3) MoveTo(index + 1, false);
  emit edited();
}

void IpAddressEdit::SetNumbers(const std::array<int, 4>& numbers) {
  for (size_t i = 0; i < parts_.size(); ++i) parts_[i]->setText(QString::number(numbers[i]));
  MoveTo(3, true);
  emit edited();
}

bool IpAddressEdit::PasteAddress(QClipboard::Mode mode) {
  std::array<int, 4> numbers{};
  if (!ParseDotted(QApplication::clipboard()->text(mode), &numbers)) return false;
  EndRun();
  SetNumbers(numbers);
  return true;
}

void IpAddressEdit::EndRun() {
  inRun_ = false;
  movedOn_ = false;
  run_.clear();
  runStart_ = 0;
}

void IpAddressEdit::AddToRun(int index, QChar key) {
  if (!inRun_) {
    // Typing in the first number that goes on to its end continues it: the
    // run starts with what stays left of the typing there ("1" of "10"
    // with the "0" chosen), so "92.168.1.10" gives 192.168.1.10. Digits
    // that stay right of the cursor ("27" behind a click in "127") leave no
    // room for the typed ones, so those on the left are no part of what the
    // user types either. In any later number the digits on the left are
    // the middle of the old address: an address typed there starts with
    // what the user types ("1" of 127.0.0.1 and 10.0.0.5 typed behind it is
    // not 110.0.0.5). A lone 0 is the blank number's placeholder.
    QLineEdit* part = parts_[static_cast<size_t>(index)];
    const QString text = part->text();
    const int at = part->hasSelectedText() ? part->selectionStart() : part->cursorPosition();
    const int end = part->hasSelectedText() ? part->selectionEnd() : at;
    const bool goesOn = index == 0 && end == static_cast<int>(text.size()) && text != QLatin1String("0");
    run_ = goesOn ? text.left(at) : QString();
    runStart_ = static_cast<int>(run_.size());
    inRun_ = true;
  }
  run_ += key;
}

bool IpAddressEdit::RunAddress(std::array<int, 4>* numbers) const {
  // With the digits that were there first ("1" and "92.168.1.10"), else
  // what was typed alone: a whole address typed behind "127" replaces it.
  return ParseDotted(run_, numbers) || ParseDotted(run_.mid(runStart_), numbers);
}

void IpAddressEdit::TypeDigit(int index, QChar digit) {
  AddToRun(index, digit);
  movedOn_ = false;
  PlaceDigit(index, digit);
  std::array<int, 4> numbers{};
  if (RunAddress(&numbers)) SetNumbers(numbers);
}

void IpAddressEdit::PlaceDigit(int index, QChar digit) {
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  const QString text = part->text();
  int from = part->cursorPosition();
  int to = from;
  if (part->hasSelectedText()) {
    from = part->selectionStart();
    to = from + static_cast<int>(part->selectedText().size());
  } else if (text == QLatin1String("0")) {
    from = 0;  // the placeholder gives way to the first digit
    to = 1;
  }
  const QString typed = text.left(from) + digit + text.mid(to);
  if (typed.size() > 3) {
    // Behind a full number the digit starts the next one, as if the dot
    // had been typed; anywhere else in a full number there is no room.
    if (from == to && to == static_cast<int>(text.size()) && index < 3) {
      MoveTo(index + 1, false);
      PlaceDigit(index + 1, digit);
    }
    return;
  }
  part->setText(typed.toInt() > kPartMax ? QString::number(kPartMax) : typed);
  part->setCursorPosition(std::min(from + 1, static_cast<int>(part->text().size())));
  emit edited();
  // A full number moves on, as the address controls users know do.
  if (part->text().size() == 3 && part->cursorPosition() == 3 && index < 3) {
    MoveTo(index + 1, false);
    movedOn_ = true;
  }
}

void IpAddressEdit::TypeDot(int index) {
  AddToRun(index, QLatin1Char('.'));
  if (movedOn_) {
    movedOn_ = false;
    return;
  }
  if (!parts_[static_cast<size_t>(index)]->text().isEmpty()) MoveTo(index + 1, false);
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
  const int index = IndexOf(watched);
  if (index < 0) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      // Focus the field moved itself keeps the run; a click or Tab ends it.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason) EndRun();
      return QFrame::eventFilter(watched, event);
    case QEvent::MouseButtonPress: EndRun(); return QFrame::eventFilter(watched, event);
    case QEvent::MouseButtonRelease:
      // The X11 selection pasted with the middle button.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && PasteAddress(QClipboard::Selection))
        return true;
      return QFrame::eventFilter(watched, event);
    case QEvent::ContextMenu: ShowContextMenu(index, static_cast<QContextMenuEvent*>(event)); return true;
    case QEvent::KeyPress: break;
    default: return QFrame::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  if (key->matches(QKeySequence::Paste)) return PasteAddress() || QFrame::eventFilter(watched, event);
  const QString text = key->text();
  const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
    TypeDigit(index, text[0]);
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Space: TypeDot(index); return true;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta: return QFrame::eventFilter(watched, event);
    default: break;
  }
  EndRun();
  switch (key->key()) {
    case Qt::Key_Backspace:
      if (part->cursorPosition() == 0 && !part->hasSelectedText() && index > 0) {
        MoveTo(index - 1, true);
        return true;
      }
      break;
    case Qt::Key_Left:
      if (part->cursorPosition() == 0 && index > 0) {
        MoveTo(index - 1, true);
        return true;
      }
      break;
    case Qt::Key_Right:
      if (part->cursorPosition() == part->text().size() && index < 3) {
        MoveTo(index + 1, false);
        return true;
      }
      break;
    default: break;
  }
  return QFrame::eventFilter(watched, event);
}

void IpAddressEdit::ShowContextMenu(int index, QContextMenuEvent* event) {
  EndRun();
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  QMenu* menu = part->createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's paste would meet the digits-only check: a dotted address
  // fills the field instead.
  std::array<int, 4> numbers{};
  if (ParseDotted(QApplication::clipboard()->text(), &numbers)) {
    for (QAction* action : menu->actions()) {
      // Newer Qt names the action; older Qt only gives it its text.
      if (action->objectName() != QLatin1String("edit-paste") &&
          action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste"))
        continue;
      action->disconnect();
      connect(action, &QAction::triggered, this, [this] { PasteAddress(); });
    }
  }
  menu->popup(event->globalPos());
}

}  // namespace vimra
