#include "Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vimra {

namespace {

// VIMRA_DEBUG unset: errors only. "1" (or any non-number): up to Info.
// "2" and more: everything.
int ThresholdFromEnv() {
  const char* v = std::getenv("VIMRA_DEBUG");
  if (!v || !*v) return static_cast<int>(TraceLevel::Error);
  int n = std::atoi(v);
  if (n >= 2) return static_cast<int>(TraceLevel::Debug);
  return static_cast<int>(TraceLevel::Info);
}

int Threshold() {
  static const int t = ThresholdFromEnv();
  return t;
}

}  // namespace

bool TraceEnabled(TraceLevel level) { return static_cast<int>(level) <= Threshold(); }

void Trace(TraceLevel level, const char* module, const char* fmt, ...) {
  if (!TraceEnabled(level)) return;
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  static const char* const kNames[] = {"error", "warn", "info", "debug"};
  // One fprintf per line keeps lines of concurrent threads whole.
  std::fprintf(stderr, "[%s] %s: %s\n", module ? module : "-", kNames[static_cast<int>(level)], line);
}

}  // namespace vimra
