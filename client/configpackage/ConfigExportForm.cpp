/*
 * Holds the rules of the export and import buttons: who may use them, which file is used, and how
 * a job is run and reported. Both buttons go through Run, which drops an empty or over-long file
 * name, shows the progress bar from 0, runs the job, reports the result and hides the bar again.
 */
#include "ConfigExportForm.h"

#include "AppMessage.h"
#include "COV_SentinelApp.h"
#include "LangPack.h"
#include "UserRight.h"

namespace vimra {

// Counts the characters, not the bytes, of the name after the last slash. Every UTF-8 byte not of
// the form 10xxxxxx starts a character, so "é.cfg" (6 bytes) counts as 5.
bool ConfigExportForm::FileNameTooLong(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  size_t chars = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars > kMaxFileNameChars;
}

template <typename Job>
int ConfigExportForm::Run(const std::string& path, Job&& job, uint32_t successText) {
  if (path.empty()) return 0;
  if (FileNameTooLong(path)) {
    view_.ShowMessage(lang::GetLangString(134));
    return 0;
  }
  view_.SetProgress(0);
  view_.ShowProgress(true);
  ConfigPackageJob runner([this](int value) { view_.SetProgress(value); });
  const PackageOutcome outcome = job(runner);
  // A non-zero result is success; a failure shows the job's own message as a warning.
  if (outcome.result)
    view_.ShowMessage(lang::GetLangString(successText));
  else
    view_.ShowWarning(outcome.message);
  view_.ShowProgress(false);
  return outcome.result;
}

int ConfigExportForm::OnExport() {
  // The package carries the user table: only a user manager takes it away.
  if (theApp.m_nCurRight != 0 && !CheckUserRight(RightUserManage, 1)) return 0;
  if (!selection.Any()) {
    view_.ShowMessage(lang::GetLangString(268));
    return 0;
  }
  const std::string path = view_.ChooseSaveFile(kProposedName);
  return Run(
      path, [&](ConfigPackageJob& job) { return job.ExportPackage(path, selection); }, 266);
}

int ConfigExportForm::OnImport() {
  // An import replaces the user table, the super user's own among them.
  if (theApp.m_nCurRight != 0) {
    AppMessageBox(lang::GetLangString(191));  // as a refused right shows
    return 0;
  }
  const std::string path = view_.ChooseOpenFile();
  return Run(
      path, [&](ConfigPackageJob& job) { return job.ImportPackage(path); }, 267);
}

}  // namespace vimra
