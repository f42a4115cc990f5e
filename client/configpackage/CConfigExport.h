// The configuration export and import dialog (dialog 237): nine boxes that
// choose what to export, the export and import buttons and a progress bar
// shown only while a package is written or read. Its rules live in
// ConfigExportForm; this is the view. User-interface thread only.
#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "ConfigExportForm.h"

class QCheckBox;
class QProgressBar;

namespace vimra {

class CConfigExport : public QDialog, public IConfigExportView {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 237;
  explicit CConfigExport(QWidget* parent = nullptr);

  // The box of a control id (1138, 1129, 1135, 1130, 1131, 1133, 1042,
  // 1136, 1047), or null.
  QCheckBox* Box(int ctrlId) const;
  QProgressBar* Progress() const { return progress_; }
  // The boxes as they stand, as the export reads them.
  ConfigSelection Selection() const;

  std::string ChooseSaveFile(const std::string& proposedName) override;
  std::string ChooseOpenFile() override;
  void ShowMessage(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowProgress(bool shown) override;
  void SetProgress(int value) override;

 private:
  ConfigExportForm form_{*this};
  std::vector<std::pair<int, QCheckBox*>> boxes_;
  QProgressBar* progress_ = nullptr;
};

}  // namespace vimra
