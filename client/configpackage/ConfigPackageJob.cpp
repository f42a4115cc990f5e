/*
 * Exports the chosen parts of the configuration into a package and imports a package into temp/.
 * ExportPackage packs the parts in a fixed order: the databases from copies taken by the database
 * engine, then single files, then map pictures, map icons and sounds. It reports progress along
 * the way and discards the package on the first failure. ImportPackage first checks every entry
 * name without writing anything. It then unpacks into a private temp/ folder, records the files in
 * import.ini, and checks that the imported databases open. Errors travel as the message of a
 * PackageOutcome, set through Exporter on export and through a local fail lambda on import.
 */
#include "ConfigPackageJob.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "Database.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace fs = std::filesystem;

namespace {

constexpr char kImportIni[] = "temp/import.ini";

// A folder of its own for the database copies of one export, removed with
// them when the export ends.
class SnapshotFolder {
 public:
  // The copies are removed whenever the export ends, whether it succeeded or failed.
  ~SnapshotFolder() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  // The path of a copy named `name`, "" when no folder can be made.
  std::string File(const std::string& name) {
    if (path_.empty()) {
      std::error_code ec;
      std::string tmpl = (fs::temp_directory_path(ec) / "vimra-export-XXXXXX").string();
      // mkdtemp replaces the X's and makes the folder 0700; on failure path_ stays empty, so the
      // next call tries again.
      if (ec || !mkdtemp(tmpl.data())) return {};
      path_ = tmpl;
    }
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// A folder of temp/ for the suite's user alone: made 0700, or an existing
// one of ours (never a link) closed to everybody else.
bool MakePrivateFolder(const std::string& path) {
  // An existing folder (EEXIST) is accepted here and checked below; O_NOFOLLOW makes the open fail
  // when the path is a link.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The folder must belong to the effective user, and any group or other permission bits are
  // removed with fchmod.
  const bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid() && ((st.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
  close(fd);
  return ok;
}

// The folders of `place` inside temp/.
bool MakePrivateFolders(const std::string& temp, const std::string& place) {
  // Only the folders above the file are made: for "a/b/c.x" these are temp/a and temp/a/b.
  for (size_t slash = place.find('/'); slash != std::string::npos; slash = place.find('/', slash + 1))
    if (!MakePrivateFolder(temp + "/" + place.substr(0, slash))) return false;
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  // True for anything that exists, not only plain files.
  return stat(path.c_str(), &st) == 0;
}

class Exporter {
 public:
  Exporter(ConfigPackageWriter& writer, std::string* message) : writer_(writer), message_(*message) {}

  // One file of the program folder as one entry; a missing file is skipped.
  bool Add(const std::string& entryName, const std::string& localPath, const char* failure) {
    return Pack(entryName, GetAppDir() + localPath, failure);
  }

  // A database, packed from a copy taken through the database engine.
  bool AddDatabase(const ConfigPackageFile& file, int (*backup)(const std::string&), const char* failure) {
    // A database that does not exist is skipped, just as AddFile's kMissing is skipped.
    if (!IsFile(GetAppDir() + file.localPath)) return true;
    const std::string copy = snapshots_.File(fs::path(file.localPath).filename().string());
    // One failure message covers both a folder that could not be made and a copy that the engine
    // could not take.
    if (copy.empty() || !backup(copy)) return Fail(failure);
    return Pack(file.entryName, copy, failure);
  }

  bool Fail(const std::string& message) {
    message_ = message;
    return false;
  }

 private:
  bool Pack(const std::string& entryName, const std::string& source, const char* failure) {
    if (entryName.size() > kMaxEntryName) return Fail("File name too long for a cfg file: " + entryName);
    switch (writer_.AddFile(entryName, source)) {
      case ConfigPackageWriter::kAdded:
      // A file that vanished after it was listed is skipped without error.
      case ConfigPackageWriter::kMissing: return true;
      case ConfigPackageWriter::kUnreadable: return Fail(failure);
      case ConfigPackageWriter::kWriteFailed: return Fail("write config file failed");
    }
    return false;
  }

  ConfigPackageWriter& writer_;
  std::string& message_;
  SnapshotFolder snapshots_;
};

}  // namespace

std::string ConfigPackageJob::ImportIniPath() { return GetAppDir() + kImportIni; }

void ConfigPackageJob::SetProgress(int value) {
  if (progress_) progress_(value);
}

std::vector<std::pair<std::string, std::string>> ConfigPackageJob::FolderFiles(const ConfigPackageFolder& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  // A folder that cannot be listed, or an error while listing it, ends the loop with the files
  // found so far.
  for (fs::directory_iterator it(GetAppDir() + folder.localFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden files and anything but plain files stay home, as do names
    // without the folder's extension.
    if (name.empty() || name[0] == '.' || !it->is_regular_file(ec)) continue;
    const std::string_view ext = folder.extension;
    // The extension is compared without regard to case, and the name must be longer than the
    // extension.
    if (name.size() <= ext.size() ||
        !std::equal(ext.begin(), ext.end(), name.end() - static_cast<long>(ext.size()), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      continue;
    files.emplace_back(folder.entryPrefix + name, folder.localFolder + name);
  }
  // Pairs sort by entry name first, which fixes the order of the entries in the package.
  std::sort(files.begin(), files.end());
  return files;
}

PackageOutcome ConfigPackageJob::ExportPackage(const std::string& packagePath, const ConfigSelection& selection) {
  PackageOutcome outcome;
  ConfigPackageWriter writer;
  if (!writer.Create(packagePath)) {
    writer.Discard();
    outcome.message = "create config file failed";
    return outcome;
  }
  // ex writes its failures straight into outcome.message, so outcome must outlive it.
  Exporter ex(writer, &outcome.message);
  auto files = [&](const ConfigPackageFolder& folder, const char* failure, auto&& after) {
    for (const auto& [entry, local] : FolderFiles(folder)) {
      // A name that ConfigPackageLocalPath rejects would also make ImportPackage refuse the whole
      // package, so it is refused here first.
      if (ConfigPackageLocalPath(entry).empty()) return ex.Fail("File name not allowed in a cfg file: " + local);
      if (!ex.Add(entry, local, failure)) return false;
      after(local);
    }
    return true;
  };
  auto none = [](const std::string&) {};

  bool ok = true;
  if (selection.alarm) {
    ok = ex.AddDatabase(kAlarmDbFile, db::BackupAlarmDb, "open alarm mdb  failed") &&
         ex.AddDatabase(kSystemDbFile, db::BackupSystemDb, "open system mdb  failed");
  }
  // Both values are reported in order.
  if (ok) SetProgress(2), SetProgress(7);
  if (ok && selection.device) ok = ex.Add(kDeviceFile.entryName, kDeviceFile.localPath, "open device file  failed");
  if (ok) SetProgress(8);
  if (ok && selection.device) ok = ex.Add(kGroupFile.entryName, kGroupFile.localPath, "open group file  failed");
  if (ok) SetProgress(9);
  if (ok && selection.local) ok = ex.Add(kLocalFile.entryName, kLocalFile.localPath, "open local file  failed");
  if (ok) SetProgress(10);
  if (ok && selection.schedule)
    ok = ex.Add(kScheduleFile.entryName, kScheduleFile.localPath, "open schedule file  failed");
  if (ok) SetProgress(11);
  if (ok && selection.linkage) ok = ex.Add(kLinkageFile.entryName, kLinkageFile.localPath, "open linkage file  failed");
  if (ok) SetProgress(12);
  if (ok && selection.emap) ok = ex.Add(kMapFile.entryName, kMapFile.localPath, "open map file  failed");
  if (ok) SetProgress(15);
  if (ok && selection.emap) {
    // Big pictures move the bar further, up to 80.
    int progress = 15;
    ok = files(kMapPictureFolder, "open picture file  failed", [&](const std::string& local) {
      std::error_code ec;
      const uintmax_t size = fs::file_size(GetAppDir() + local, ec);
      // Each picture adds 2 points, 5 above 1 MiB, or 10 above 2 MiB, with a cap of 80: from 15, a
      // 3 MiB picture gives 25 and a 1.5 MiB one then gives 30.
      progress = std::min(80, progress + (ec ? 2 : size > 2097152 ? 10 : size > 1048576 ? 5 : 2));
      SetProgress(progress);
    });
  }
  if (ok) SetProgress(80);
  if (ok && selection.emap) ok = files(kMapIconFolder, "open map icon file  failed", none);
  if (ok) SetProgress(90);
  if (ok && selection.sound) ok = files(kSoundFolder, "open sound file  failed", none);
  if (ok) SetProgress(100);

  // A failed Finish keeps ok false, so the package is discarded below.
  if (ok && !writer.Finish()) ok = ex.Fail("write config file failed");
  if (!ok) {
    writer.Discard();
    return outcome;
  }
  outcome.result = 1;
  return outcome;
}

PackageOutcome ConfigPackageJob::ImportPackage(const std::string& packagePath) {
  PackageOutcome outcome;
  const std::string temp = GetAppDir() + "temp";
  // Once temp/ is being filled, a failure takes it away whole: a database
  // half imported is neither applied at the next start nor left lying.
  bool unpacking = false;
  auto fail = [&](const std::string& message) {
    if (unpacking) DeleteDirectory(temp);
    outcome.message = message;
    return outcome;
  };
  SetProgress(0);
  ConfigPackageReader reader;
  switch (reader.Open(packagePath)) {
    case ConfigPackageReader::kOpened: break;
    // A failure here comes before temp/ is touched, so temp/ stays as it was.
    case ConfigPackageReader::kOpenFailed: return fail("open cfg file failed");
    case ConfigPackageReader::kInvalid: return fail("Invalid cfg file!");
  }

  // Every name is checked before anything is written: a package that names
  // any other file is refused whole.
  std::vector<std::string> places;
  std::set<std::string> seen;
  ConfigPackageReader::Entry entry;
  while (reader.NextEntry(&entry)) {
    std::string place = ConfigPackageLocalPath(entry.name);
    if (place.empty()) return fail("Invalid cfg file! It names a file outside the configuration: " + entry.name);
    // A name that maps to a place already seen is refused.
    if (!seen.insert(place).second) return fail("Invalid cfg file! It names a file twice: " + entry.name);
    places.push_back(std::move(place));
    if (!reader.SkipEntry(entry)) break;  // cut short: the decoding below says so
  }

  const std::string ini = ImportIniPath();
  // temp/ is made or taken over for the user alone before anything is written into it.
  if (!MakePrivateFolder(temp)) return fail("create temp folder failed");
  unpacking = true;
  // A list left by an earlier import goes; the flag says "not complete"
  // until every file is unpacked and checked.
  std::remove(ini.c_str());
  // The complete flag is set to 0 before the count and list, so a list cut short is never marked
  // complete.
  if (!WritePrivateProfileString("FLAG", "complete", "0", ini.c_str()) ||
      !WritePrivateProfileString("FILECOUNT", "count", std::to_string(places.size()).c_str(), ini.c_str()))
    return fail("write import.ini failed");

  // The step is divided in integers: three entries give 33, so progress reads 33, 66 and 99 before
  // the final 100.
  const double step = places.empty() ? 100 : 100 / static_cast<int>(places.size());
  double progress = 0;
  reader.Rewind();
  // The loop ends at whichever runs out first: the checked places or the entries left to read.
  for (size_t i = 0; i < places.size() && reader.NextEntry(&entry); ++i) {
    const std::string& place = places[i];
    if (!WritePrivateProfileString("FILELIST", std::to_string(i + 1).c_str(), place.c_str(), ini.c_str()))
      return fail("write import.ini failed");
    // The parent folders are made private first, and CreatePrivateFile replaces anything standing
    // at the target.
    std::FILE* out = MakePrivateFolders(temp, place) ? CreatePrivateFile(temp + "/" + place) : nullptr;
    if (!out) return fail("open file failed");
    FileSink sink(out);
    LzssCoder::DecodeResult decoded = reader.DecodeEntry(entry, sink);
    // A failed close turns only a success into a write failure; an earlier decode failure is kept.
    if (std::fclose(out) != 0 && decoded == LzssCoder::kDecoded) decoded = LzssCoder::kWriteFailed;
    if (decoded == LzssCoder::kInputEnded) return fail("Decode failed");
    if (decoded == LzssCoder::kWriteFailed) return fail("write file failed");
    progress = static_cast<int>(progress + step);
    SetProgress(static_cast<int>(progress));
  }

  // Databases that this installation cannot open would stop the next start.
  for (const std::string& place : places) {
    if (place != kAlarmDbFile.localPath && place != kSystemDbFile.localPath) continue;
    bool opens = false;
    {
      // The connection exists only inside this block, so it is gone before fail can remove temp/.
      db::Connection c;
      opens = db::OpenConnection(c, temp + "/" + place, db::DatabasePassword()) != 0;
    }
    if (!opens)
      return fail("The imported database cannot be opened with this installation's database password: " + place);
  }
  SetProgress(100);
  // The flag goes to 1 last, after every file is unpacked and both databases have been opened.
  if (!WritePrivateProfileString("FLAG", "complete", "1", ini.c_str())) return fail("write import.ini failed");
  outcome.result = 1;
  return outcome;
}

}  // namespace vimra
