// An IPv4 address field: four numbers of 0 to 255 separated by dots, read
// and set as one 32-bit value whose most significant byte is the first
// number. Blank numbers read as 0. User-interface thread only.
#pragma once

#include <QFrame>
#include <array>
#include <cstdint>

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
  bool PasteAddress();

  std::array<QLineEdit*, 4> parts_{};
};

}  // namespace vimra
