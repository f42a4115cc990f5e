// The per-user lock files and the window registry's sockets.
//
// Threads: callers on any thread; one service thread per process while at
// least one window is registered. g_mutex guards the service pointer and
// the slots (their class and title included). A slot's callMutex guards its
// handlers and its alive flag; handlers run under it only. Lock order:
// a slot's callMutex may be held when g_mutex is taken (a handler calling
// SetTitle), never the other way round.
//
// Wire form of one request on a fresh connection (all little-endian):
//   u32 magic "VIPC", u8 op, u32 payload length, payload
// and of its reply: u8 status (1 taken, 0 refused), u32 length, payload.
#include "Ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "ByteOrder.h"

namespace vimra::ipc {

namespace {

constexpr uint32_t kMagic = 0x43504956;  // "VIPC"
constexpr uint8_t kOpList = 1, kOpRaise = 2, kOpPost = 3, kOpCopyData = 4;
constexpr size_t kMaxPayload = kMaxCopyData + 16;
constexpr int kIoTimeoutMs = 2000;
constexpr char kSocketSuffix[] = ".win";

std::atomic<int64_t> g_acceptedUid{-1};  // -1: our own

uid_t AcceptedUid() {
  const int64_t v = g_acceptedUid.load();
  return v < 0 ? geteuid() : static_cast<uid_t>(v);
}

// ---- helpers -----------------------------------------------------------------

std::mutex g_fallbackMutex;
std::string g_fallbackBase = "/tmp";  // guarded by g_fallbackMutex
std::string g_lastProblem;            // guarded by g_fallbackMutex: the refusal last reported

// The folder is taken only as it is: ours, a folder and not a link, 0700.
// One that another user made first, or that others could write to, may
// hold what someone else put there: it is refused, never repaired. `problem`
// says why.
bool PrepareFolder(const std::string& dir, RuntimeDirProblem* problem) {
  using Reason = RuntimeDirProblem::Reason;
  *problem = RuntimeDirProblem();
  problem->folder = dir;
  // Every refusal goes through here; errno is read right after the failed call, and only for
  // kUnusable, since the other reasons come from lstat's result rather than from an error.
  const auto refuse = [&](Reason reason) {
    problem->reason = reason;
    if (reason == Reason::kUnusable) problem->error = errno;
    return false;
  };
  // mkdir's mode is reduced by the umask, so a fresh folder is set to exactly 0700 afterwards;
  // with a umask of 0200 it would come out 0500 and fail the mode check below.
  if (mkdir(dir.c_str(), 0700) == 0) {
    if (chmod(dir.c_str(), 0700) != 0) return refuse(Reason::kUnusable);
  } else if (errno != EEXIST) {
    return refuse(Reason::kUnusable);
  }
  struct stat st {};
  // lstat rather than stat, so a symbolic link is seen as itself and not as the folder it points
  // to.
  if (lstat(dir.c_str(), &st) != 0) return refuse(Reason::kUnusable);
  if (S_ISLNK(st.st_mode)) return refuse(Reason::kLink);
  if (!S_ISDIR(st.st_mode)) return refuse(Reason::kNotFolder);
  if (st.st_uid != geteuid()) {
    problem->owner = st.st_uid;
    return refuse(Reason::kOtherOwner);
  }
  // The mask keeps the setuid, setgid and sticky bits, so 01700 is refused as well as 0755.
  if ((st.st_mode & 07777) != 0700) {
    problem->mode = static_cast<unsigned>(st.st_mode & 07777);
    return refuse(Reason::kMode);
  }
  return true;
}

// The refusal in English, for stderr and for the programs without a
// language of their own.
std::string DescribeProblem(const RuntimeDirProblem& problem) {
  using Reason = RuntimeDirProblem::Reason;
  std::string why;
  switch (problem.reason) {
    // An accepted folder has no text, which the string-taking RuntimeDir hands on as "".
    case Reason::kNone: return {};
    case Reason::kUnusable: why = std::string("cannot be used (") + std::strerror(problem.error) + ")"; break;
    case Reason::kLink: why = "is a symbolic link"; break;
    case Reason::kNotFolder: why = "is not a folder"; break;
    case Reason::kOtherOwner: why = "belongs to another user (uid " + std::to_string(problem.owner) + ")"; break;
    case Reason::kMode: {
      // "%04o" of a value masked with 07777 is at most four digits, so eight bytes hold it and its
      // terminator.
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", problem.mode);
      why = std::string("has mode ") + mode + ", not 0700";
      break;
    }
  }
  return "The runtime folder " + problem.folder + " " + why +
         ": it is not used, so the check for an already running program and the finding of "
         "its windows are off. Remove it, or set XDG_RUNTIME_DIR to a folder of your own.";
}

// Xors each byte in and then multiplies, turning any program name, whatever its length or
// characters, into a fixed 64-bit number fit for a file name.
uint64_t Fnv1a64(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string LockFilePath(const std::string& name) {
  // Empty when the runtime folder is refused; Acquire then answers kUnavailable and
  // IsInstanceRunning false.
  const std::string dir = RuntimeDir();
  if (dir.empty()) return {};
  // "instance-" (9), sixteen hex digits and ".lock" (5) make 30 characters plus the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "instance-%016llx.lock", static_cast<unsigned long long>(Fnv1a64(name)));
  return dir + "/" + buf;
}

void SetTimeouts(int fd) {
  timeval tv{};
  // 2000 ms gives tv_sec 2 and tv_usec 0.
  tv.tv_sec = kIoTimeoutMs / 1000;
  tv.tv_usec = (kIoTimeoutMs % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool PeerIsAccepted(int fd, pid_t* pid = nullptr) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The length check makes sure the whole ucred was filled before its uid is compared.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  if (pid) *pid = cred.pid;
  // Both ends of a connection call this, so a process of another uid is refused whether it
  // connects or is connected to.
  return cred.uid == AcceptedUid();
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE, which
    // would end the process.
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    // Zero bytes sent counts as failure so the loop cannot spin; a send timeout also ends here.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    // recv gives 0 when the peer closed before n bytes arrived and -1 with EAGAIN on a receive
    // timeout; both fail the read.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool SockAddr(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path; a longer path fails rather than being
  // cut.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A payload being built or read, field by field.
struct Writer {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    const size_t at = b.size();
    b.resize(at + 2);
    PutLe16(&b[at], v);
  }
  void U32(uint32_t v) {
    const size_t at = b.size();
    b.resize(at + 4);
    PutLe32(&b[at], v);
  }
  void U64(uint64_t v) {
    const size_t at = b.size();
    b.resize(at + 8);
    PutLe64(&b[at], v);
  }
  void Text(const std::string& s) {
    // Text longer than the 16-bit length prefix allows is cut: a 70000-byte title travels as its
    // first 65535 bytes.
    const size_t n = std::min<size_t>(s.size(), 0xFFFF);
    U16(static_cast<uint16_t>(n));
    b.insert(b.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }
};

// Reads fields in order; the first short read clears ok and every later read returns 0 or empty,
// so callers check ok once after all reads.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  bool ok = true;
  bool Need(size_t n) {
    // at never passes b.size(), so the subtraction cannot wrap.
    if (!ok || b.size() - at < n) ok = false;
    return ok;
  }
  uint8_t U8() { return Need(1) ? b[at++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    at += 2;
    return GetLe16(&b[at - 2]);
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    at += 4;
    return GetLe32(&b[at - 4]);
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    at += 8;
    return GetLe64(&b[at - 8]);
  }
  std::string Text() {
    const uint16_t n = U16();
    // When U16 already failed, ok is false and this returns empty as well.
    if (!Need(n)) return {};
    at += n;
    return std::string(reinterpret_cast<const char*>(&b[at - n]), n);
  }
  // Takes every remaining byte and never fails; the copy-data block carries no length of its own
  // and is whatever follows dwData.
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(b.data() + at), b.size() - at);
    at = b.size();
    return s;
  }
};

bool SendFrame(int fd, const uint8_t* head, size_t headLen, const std::vector<uint8_t>& payload) {
  return WriteAll(fd, head, headLen) && (payload.empty() || WriteAll(fd, payload.data(), payload.size()));
}

// kStale means the socket file exists but nothing listens on it; kFailed covers every other
// failure, a peer of another uid included.
enum class CallResult { kTaken, kRefused, kStale, kFailed };

// One request to the endpoint; the reply's payload lands in *reply.
CallResult Call(const std::string& endpoint, uint8_t op, const std::vector<uint8_t>& payload,
                std::vector<uint8_t>* reply) {
  sockaddr_un addr;
  if (!SockAddr(endpoint, &addr)) return CallResult::kFailed;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return CallResult::kFailed;
  SetTimeouts(fd);
  CallResult result = CallResult::kFailed;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Because Start binds under a temporary name and only then renames, a refused connection on a
    // final name means its process has ended; ListWindows removes such files. Other connect errors
    // stay kFailed.
    if (errno == ECONNREFUSED) result = CallResult::kStale;
  } else if (PeerIsAccepted(fd)) {
    uint8_t head[9];
    PutLe32(head, kMagic);
    head[4] = op;
    PutLe32(head + 5, static_cast<uint32_t>(payload.size()));
    uint8_t rhead[5];
    if (SendFrame(fd, head, sizeof head, payload) && ReadAll(fd, rhead, sizeof rhead)) {
      const uint32_t len = GetLe32(rhead + 1);
      // A reply announcing more than kMaxPayload bytes is not read and the call fails.
      if (len <= kMaxPayload) {
        std::vector<uint8_t> body(len);
        if (len == 0 || ReadAll(fd, body.data(), len)) {
          // reply is written only once the whole reply has arrived; on any failure it keeps its
          // old content.
          if (reply) *reply = std::move(body);
          // Status byte 1 means taken; any other value counts as refused.
          result = rhead[0] == 1 ? CallResult::kTaken : CallResult::kRefused;
        }
      }
    }
  }
  close(fd);
  return result;
}

// ---- the service ---------------------------------------------------------------

struct Slot {
  // Taken from g_nextId by RegisterWindow, so ids start at 1 and are not reused within a process;
  // ParsePublished relies on 0 never being an id.
  uint32_t id = 0;
  std::string className;  // guarded by g_mutex
  std::string title;      // guarded by g_mutex
  std::mutex callMutex;
  // Cleared by the registration's destructor; Serve checks it under callMutex, since it may hold a
  // shared_ptr to a slot already erased from g_slots.
  bool alive = true;        // guarded by callMutex
  WindowHandlers handlers;  // guarded by callMutex
};

// Owns the listening socket and its thread; Stop may run any number of times, also after a failed
// Start.
class Service {
 public:
  ~Service() { Stop(); }
  bool Start();
  void Stop();
  const std::string& Path() const { return path_; }

 private:
  void Run();
  void Serve(int fd);

  std::string path_;
  int listenFd_ = -1;
  // An eventfd whose write makes Run return, as its poll has no timeout.
  int wakeFd_ = -1;
  std::thread thread_;
};

std::mutex g_mutex;
// Created by RegisterWindow for the first slot and moved out by the destructor of the registration
// that empties g_slots.
std::unique_ptr<Service> g_service;                 // guarded by g_mutex
std::map<uint32_t, std::shared_ptr<Slot>> g_slots;  // guarded by g_mutex
uint32_t g_nextId = 1;                              // guarded by g_mutex

bool Service::Start() {
  const std::string dir = RuntimeDir();
  if (dir.empty()) return false;
  std::random_device rd;
  char name[64];
  // The pid plus 32 random bits keep two processes, or a later one with a reused pid, from picking
  // the same name.
  std::snprintf(name, sizeof name, "%d-%08x", static_cast<int>(getpid()), rd());
  const std::string tmp = dir + "/" + name + ".tmp";
  path_ = dir + "/" + name + kSocketSuffix;
  sockaddr_un addr;
  // Both paths are checked to fit before the socket is made; addr is left holding the temporary
  // path, the one that is bound.
  if (!SockAddr(path_, &addr) || !SockAddr(tmp, &addr)) return false;
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  // Clears a leftover temporary file of that name, which would make bind fail.
  unlink(tmp.c_str());
  // Bound and listening under a temporary name, then renamed: a socket that
  // carries the final name and refuses a connection belongs to a process
  // that has ended, so finders may remove it.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(tmp.c_str(), 0600) != 0 ||
      listen(listenFd_, 16) != 0 || rename(tmp.c_str(), path_.c_str()) != 0) {
    // On any failure the temporary file is removed, so no half-made socket keeps a name in the
    // folder; chmod 0600 above leaves connecting to the owner alone.
    unlink(tmp.c_str());
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  // Made after the rename; if it fails, Stop removes the already renamed socket file and closes
  // the listener.
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    Stop();
    return false;
  }
  // Run uses only listenFd_ and wakeFd_, both set before the thread starts.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Service::Stop() {
  if (thread_.joinable()) {
    // Writing 1 makes wakeFd_ readable, which Run takes as the order to return.
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (listenFd_ >= 0) {
    // The file goes before the socket closes, so finders do not meet a refused connection under
    // this name; a killed process leaves its file for ListWindows to remove.
    unlink(path_.c_str());
    close(listenFd_);
    listenFd_ = -1;
  }
  if (wakeFd_ >= 0) {
    close(wakeFd_);
    wakeFd_ = -1;
  }
}

void Service::Run() {
  pthread_setname_np(pthread_self(), "ipc-windows");
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // A poll failure other than EINTR also ends the thread.
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Connections are served one at a time here; a stalling peer holds up the others until the
        // two-second timeouts end its read or write.
        Serve(fd);
        close(fd);
      }
    }
  }
}

// Returns a copy of the shared_ptr and releases g_mutex before Serve takes the slot's callMutex,
// keeping the lock order.
std::shared_ptr<Slot> FindSlot(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_slots.find(id);
  return it == g_slots.end() ? nullptr : it->second;
}

void Service::Serve(int fd) {
  // A peer of another uid is dropped before any byte of its request is read.
  if (!PeerIsAccepted(fd)) return;
  SetTimeouts(fd);
  uint8_t head[9];
  if (!ReadAll(fd, head, sizeof head) || GetLe32(head) != kMagic) return;
  const uint32_t len = GetLe32(head + 5);
  // An oversized length ends the connection with no reply.
  if (len > kMaxPayload) return;
  std::vector<uint8_t> payload(len);
  if (len > 0 && !ReadAll(fd, payload.data(), len)) return;

  Reader in{payload};
  Writer out;
  bool taken = false;
  const uint8_t op = head[4];
  if (op == kOpList) {
    // g_mutex is held over the whole walk, so the count matches the entries written and no title
    // changes midway.
    std::lock_guard<std::mutex> lock(g_mutex);
    out.U32(static_cast<uint32_t>(getpid()));
    out.U32(static_cast<uint32_t>(g_slots.size()));
    for (const auto& [id, slot] : g_slots) {
      out.U32(id);
      out.Text(slot->className);
      out.Text(slot->title);
    }
    taken = true;
  } else if (op == kOpRaise || op == kOpPost || op == kOpCopyData) {
    // A payload too short for the id yields id 0, which no slot has.
    auto slot = FindSlot(in.U32());
    if (slot) {
      std::lock_guard<std::mutex> call(slot->callMutex);
      if (slot->alive) {
        if (op == kOpRaise) {
          const bool showNormal = in.U8() != 0;
          // in.ok is checked after the read, so a short payload is refused; raise returns nothing,
          // so a present handler always counts as taken.
          if (in.ok && slot->handlers.raise) {
            slot->handlers.raise(showNormal);
            taken = true;
          }
        } else if (op == kOpPost) {
          const uint32_t msg = in.U32();
          const uint64_t w = in.U64();
          // lParam travels as its unsigned bit pattern and is cast back: -1 goes as
          // 0xFFFFFFFFFFFFFFFF and arrives as -1.
          const int64_t l = static_cast<int64_t>(in.U64());
          taken = in.ok && slot->handlers.post && slot->handlers.post(msg, w, l);
        } else {
          const uint64_t data = in.U64();
          // The block is whatever follows dwData; its size is checked against kMaxCopyData before
          // the handler sees it.
          const std::string bytes = in.Rest();
          taken =
              in.ok && bytes.size() <= kMaxCopyData && slot->handlers.copyData && slot->handlers.copyData(data, bytes);
        }
      }
    }
  }
  // Every request that passed the head checks gets a reply; only kOpList fills its payload.
  uint8_t rhead[5];
  rhead[0] = taken ? 1 : 0;
  PutLe32(rhead + 1, static_cast<uint32_t>(out.b.size()));
  SendFrame(fd, rhead, sizeof rhead, out.b);
}

class Registration final : public WindowRegistration {
 public:
  explicit Registration(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  ~Registration() override {
    // The service is moved out under g_mutex but destroyed at the end, with no lock held: its Stop
    // joins the service thread, which may be waiting on g_mutex in FindSlot or on this slot's
    // callMutex.
    std::unique_ptr<Service> last;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // After the erase no new request finds the slot; one that already holds it is stopped by
      // alive below.
      g_slots.erase(slot_->id);
      if (g_slots.empty()) last = std::move(g_service);
    }
    {
      // Waits for a handler call in progress; none starts afterwards.
      std::lock_guard<std::mutex> call(slot_->callMutex);
      slot_->alive = false;
      // Dropping the handlers here releases what they captured now, not when the last shared_ptr
      // to the slot goes.
      slot_->handlers = {};
    }
    last.reset();
  }
  void SetTitle(const std::string& title) override {
    // className and title are guarded by g_mutex because the list request reads them on the
    // service thread.
    std::lock_guard<std::mutex> lock(g_mutex);
    slot_->title = title;
  }
  uint32_t Id() const override { return slot_->id; }
  std::string Endpoint() const override {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Empty when no service runs; Publish then refuses to write.
    return g_service ? g_service->Path() : std::string();
  }

 private:
  std::shared_ptr<Slot> slot_;
};

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// What a lock file holds once its holder published a window: the window's
// id and its endpoint on one line, "<id> <endpoint>\n".
constexpr size_t kMaxPublished = 512;

// Id 12 with endpoint /x/4-ab.win gives "12 /x/4-ab.win\n".
std::string PublishedText(uint32_t id, const std::string& endpoint) {
  return std::to_string(id) + " " + endpoint + "\n";
}

// Anything but one whole line naming a window socket by its full path is
// taken for "no window": a holder that has not published yet, or one
// still writing.
std::optional<WindowInfo> ParsePublished(const std::string& text) {
  // A missing trailing newline means the line is not yet whole.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  const size_t blank = text.find(' ');
  // At most ten digits before the blank, so the loop below cannot overflow a uint64; the id >
  // UINT32_MAX test then refuses 4294967296 and above.
  if (blank == std::string::npos || blank == 0 || blank > 10) return std::nullopt;
  uint64_t id = 0;
  for (size_t i = 0; i < blank; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  WindowInfo window;
  // Drops the blank and the final newline: for "12 /x/4-ab.win\n" (15 bytes) blank is 2 and the
  // endpoint is the 11 bytes from index 3.
  window.endpoint = text.substr(blank + 1, text.size() - blank - 2);
  if (id == 0 || id > UINT32_MAX || window.endpoint.empty() || window.endpoint[0] != '/' ||
      window.endpoint.find('\n') != std::string::npos || !EndsWith(window.endpoint, kSocketSuffix))
    return std::nullopt;
  window.id = static_cast<uint32_t>(id);
  return window;
}

}  // namespace

// ---- public --------------------------------------------------------------------

std::string RuntimeDir(RuntimeDirProblem* problem) {
  std::string dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // A relative XDG_RUNTIME_DIR is ignored and the fallback used.
  if (xdg && xdg[0] == '/') {
    dir = std::string(xdg) + "/vimra";
  } else {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    // Uses the effective uid, the same one PrepareFolder demands as owner.
    dir = g_fallbackBase + "/vimra-" + std::to_string(geteuid());
  }
  RuntimeDirProblem why;
  const bool ok = PrepareFolder(dir, &why);
  if (problem) *problem = why;
  {
    // Said once on stderr, not on every call that finds the folder refused.
    const std::string text = DescribeProblem(why);
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    // Success stores "", so a refusal that comes back after the folder was once accepted is
    // printed again.
    if (!ok && text != g_lastProblem) std::fprintf(stderr, "%s\n", text.c_str());
    g_lastProblem = text;
  }
  return ok ? dir : std::string();
}

std::string RuntimeDir(std::string* problem) {
  RuntimeDirProblem why;
  std::string dir = RuntimeDir(&why);
  if (problem) *problem = DescribeProblem(why);
  return dir;
}

SingleInstance::Result SingleInstance::Acquire(const std::string& name) {
  // A lock already held is dropped first, so after a failed call this object holds none.
  Release();
  const std::string path = LockFilePath(name);
  if (path.empty()) return Result::kUnavailable;
  return AcquireFile(path);
}

SingleInstance::Result SingleInstance::AcquireFile(const std::string& path, int* error) {
  Release();
  const auto unavailable = [error](int err) {
    if (error) *error = err;
    return Result::kUnavailable;
  };
  // Non-blocking, so that a pipe put in its place cannot hold the open.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  // O_NOFOLLOW makes open fail on a link, which ends as kUnavailable with that errno.
  if (fd < 0) return unavailable(errno);
  struct stat st {};
  // Anything but a regular file is refused, with EINVAL as its error.
  const int statError = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (statError != 0) {
    close(fd);
    return unavailable(statError);
  }
  // The flock belongs to this open file; another open of the same file, even in this process,
  // meets EWOULDBLOCK and so kRunning.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? Result::kRunning : unavailable(err);
  }
  // What a former holder published is gone with it.
  if (ftruncate(fd, 0) != 0) {
    const int err = errno;
    close(fd);
    return unavailable(err);
  }
  // From here Release or the destructor drops the lock by closing fd_; O_CLOEXEC keeps started
  // programs from inheriting it.
  fd_ = fd;
  return Result::kAcquired;
}

SingleInstance::Result SingleInstance::AcquireProgramFolder(const std::string& programFolder,
                                                            const std::string& lockName, int* error) {
  Release();
  const std::string path = ProgramFolderLockFile(programFolder, lockName);
  // ProgramFolderLockFile always puts a '/' before lockName, so this cut leaves the Data folder.
  const std::string data = path.substr(0, path.rfind('/'));
  // Only Data is made; a missing programFolder makes mkdir fail with ENOENT, reported as
  // kUnavailable.
  if (mkdir(data.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = errno;
    return Result::kUnavailable;
  }
  return AcquireFile(path, error);
}

bool SingleInstance::Publish(const WindowRegistration& window) {
  if (fd_ < 0) return false;
  const std::string endpoint = window.Endpoint();
  const std::string text = PublishedText(window.Id(), endpoint);
  // A window without an endpoint is not published, nor a line longer than RaiseFileInstance reads.
  if (endpoint.empty() || text.size() > kMaxPublished) return false;
  // One write into the emptied file: a reader sees nothing, part of the
  // line (which it does not take) or all of it.
  if (ftruncate(fd_, 0) != 0) return false;
  return pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::string ProgramFolderLockFile(const std::string& programFolder, const std::string& lockName) {
  std::string path = programFolder;
  // "/p" and "/p/" both give "/p/Data/<lockName>"; an empty folder gives "/Data/<lockName>".
  if (path.empty() || path.back() != '/') path += '/';
  return path + "Data/" + lockName;
}

void SingleInstance::Release() {
  if (fd_ >= 0) {
    close(fd_);  // drops the lock; the file stays for the next holder
    fd_ = -1;
  }
}

bool IsInstanceRunning(const std::string& name) {
  const std::string path = LockFilePath(name);
  return !path.empty() && IsFileInstanceRunning(path);
}

bool IsFileInstanceRunning(const std::string& path) {
  // Opened read-only without O_CREAT: a missing file is not made and counts as not running.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // A shared lock fails with EWOULDBLOCK only while an exclusive holder exists; a shared lock that
  // was granted goes again with close.
  const bool running = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return running;
}

bool RaiseFileInstance(const std::string& path, bool showNormal) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // One byte over kMaxPublished, so an oversized file is told apart from one that just fits.
  std::string text(kMaxPublished + 1, '\0');
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = pread(fd, text.data(), text.size(), 0);
  close(fd);
  // n == 0 is an empty file: the holder has not published yet.
  if (n <= 0 || static_cast<size_t>(n) > kMaxPublished) return false;
  text.resize(static_cast<size_t>(n));
  const std::optional<WindowInfo> window = ParsePublished(text);
  return window && RaiseWindow(*window, showNormal);
}

std::unique_ptr<WindowRegistration> RegisterWindow(const std::string& className, const std::string& title,
                                                   WindowHandlers handlers) {
  auto slot = std::make_shared<Slot>();
  slot->className = className;
  slot->title = title;
  slot->handlers = std::move(handlers);
  std::lock_guard<std::mutex> lock(g_mutex);
  // The first registration starts the service; if Start fails, nothing is added and null is
  // returned.
  if (!g_service) {
    auto service = std::make_unique<Service>();
    if (!service->Start()) return nullptr;
    g_service = std::move(service);
  }
  // The id is drawn only after the service runs, so a failed start uses up no id.
  slot->id = g_nextId++;
  g_slots[slot->id] = slot;
  return std::make_unique<Registration>(slot);
}

std::vector<WindowInfo> ListWindows() {
  std::vector<WindowInfo> windows;
  const std::string dir = RuntimeDir();
  if (dir.empty()) return windows;
  std::vector<std::string> endpoints;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (EndsWith(name, kSocketSuffix)) endpoints.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // Sorting makes the order, and so FindWindow's first match, the same on every call over the same
  // sockets.
  std::sort(endpoints.begin(), endpoints.end());
  for (const auto& endpoint : endpoints) {
    std::vector<uint8_t> reply;
    const CallResult r = Call(endpoint, kOpList, {}, &reply);
    // Stale files are removed so later listings do not try them again.
    if (r == CallResult::kStale) {
      unlink(endpoint.c_str());
      continue;
    }
    // Refused or failed endpoints, such as another uid's or a timed-out one, are skipped but kept.
    if (r != CallResult::kTaken) continue;
    Reader in{reply};
    const pid_t pid = static_cast<pid_t>(in.U32());
    const uint32_t count = in.U32();
    // Stops at the announced count or at the first short read; a half-read entry is dropped.
    for (uint32_t i = 0; i < count && in.ok; ++i) {
      WindowInfo w;
      w.endpoint = endpoint;
      w.pid = pid;
      w.id = in.U32();
      w.className = in.Text();
      w.title = in.Text();
      if (in.ok) windows.push_back(std::move(w));
    }
  }
  return windows;
}

std::optional<WindowInfo> FindWindow(const std::optional<std::string>& className,
                                     const std::optional<std::string>& title) {
  for (auto& w : ListWindows()) {
    if ((!className || w.className == *className) && (!title || w.title == *title)) return std::move(w);
  }
  return std::nullopt;
}

bool RaiseWindow(const WindowInfo& window, bool showNormal) {
  Writer out;
  out.U32(window.id);
  out.U8(showNormal ? 1 : 0);
  // Same layout as Serve's kOpRaise branch: id, then one flag byte.
  return Call(window.endpoint, kOpRaise, out.b, nullptr) == CallResult::kTaken;
}

bool PostMessage(const WindowInfo& window, uint32_t msg, uint64_t wParam, int64_t lParam) {
  Writer out;
  out.U32(window.id);
  out.U32(msg);
  out.U64(wParam);
  out.U64(static_cast<uint64_t>(lParam));
  return Call(window.endpoint, kOpPost, out.b, nullptr) == CallResult::kTaken;
}

bool SendCopyData(const WindowInfo& window, uint64_t dwData, const void* data, size_t size) {
  // Null data with size 0 is allowed and sends an empty block.
  if (size > kMaxCopyData || (size > 0 && !data)) return false;
  Writer out;
  out.U32(window.id);
  out.U64(dwData);
  const auto* p = static_cast<const uint8_t*>(data);
  // Appended without a length; Serve takes every byte after dwData as the block.
  out.b.insert(out.b.end(), p, p + size);
  return Call(window.endpoint, kOpCopyData, out.b, nullptr) == CallResult::kTaken;
}

// -1 stands for the own effective uid; an int64_t holds any uid_t value as non-negative.
void SetAcceptedPeerUidForTest(std::optional<uid_t> uid) { g_acceptedUid.store(uid ? int64_t(*uid) : -1); }

void SetFallbackRuntimeBaseForTest(std::optional<std::string> base) {
  std::lock_guard<std::mutex> lock(g_fallbackMutex);
  g_fallbackBase = base ? *base : "/tmp";
}

}  // namespace vimra::ipc
