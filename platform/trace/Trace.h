// Debugger output of the suite: what the Windows programs sent to the
// debugger goes to stderr here, and only when VIMRA_DEBUG is set.
//
// Levels:
//   Error - something failed that the user will notice (always printed).
//   Warn  - a recoverable fault: bad input dropped, a retry.
//   Info  - a state change worth one line (connect, stop).
//   Debug - per-packet or per-frame detail; VIMRA_DEBUG=2 or more.
#pragma once

namespace vimra {

enum class TraceLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };

// True when a message of this level would be printed.
bool TraceEnabled(TraceLevel level);

// Prints "[module] message" with a trailing newline to stderr.
void Trace(TraceLevel level, const char* module, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vimra

#define VTRACE_ERROR(mod, ...) ::vimra::Trace(::vimra::TraceLevel::Error, mod, __VA_ARGS__)
#define VTRACE_WARN(mod, ...)                                                                                          \
  do {                                                                                                                 \
    if (::vimra::TraceEnabled(::vimra::TraceLevel::Warn)) ::vimra::Trace(::vimra::TraceLevel::Warn, mod, __VA_ARGS__); \
  } while (0)
#define VTRACE_INFO(mod, ...)                                                                                          \
  do {                                                                                                                 \
    if (::vimra::TraceEnabled(::vimra::TraceLevel::Info)) ::vimra::Trace(::vimra::TraceLevel::Info, mod, __VA_ARGS__); \
  } while (0)
#define VTRACE_DEBUG(mod, ...)                                      \
  do {                                                              \
    if (::vimra::TraceEnabled(::vimra::TraceLevel::Debug))          \
      ::vimra::Trace(::vimra::TraceLevel::Debug, mod, __VA_ARGS__); \
  } while (0)
