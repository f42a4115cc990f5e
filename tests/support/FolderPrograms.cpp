/*
 * Finds a test's detached programs by scanning /proc for processes whose environment holds exactly
 * VIMRA_HOME=home, and ends them. End sends SIGTERM to whatever a scan finds, polls the scan until
 * it comes back empty, and only then escalates to SIGKILL.
 */
#include "FolderPrograms.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include "TestSupport.h"

namespace vimra::test {

std::vector<pid_t> ProgramsOf(const std::string& home, const std::string& program) {
  std::error_code error;
  const std::filesystem::path exe =
      program.empty() ? std::filesystem::path() : std::filesystem::canonical(program, error);
  const std::string env = "VIMRA_HOME=" + home;
  std::vector<pid_t> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = e.path().filename().string();
    // Only all-digit entries of /proc are processes; entries such as self are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == getpid()) continue;
    // A process whose exe link cannot be read is skipped, the same as one running another file.
    if (!program.empty() && (std::filesystem::read_symlink(e.path() / "exe", error) != exe || error)) continue;
    // The state follows the parenthesised command, which may hold blanks.
    const std::string state = ReadFile((e.path() / "stat").string());
    const size_t close = state.rfind(')');
    // The state letter sits two characters after the last ')', after a blank; zombies and
    // unreadable stat files are left out.
    if (close == std::string::npos || close + 2 >= state.size() || state[close + 2] == 'Z') continue;
    std::istringstream vars(ReadFile((e.path() / "environ").string()));
    // environ holds NUL-separated NAME=value entries. Only an exact match counts, so a folder
    // whose path merely begins with home does not.
    for (std::string var; std::getline(vars, var, '\0');) {
      if (var != env) continue;
      found.push_back(pid);
      break;
    }
  }
  return found;
}

bool FolderProgramsEnd::End(std::chrono::milliseconds bound) {
  for (pid_t pid : ProgramsOf(home_)) kill(pid, SIGTERM);
  // Each poll scans /proc again, so a program started meanwhile is waited for too.
  if (WaitUntil([&] { return ProgramsOf(home_).empty(); }, bound)) return true;
  for (pid_t pid : ProgramsOf(home_)) kill(pid, SIGKILL);
  WaitUntil([&] { return ProgramsOf(home_).empty(); }, bound);
  return false;
}

}  // namespace vimra::test
