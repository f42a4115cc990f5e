// The icon properties dialog (182): the linked device's name, the label
// text (at most 127 characters), whether the label is shown, and the label
// colour in a swatch that opens the colour dialog when clicked. Opened at
// the mouse position. User-interface thread only.
#pragma once

#include <QDialog>

#include "CElectroMapView.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace vimra::emap {

class CIconProperty : public QDialog {
 public:
  CIconProperty(const IconProperties& now, const std::string& deviceName, QWidget* parent = nullptr);
  // What OK takes: the edit text, the check box and the colour.
  IconProperties Result() const;
  // The swatch, in dialog coordinates.
  QRect SwatchRect() const;

  static constexpr int kDialogId = 182;
  static constexpr int kNameLimit = 127;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* device_;
  QLineEdit* name_;
  QCheckBox* show_;
  QGroupBox* colorBox_;
  uint32_t color_;  // 0x00BBGGRR
};

}  // namespace vimra::emap
