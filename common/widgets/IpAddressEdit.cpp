#include "IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  if (part->text().toInt() > kPartMax) part->setText(QString::number(kPartMax));
  // A full number moves on, as the address controls users know do.
  if (part->text().size() == 3 && part->cursorPosition() == 3) MoveTo(index + 1, false);
  emit edited();
}

bool IpAddressEdit::PasteAddress() {
  std::array<int, 4> numbers{};
  if (!ParseDotted(QApplication::clipboard()->text(), &numbers)) return false;
  for (size_t i = 0; i < parts_.size(); ++i) parts_[i]->setText(QString::number(numbers[i]));
  MoveTo(3, true);
  emit edited();
  return true;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
  const int index = IndexOf(watched);
  if (index < 0 || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  QLineEdit* part = parts_[static_cast<size_t>(index)];
  if (key->matches(QKeySequence::Paste)) return PasteAddress() || QFrame::eventFilter(watched, event);
  switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Space:
      if (!part->text().isEmpty()) MoveTo(index + 1, false);
      return true;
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

}  // namespace vimra
