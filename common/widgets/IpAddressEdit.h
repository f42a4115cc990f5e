// An IPv4 address field: four numbers of 0 to 255 separated by dots, read
// and set as one 32-bit value whose most significant byte is the first
// number. Blank numbers read as 0. User-interface thread only.
#pragma once

#include <QClipboard>
#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

class QContextMenuEvent;
class QLineEdit;

namespace vimra {

class IpAddressEdit : public QFrame {
  Q_OBJECT
 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  uint32_t Address() const;
  // Shows the value (0 shows 0.0.0.0); emits nothing.
  void SetAddress(uint32_t address);
  // "a.b.c.d" of what the field holds.
  QString Text() const;
  // One of the four numbers (0 the first), for focus and tests.
  QLineEdit* Part(int index) const { return parts_[static_cast<size_t>(index & 3)]; }

 signals:
  // The user changed a number.
  void edited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int IndexOf(QObject* part) const;
  void OnPartEdited(int index);
  void MoveTo(int index, bool atEnd);
  // A dotted address pasted into any number fills all four; false when the
  // clipboard holds none.
  bool PasteAddress(QClipboard::Mode mode = QClipboard::Clipboard);
  // The keys that type an address: a digit, and a dot (or a blank) that
  // ends a number.
  void TypeDigit(int index, QChar digit);
  void TypeDot(int index);
  // The digit in the number: over its selection or at the cursor; behind a
  // full number it goes on into the next number.
  void PlaceDigit(int index, QChar digit);
  // Every typed key also goes to the run; once the run is a whole dotted
  // address, that address is the field's, wherever the typing began.
  void AddToRun(int index, QChar key);
  bool RunAddress(std::array<int, 4>* numbers) const;
  void EndRun();
  void SetNumbers(const std::array<int, 4>& numbers);
  void ShowContextMenu(int index, QContextMenuEvent* event);

  std::array<QLineEdit*, 4> parts_{};
  // What the user typed in one go: when it began in the first number, the
  // digits already left of the cursor there (when nothing stays right of
  // the typing), then every digit and dot typed since.
  // It ends with any other key, a click, or focus coming from elsewhere.
  QString run_;
  int runStart_ = 0;  // where the typed keys begin in run_
  bool inRun_ = false;
  // A full number just moved the focus on: the dot typed next belongs to
  // the number behind it, not to this one.
  bool movedOn_ = false;
};

}  // namespace vimra
