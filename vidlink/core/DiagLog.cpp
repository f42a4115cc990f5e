#include "DiagLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Clock.h"
#include "Util.h"

namespace vimra::vidlink {

std::string DiagLogPath() { return GetAppDir() + "Log/ov_log.txt"; }

void WriteDiagLog(const char* fmt, ...) {
  const LocalTime t = LocalNow();
  char line[2048];
  int n = std::snprintf(line, sizeof line, "%02d-%02d-%02d  ", t.hour, t.minute, t.second);
  va_list args;
  va_start(args, fmt);
  int m = std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n), fmt, args);
  va_end(args);
  if (m < 0) return;
  size_t total = static_cast<size_t>(n) + static_cast<size_t>(m);
  if (total >= sizeof line - 1) total = sizeof line - 2;
  // Texts of devices and files end up here: a line break inside one would
  // start lines that look like entries of their own. Each entry is one
  // line, ended by one line feed.
  while (total > static_cast<size_t>(n) && (line[total - 1] == '\n' || line[total - 1] == '\r')) --total;
  std::replace_if(
      line + n, line + total, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  line[total++] = '\n';

  // The log is the suite's user's only, and never written through a link.
  mkdir((GetAppDir() + "Log").c_str(), 0700);
  // One append per entry, so that lines of concurrent writers never mix.
  int fd = open(DiagLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line, total);
  (void)ignored;
  close(fd);
}

}  // namespace vimra::vidlink
