// The monitors of the desktop and the monitor dialog that asks how many
// screens of panes to use. The monitors come from a provider (the Qt
// screens in the program, a list in tests); the dialog's rules live in
// MonitorChoice, without widgets.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QRect>
#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;

namespace vimra {

// One monitor as a screen uses it: its place in enumeration order (from 1)
// and its full area in virtual-desktop pixels (right and bottom exclusive).
struct MonitorEntry {
  int number = 0;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
inline constexpr int kMaxMonitors = 16;
using MonitorEntries = std::array<MonitorEntry, kMaxMonitors>;

// The monitors in enumeration order (full areas); false when the
// enumeration failed (what was found so far is kept).
using MonitorProvider = std::function<bool(std::vector<QRect>* monitors)>;
bool EnumerateMonitors(std::vector<QRect>* monitors);
// Tests: another provider; an empty one brings back QGuiApplication's
// screens.
void SetMonitorProviderForTest(MonitorProvider provider);

// The rules of the monitor dialog.
class MonitorChoice {
 public:
  // The radio buttons and the screen counts they choose.
  static constexpr std::array<int, 6> kRadioIds = {1276, 1277, 1074, 1075, 1076, 1077};
  static constexpr std::array<int, 6> kRadioCounts = {1, 2, 4, 9, 12, 16};

  // Start-up: the first 16 monitors go into `entries` in order; `proposal`
  // is [MONITOR] "ShowMonitors".
  void Start(const std::vector<QRect>& monitors, MonitorEntries* entries, int proposal);
  // A click on a radio button.
  void Click(int radioId);
  // With exactly one monitor the dialog ends at once as if OK was pressed.
  bool EndsAtOnce() const { return found == 1; }

  int found = 0;
  int chosen = 0;        // the number of screens chosen
  int previewCount = 1;  // screens the preview draws
  std::array<bool, 6> enabled{};
  int checkedRadio = 0;  // id of the checked radio button, 0 for none
};

// The preview: the chosen number of screens as a grid of outlined cells.
class CMonitorTable : public QWidget {
 public:
  explicit CMonitorTable(QWidget* parent);
  void SetCount(int count);
  int Count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_ = 1;
};

class CMonitorConfig : public QDialog {
 public:
  // `entries` is the caller's buffer, filled while the dialog starts.
  CMonitorConfig(MonitorEntries* entries, QWidget* parent = nullptr);
  int Chosen() const { return choice_.chosen; }
  const MonitorChoice& Choice() const { return choice_; }
  // Checks a radio button as a click would.
  void ClickRadio(int radioId);

 private:
  void Sync();

  MonitorChoice choice_;
  QLabel* count_;
  CMonitorTable* preview_;
  QButtonGroup* radios_;
};

// Runs the dialog modally. True on OK, with the chosen number of screens;
// the entries are filled in either case.
bool RunMonitorDialog(QWidget* parent, MonitorEntries* entries, int* chosen);
// Tests: answers the dialog instead of the user (1 OK, 0 Cancel); an empty
// handler brings the real dialog back.
void SetMonitorDialogHandlerForTest(std::function<int(CMonitorConfig&)> handler);

}  // namespace vimra
