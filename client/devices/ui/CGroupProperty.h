// The group settings dialog: name (at most 30 characters), patrol dwell
// time (5 to 1000 seconds), the patrol check (only for a group with
// members), the layout (pane count) and the screens.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "GroupStore.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vimra {

inline constexpr int kGroupLayouts[8] = {1, 4, 6, 8, 9, 16, 25, 36};
inline constexpr int kDwellMin = 5;
inline constexpr int kDwellMax = 1000;

// What the dialog hands back.
struct GroupSettings {
  std::string name;
  int32_t patrolDelay = 0;
  int32_t isPatrol = 0;
  int32_t layout = 0;
};

// The dwell time of its text when it lies from 5 to 1000; nullopt else.
std::optional<int32_t> ParseDwellTime(const std::string& text);

class CGroupProperty : public QDialog {
 public:
  CGroupProperty(const GroupRecord& group, int screenCount, QWidget* parent = nullptr);

  // OK: takes the layout of the selected entry (none selected: the group's
  // own), checks and takes the fields; false (the dialog stays open, the
  // reason shown) when a field is out of range.
  bool TakeData();
  const GroupSettings& Settings() const { return settings_; }

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* DwellEdit() const { return dwell_; }
  QCheckBox* PatrolCheck() const { return patrol_; }
  QComboBox* LayoutBox() const { return layout_; }
  QComboBox* ScreenList() const { return screens_; }

  void accept() override;

 private:
  GroupSettings settings_;
  QLineEdit* name_;
  QLineEdit* dwell_;
  QCheckBox* patrol_;
  QComboBox* layout_;
  QComboBox* screens_;
};

}  // namespace vimra
