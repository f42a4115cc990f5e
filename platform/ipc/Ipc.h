// Between the programs of the suite, for one user: one running instance per
// program name, and the window registry through which a program finds
// another's main window by class or title, brings it to the front, posts it
// a message (msg, wParam, lParam) or hands it a copied block of bytes
// (dwData + bytes, as WM_COPYDATA did).
//
// Everything lives in the user's runtime folder (RuntimeDir): a lock file
// per program name, and one local socket per process that has registered a
// window; but for the lock of a program that runs once per program folder,
// which lies in that folder and names the holder's window socket. Both
// sides check the peer's credentials (SO_PEERCRED): a process of another
// user can neither reach a window nor be reached.
//
// Threads: every call may come from any thread. A process serves its
// registered windows on one service thread of its own; the handlers of a
// registration run there, one call at a time, and must only hand the request
// over (post it to the GUI thread) and return. A handler never destroys a
// registration.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vimra::ipc {

// $XDG_RUNTIME_DIR/vimra, or /tmp/vimra-<uid> without it, created with mode
// 0700. Empty when the folder cannot be made, is a link or no folder,
// belongs to another user or has any mode but 0700: then nothing here works
// (the calls fail), and `problem` (also written once to stderr) says so for
// the user, naming the folder; it is "" when the folder is taken.
std::string RuntimeDir(std::string* problem = nullptr);

// Why the runtime folder was refused, for a program that says so in the
// user's language.
struct RuntimeDirProblem {
  enum class Reason { kNone, kUnusable, kLink, kNotFolder, kOtherOwner, kMode };
  Reason reason = Reason::kNone;
  std::string folder;
  int error = 0;      // kUnusable: the system's error number
  uid_t owner = 0;    // kOtherOwner: the folder's owner
  unsigned mode = 0;  // kMode: the folder's permission bits
};
// The same, with the reason as parts; `problem` says kNone when the folder
// is taken.
std::string RuntimeDir(RuntimeDirProblem* problem);

// ---- Single instance ---------------------------------------------------------

class WindowRegistration;

// A per-user lock named by a program's name. The system drops it when the
// holding process ends in any way, so a killed instance never blocks the
// next start. Started programs do not inherit it.
class SingleInstance {
 public:
  enum class Result { kAcquired, kRunning, kUnavailable };

  SingleInstance() = default;
  ~SingleInstance() { Release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // kAcquired: this object holds the lock until Release or the process ends.
  // kRunning: another process (or another object) holds it.
  // kUnavailable: the runtime folder or the lock file cannot be used.
  Result Acquire(const std::string& name);
  // The same lock on a file of the caller's choosing, for a program that
  // runs once per folder of its own rather than once per name; it does not
  // need the runtime folder. The file is made with mode 0600 when missing; a
  // link or anything but a plain file is refused (kUnavailable). `error`
  // gets the system's error number of kUnavailable.
  Result AcquireFile(const std::string& path, int* error = nullptr);
  // The lock of a program that runs once per program folder: the file
  // `lockName` in the Data/ folder of `programFolder` (Data/ is made 0700
  // when missing). Another runtime folder (another XDG_RUNTIME_DIR) does not
  // let a second one start on the same folder and its databases.
  Result AcquireProgramFolder(const std::string& programFolder, const std::string& lockName, int* error = nullptr);
  // Writes into the held lock file where `window` is served, so that a
  // second start finds it whatever runtime folder that start has
  // (RaiseFileInstance). A taken lock starts out naming no window. False
  // when no file lock is held or it cannot be written.
  bool Publish(const WindowRegistration& window);
  void Release();
  bool IsHeld() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The lock file AcquireProgramFolder takes.
std::string ProgramFolderLockFile(const std::string& programFolder, const std::string& lockName);

// True while some process of this user holds the lock of `name`.
bool IsInstanceRunning(const std::string& name);
// True while some process holds the lock of the file `path` (AcquireFile).
bool IsFileInstanceRunning(const std::string& path);
// Brings the window that the holder of the lock file `path` published to
// the front (RaiseWindow); with showNormal also restores it. False when the
// file names no window, or that window's program did not take the request.
bool RaiseFileInstance(const std::string& path, bool showNormal);

// ---- Window registry -----------------------------------------------------------

// A registered window of some program of this user, as FindWindow saw it.
struct WindowInfo {
  std::string endpoint;  // the owning process's socket
  uint32_t id = 0;       // the window within that process
  pid_t pid = 0;
  std::string className;
  std::string title;
};

struct WindowHandlers {
  // Bring the window to the front; with showNormal also restore it when it
  // is minimised or hidden.
  std::function<void(bool showNormal)> raise;
  // A posted message; false refuses it (numbers the window takes only from
  // inside its own program).
  std::function<bool(uint32_t msg, uint64_t wParam, int64_t lParam)> post;
  // A copied block; false refuses it.
  std::function<bool(uint64_t dwData, const std::string& bytes)> copyData;
};

// Largest block SendCopyData carries.
inline constexpr size_t kMaxCopyData = 1u << 20;

// Registered while it lives. Its destructor returns only when no handler of
// it runs any more, and none runs afterwards.
class WindowRegistration {
 public:
  virtual ~WindowRegistration() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual uint32_t Id() const = 0;
  // The socket through which the window is reached (WindowInfo::endpoint).
  virtual std::string Endpoint() const = 0;
};

// Null when the runtime folder or the socket cannot be used.
std::unique_ptr<WindowRegistration> RegisterWindow(const std::string& className, const std::string& title,
                                                   WindowHandlers handlers);

// Every registered window of this user, this process's own included.
// Sockets of processes that ended are removed on the way.
std::vector<WindowInfo> ListWindows();
// The first window whose class and title equal the given ones exactly; an
// absent criterion matches any (FindWindow with a null class or title).
std::optional<WindowInfo> FindWindow(const std::optional<std::string>& className,
                                     const std::optional<std::string>& title);

// Each is true when the window's program took the request.
bool RaiseWindow(const WindowInfo& window, bool showNormal);
bool PostMessage(const WindowInfo& window, uint32_t msg, uint64_t wParam, int64_t lParam);
bool SendCopyData(const WindowInfo& window, uint64_t dwData, const void* data, size_t size);

// Tests only: the user id that both sides accept as peer (default: ours),
// so that a refusal can be shown without a second account.
void SetAcceptedPeerUidForTest(std::optional<uid_t> uid);
// Tests only: the folder in place of /tmp where the runtime folder goes
// without XDG_RUNTIME_DIR (nullopt: /tmp again).
void SetFallbackRuntimeBaseForTest(std::optional<std::string> base);

}  // namespace vimra::ipc
