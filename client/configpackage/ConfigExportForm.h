// The rules of the configuration export and import dialog, without widgets:
// who may export and import, the box selection, the file name test, which
// message follows which outcome, and when the progress bar shows. The
// dialog (CConfigExport) is the view; tests drive the form with a fake one.
#pragma once

#include <string>

#include "ConfigPackageJob.h"

namespace vimra {

class IConfigExportView {
 public:
  virtual ~IConfigExportView() = default;
  // The package the user chose, "" when he cancelled.
  virtual std::string ChooseSaveFile(const std::string& proposedName) = 0;
  virtual std::string ChooseOpenFile() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // A box titled "Warning" with the warning icon.
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowProgress(bool shown) = 0;
  virtual void SetProgress(int value) = 0;
};

class ConfigExportForm {
 public:
  static constexpr char kProposedName[] = "Vimra Config.cfg";
  static constexpr size_t kMaxFileNameChars = 64;

  explicit ConfigExportForm(IConfigExportView& view) : view_(view) {}

  // What the boxes say; all ticked when the dialog opens.
  ConfigSelection selection;

  // The buttons. 1 when a package was written or imported.
  int OnExport();
  int OnImport();

  // True when the file name (without its folder) is longer than the
  // 64 characters that packages have always been named within.
  static bool FileNameTooLong(const std::string& path);

 private:
  template <typename Job>
  int Run(const std::string& path, Job&& job, uint32_t successText);

  IConfigExportView& view_;
};

}  // namespace vimra
