// Export of the configuration into a package file, and import of a package
// into the program folder's temp/ folder, listed in temp/import.ini for the
// next start to move into place (a failed import removes temp/). Packages
// and unpacked files are the suite's user's only. The dialog runs these on the
// user-interface thread (the system database connection is used from there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ConfigPackage.h"
#include "ConfigPackageNames.h"

namespace vimra {

// The dialog's nine boxes: which parts of the configuration to export.
struct ConfigSelection {
  bool alarm = true;     // both databases
  bool device = true;    // older device and group files
  bool local = true;     // older local settings file
  bool schedule = true;  // older schedule file
  bool linkage = true;   // older alarm linkage file
  bool emap = true;      // older map file, map pictures, map icon data
  bool sound = true;     // alarm sounds
  bool user = true;      // users live in the system database: no file of their own
  bool log = true;       // so do the logs
  bool Any() const { return alarm || device || local || schedule || linkage || emap || sound || user || log; }
};

// 1 with an empty message, or 0 with the message to show (title "Warning").
struct PackageOutcome {
  int result = 0;
  std::string message;
};

class ConfigPackageJob {
 public:
  // Receives the progress, 0 to 100, as the job goes on.
  using Progress = std::function<void(int)>;
  explicit ConfigPackageJob(Progress progress = {}) : progress_(std::move(progress)) {}

  PackageOutcome ExportPackage(const std::string& packagePath, const ConfigSelection& selection);
  PackageOutcome ImportPackage(const std::string& packagePath);

  // The files of a folder that travel, as (entry name, place below the
  // program folder), in name order.
  static std::vector<std::pair<std::string, std::string>> FolderFiles(const ConfigPackageFolder& folder);
  static std::string ImportIniPath();

 private:
  void SetProgress(int value);

  Progress progress_;
};

}  // namespace vimra
