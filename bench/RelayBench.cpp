// The relay engine under fan-out, on loopback: one simulated device
// streaming H.264 at about 4 Mbit/s, relayed to N clients at a time, beside
// the floor of a fan-out: a plain writer that sends the same packets, at
// the same pace, to the same number of sockets and does nothing else.
//
// Three processes, so that only the fan-out is measured:
//  - the device (this program, --role device): the simulator and, in front
//    of it, a forwarder that stamps the time each video packet is handed to
//    the relay;
//  - the readers (--role readers): N clients (the suite's relay query, then
//    DESCRIBE, SETUP, PLAY), reading every socket through epoll and taking
//    the arrival time of every video packet;
//  - this process: the relay engine, or the plain writer; its CPU time
//    (getrusage) over the measured seconds is the figure.
// Latency is the arrival time at a client minus the stamp of the same
// packet: for the relay from the device's hand-over, for the floor from
// the writer's own hand-over. CPU is given per client per Mbit/s of the
// stream, in milliseconds of CPU per second.
//
//   build/bin/bench_relay [--clients 1,10,50,200] [--seconds 5] [--mbps 4]
//
// Threads: here the engine's (accept, source, connections, send pump) or
// the writer; in the device the simulator's and two per forwarded
// connection; the readers use one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Castline.h"
#include "DevSim.h"
#include "MediaStreamer.h"

// Declared so that Spawn can hand this process's environment to each child through posix_spawn.
extern char** environ;

namespace {

using namespace vimra;

constexpr int kChannel = 1;  // the device's channel: source 230 is device 230, channel 1
// The relay's source id: it is the path of the RTSP URL the readers play, and the id the query
// callback maps to the device.
constexpr int32_t kSource = 230;
// Sent by the readers in the relay query and returned by the relay's query callback, so both sides
// agree on the device's login.
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "12345";

// A monotonic clock in nanoseconds; stamps from the device and arrivals in the readers are
// compared across processes, which works because CLOCK_MONOTONIC is shared by all processes on one
// machine.
int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// User plus system time of every thread of this process, in seconds; the difference of two calls
// is the engine's or the writer's CPU over an interval.
double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Binds to port 0 on loopback so the kernel picks a free port, then reads it back with
// getsockname; the backlog of 512 lets up to 200 readers connect before anything accepts them.
// Returns -1 and leaves port untouched on failure.
int Listen(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), len) != 0 || listen(fd, 512) != 0) {
    close(fd);
    return -1;
  }
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  *port = ntohs(at.sin_port);
  return fd;
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Loops until every byte is sent, retrying on EINTR; a short send just advances the pointer. It
// returns false on an error or a zero-byte send, and MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE.
bool SendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Bytes 2 and 3 of an RTP header, big-endian; callers check that the packet is at least the
// 12-byte fixed header first.
uint16_t RtpSequence(const std::string& packet) {
  return static_cast<uint16_t>((static_cast<uint8_t>(packet[2]) << 8) | static_cast<uint8_t>(packet[3]));
}

// The interleaved units of one byte stream; RTSP replies between them are
// skipped.
class UnitParser {
 public:
  // Consumes as many whole units as the buffer holds and keeps the rest for the next Feed. A unit
  // starts with '$', a channel byte and a big-endian 16-bit length: for example 24 00 05 DC
  // carries 1500 bytes on channel 0 and needs 1504 buffered bytes before onUnit runs. Anything
  // else is taken as an RTSP head up to a blank line plus a Content-Length body, and is dropped
  // unseen.
  template <typename OnUnit>
  void Feed(const char* data, size_t size, OnUnit onUnit) {
    buffer_.append(data, size);
    size_t at = 0;
    for (;;) {
      // Fewer than 4 bytes cannot even hold a unit header, so wait for more data.
      if (buffer_.size() - at < 4) break;
      if (buffer_[at] == '$') {
        const size_t length = (static_cast<uint8_t>(buffer_[at + 2]) << 8) | static_cast<uint8_t>(buffer_[at + 3]);
        if (buffer_.size() - at < 4 + length) break;
        onUnit(static_cast<uint8_t>(buffer_[at + 1]), buffer_.substr(at + 4, length));
        at += 4 + length;
        continue;
      }
      const size_t end = buffer_.find("\r\n\r\n", at);
      if (end == std::string::npos) break;
      size_t body = 0;
      const size_t cl = buffer_.find("Content-Length: ", at);
      // 16 is the length of "Content-Length: "; the header only counts if it lies inside this head
      // and not in a later one.
      if (cl != std::string::npos && cl < end) body = std::strtoul(buffer_.c_str() + cl + 16, nullptr, 10);
      if (buffer_.size() < end + 4 + body) break;
      at = end + 4 + body;
    }
    // Dropping only the consumed prefix keeps a partial unit for the next call.
    buffer_.erase(0, at);
  }

 private:
  std::string buffer_;
};

// --- the device -----------------------------------------------------------

// Relays one connection to the simulator; the simulator's video packets are
// stamped as they are handed on.
void Forward(int client, uint16_t simPort, int connection, FILE* stamps) {
  // Each relay connection gets its own connection to the simulator, so the relay sees the
  // simulator as one device.
  const int device = Connect(simPort);
  if (device < 0) {
    close(client);
    return;
  }
  // The client-to-device direction runs on its own thread, carrying the relay's RTSP requests;
  // when the relay closes, shutting the device socket down also ends the read loop below.
  std::thread up([client, device] {
    char buf[16384];
    ssize_t n;
    while ((n = recv(client, buf, sizeof buf, 0)) > 0)
      if (!SendAll(device, buf, static_cast<size_t>(n))) break;
    shutdown(device, SHUT_RDWR);
  });
  UnitParser parser;
  char buf[65536];
  ssize_t n;
  while ((n = recv(device, buf, sizeof buf, 0)) > 0) {
    if (!SendAll(client, buf, static_cast<size_t>(n))) break;
    // The stamp is taken after the whole chunk has been written to the relay, so every video
    // packet in one recv shares one hand-over time.
    const int64_t handed = NowNs();
    parser.Feed(buf, static_cast<size_t>(n), [&](uint8_t channel, const std::string& packet) {
      // Only channel 0, the video RTP the readers SETUP as interleaved=0-1, is stamped; the stamp
      // line is connection number, RTP sequence and time.
      if (channel == 0 && packet.size() >= 12)
        std::fprintf(stamps, "%d %u %" PRId64 "\n", connection, RtpSequence(packet), handed);
    });
    // Flushed per chunk so the stamps are on disk when the readers open the file; several Forward
    // threads share this FILE, and each stdio call locks it.
    std::fflush(stamps);
  }
  shutdown(client, SHUT_RDWR);
  up.join();
  close(device);
  close(client);
}

int RunDevice(const std::string& mediaDir, const std::string& stampsPath) {
  devsim::DevSimOptions options;
  options.mediaDir = mediaDir;
  options.audio = "";
  options.kbps = 4096;
  devsim::DevSim sim(options);
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  FILE* stamps = std::fopen(stampsPath.c_str(), "w");
  uint16_t port = 0;
  const int listener = Listen(&port);
  // Any failure to open the stamps file, listen or start the simulator ends the device role with
  // 1, and the measuring process then sees no "ready" line.
  if (!stamps || listener < 0 || !sim.Start()) return 1;
  std::thread([listener, &sim, stamps] {
    // Numbers start at 1 and grow with each accepted connection, so ReadStamps can take the
    // highest number as the newest run's device connection.
    for (int connection = 1;; ++connection) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::thread(Forward, client, sim.Port(), connection, stamps).detach();
    }
  }).detach();
  // The measuring process reads this one line to learn the port the relay must use as the device's
  // RTSP port.
  std::printf("ready %u\n", port);
  std::fflush(stdout);
  // Until the measuring process closes our input.
  char c;
  // read returns 0 once the parent closes the pipe in Child::Finish; _exit then ends the process
  // without waiting for the detached threads.
  while (read(0, &c, 1) > 0) {}
  std::fflush(stamps);
  _exit(0);
}

// --- the readers ----------------------------------------------------------

// One blocking request on a fresh RTSP connection; the reply's head.
std::string Request(int fd, const std::string& text) {
  // Reads the head one byte at a time so nothing past the reply is taken from the socket, then
  // exactly Content-Length more bytes; an empty string means the send failed.
  if (!SendAll(fd, text.data(), text.size())) return std::string();
  std::string reply;
  char c;
  while (reply.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) reply += c;
  const size_t cl = reply.find("Content-Length: ");
  size_t body = cl == std::string::npos ? 0 : std::strtoul(reply.c_str() + cl + 16, nullptr, 10);
  for (; body > 0 && recv(fd, &c, 1, 0) == 1; --body) reply += c;
  return reply;
}

// The relay query from this address, then DESCRIBE, SETUP, PLAY on `count`
// connections.
bool PlayThroughRelay(uint16_t port, uint16_t devicePort, int count, std::vector<int>* fds) {
  // The query is a line-based text request; the relay's answer is read until the relay closes the
  // connection, and it must start with "SYSTEM OK".
  const int q = Connect(port);
  const std::string query = "SYSTEM QUERY KEY\nhost:127.0.0.1\nchannel:" + std::to_string(kChannel) +
                            "\nrtsp port:" + std::to_string(devicePort) + "\nuser:" + kUser + "\npsw:" + kPassword +
                            "\nEND\n";
  std::string answer;
  char buf[256];
  ssize_t n;
  SendAll(q, query.data(), query.size());
  while ((n = recv(q, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  close(q);
  if (answer.rfind("SYSTEM OK", 0) != 0) return false;
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(kSource);
  // Connections are opened and set playing one after another, each PLAY answered before the next
  // connection starts.
  for (int i = 0; i < count; ++i) {
    const int fd = Connect(port);
    if (fd < 0) return false;
    fds->push_back(fd);
    Request(fd, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    const std::string setup = Request(fd, "SETUP " + url +
                                              "/trackID=1 RTSP/1.0\r\nCSeq: 2\r\n"
                                              "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    const size_t at = setup.find("Session: ");
    if (at == std::string::npos) return false;
    // The session id runs to the first ';' or '\r': "Session: 1234;timeout=60" gives "1234".
    const std::string session = setup.substr(at + 9, setup.find_first_of(";\r", at + 9) - at - 9);
    const std::string play = Request(fd, "PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\n\r\n");
    if (play.rfind("RTSP/1.0 200", 0) != 0) return false;
  }
  return true;
}

// The stamps of the newest connection in the file: sequence number to time.
std::map<uint16_t, int64_t> ReadStamps(const std::string& path) {
  // Stamps are grouped by connection number and only the highest one is returned; the floor's file
  // uses connection 0 for all of them, so it has one group.
  std::map<int, std::map<uint16_t, int64_t>> byConnection;
  FILE* f = std::fopen(path.c_str(), "r");
  int connection = 0;
  unsigned sequence = 0;
  int64_t at = 0;
  // Keys are cut to 16 bits, as RTP sequence numbers, so a later stamp of a wrapped sequence
  // overwrites an earlier one.
  while (f && std::fscanf(f, "%d %u %" SCNd64, &connection, &sequence, &at) == 3)
    byConnection[connection][static_cast<uint16_t>(sequence)] = at;
  if (f) std::fclose(f);
  return byConnection.empty() ? std::map<uint16_t, int64_t>() : byConnection.rbegin()->second;
}

int RunReaders(const std::string& mode, uint16_t port, uint16_t devicePort, int count, const std::string& stampsPath,
               const std::string& savePath) {
  std::vector<int> fds;
  if (mode == "relay") {
    if (!PlayThroughRelay(port, devicePort, count, &fds)) {
      std::printf("failed\n");
      return 1;
    }
  } else {
    // In floor mode there is no RTSP: the writer in the measuring process accepts these sockets
    // and starts writing at once.
    for (int i = 0; i < count; ++i) fds.push_back(Connect(port));
  }
  std::printf("playing\n");
  std::fflush(stdout);

  const int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  // Standard input is watched with the index count, one past every client, as its marker; EOF from
  // the parent makes it readable and ends the loop.
  ev.data.u32 = static_cast<uint32_t>(count);
  epoll_ctl(ep, EPOLL_CTL_ADD, 0, &ev);
  for (int i = 0; i < count; ++i) {
    ev.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, fds[static_cast<size_t>(i)], &ev);
  }
  struct Arrival {
    uint16_t sequence;
    int64_t at;
  };
  std::vector<UnitParser> parsers(static_cast<size_t>(count));
  std::vector<std::vector<Arrival>> arrivals(static_cast<size_t>(count));
  FILE* save = savePath.empty() ? nullptr : std::fopen(savePath.c_str(), "wb");
  uint64_t bytes = 0;
  std::vector<char> buf(1 << 16);
  bool running = true;
  epoll_event events[64];
  while (running) {
    // A single time per wakeup is shared by every packet in the batch, which keeps the clock calls
    // off the per-packet path.
    const int n = epoll_wait(ep, events, 64, -1);
    const int64_t now = NowNs();
    for (int e = 0; e < n; ++e) {
      const uint32_t i = events[e].data.u32;
      if (i == static_cast<uint32_t>(count)) {
        running = false;
        continue;
      }
      // MSG_DONTWAIT because epoll is level-triggered: data left after one 64 KiB read is reported
      // again on the next wait.
      const ssize_t got = recv(fds[i], buf.data(), buf.size(), MSG_DONTWAIT);
      if (got <= 0) continue;
      bytes += static_cast<uint64_t>(got);
      parsers[i].Feed(buf.data(), static_cast<size_t>(got), [&](uint8_t channel, const std::string& packet) {
        // Only the first client's units are saved, as arrival time, channel, 16-bit length and
        // payload in native byte order, the record LoadPackets reads back for the floor.
        if (save && i == 0) {
          const uint16_t length = static_cast<uint16_t>(packet.size());
          std::fwrite(&now, sizeof now, 1, save);
          std::fwrite(&channel, 1, 1, save);
          std::fwrite(&length, sizeof length, 1, save);
          std::fwrite(packet.data(), 1, packet.size(), save);
        }
        if (channel == 0 && packet.size() >= 12) arrivals[i].push_back(Arrival{RtpSequence(packet), now});
      });
    }
  }
  if (save) std::fclose(save);

  const std::map<uint16_t, int64_t> stamps = ReadStamps(stampsPath);
  std::vector<int64_t> latency;
  uint64_t packets = 0;
  uint64_t lost = 0;
  for (const auto& client : arrivals) {
    for (size_t k = 0; k < client.size(); ++k) {
      ++packets;
      // The gap is taken in 16-bit arithmetic so wraparound counts right: 10 then 13 adds 2, 10
      // then 11 adds 0, and 65535 then 0 also adds 0.
      if (k > 0) lost += static_cast<uint16_t>(client[k].sequence - client[k - 1].sequence - 1);
      const auto s = stamps.find(client[k].sequence);
      // Arrivals with no stamp of the same sequence, or earlier than it, are left out of the
      // latency figures but still counted as packets.
      if (s != stamps.end() && client[k].at >= s->second) latency.push_back(client[k].at - s->second);
    }
  }
  std::sort(latency.begin(), latency.end());
  // Nearest-rank on the sorted values, in microseconds: with 101 samples, q = 0.99 picks index 99
  // and q = 1.0 the largest.
  auto at = [&](double q) {
    return latency.empty() ? 0.0 : static_cast<double>(latency[static_cast<size_t>(q * (latency.size() - 1))]) / 1e3;
  };
  // One line for ParseResult: bytes, packets, lost, latency samples, then p50, p99 and max in
  // microseconds.
  std::printf("result %" PRIu64 " %" PRIu64 " %" PRIu64 " %zu %.1f %.1f %.1f\n", bytes, packets, lost, latency.size(),
              at(0.5), at(0.99), at(1.0));
  std::fflush(stdout);
  for (int fd : fds) close(fd);
  return 0;
}

// --- the measuring process -----------------------------------------------

struct Child {
  // A process spawned by Spawn, driven over two pipes: in signals the end by being closed, out
  // carries its reply lines.
  pid_t pid = -1;
  int in = -1;          // its standard input
  FILE* out = nullptr;  // its standard output

  // One line including its newline, or an empty string at EOF or with no pipe; callers compare
  // against "playing\n" and "ready " accordingly.
  std::string Line() {
    char line[512];
    if (!out || !std::fgets(line, sizeof line, out)) return std::string();
    return std::string(line);
  }
  // Ends its input and waits for it to end.
  void Finish() {
    if (in >= 0) close(in);
    in = -1;
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // Waiting before closing out lets the child finish writing without hitting a closed pipe.
  ~Child() {
    Finish();
    if (out) std::fclose(out);
  }
};

// Runs this same executable again through /proc/self/exe with the given arguments, with a pipe on
// its standard input and one on its standard output; standard error is inherited. The dup2 actions
// give the child fds 0 and 1 without O_CLOEXEC, so only they survive the exec. On a spawn failure
// pid stays -1 but the pipes are still returned.
std::unique_ptr<Child> Spawn(const std::vector<std::string>& args) {
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto child = std::make_unique<Child>();
  if (posix_spawn(&child->pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) child->pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so closing in later is seen as EOF by the child.
  close(toChild[0]);
  close(fromChild[1]);
  child->in = toChild[1];
  child->out = fdopen(fromChild[0], "r");
  return child;
}

// One run's results: CPU and wall seconds from Measure, the rest from the readers' result line,
// latencies in microseconds; ok is set only when that line parsed.
struct Figures {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  uint64_t bytes = 0;
  uint64_t packets = 0;
  uint64_t lost = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

bool ParseResult(const std::string& line, Figures* f) {
  size_t matched = 0;
  return std::sscanf(line.c_str(), "result %" SCNu64 " %" SCNu64 " %" SCNu64 " %zu %lf %lf %lf", &f->bytes, &f->packets,
                     &f->lost, &matched, &f->p50, &f->p99, &f->max) == 7;
}

// CPU of this process over `seconds`, from a second after the readers play.
void Measure(double seconds, Figures* f) {
  // The first second is skipped so connection setup and the first keyframes fall outside the
  // measured CPU.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu = CpuSeconds();
  const int64_t from = NowNs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  f->cpuSeconds = CpuSeconds() - cpu;
  f->wallSeconds = static_cast<double>(NowNs() - from) / 1e9;
}

Figures RunRelay(int clients, double seconds, uint16_t devicePort, const std::string& dir, bool savePackets) {
  Figures f;
  castline::Castline relay;
  // Answers both lookups the relay makes: from the source id to the device's address and login,
  // and from a device address back to the source id. Any other source or mode is left not found,
  // yet the callback still returns 1.
  relay.SetQueryCallback([devicePort](int32_t source, castline::TransmitQueryInfo* info, int32_t mode, int32_t* found) {
    if (mode == castline::kSourceToDevice && source == kSource) {
      std::snprintf(info->host, sizeof info->host, "127.0.0.1");
      std::snprintf(info->user, sizeof info->user, "%s", kUser);
      std::snprintf(info->password, sizeof info->password, "%s", kPassword);
      info->channel = kChannel;
      info->rtspPort = devicePort;
      info->value4 = 1;
      *found = 1;
    } else if (mode == castline::kDeviceToSource) {
      *found = std::strcmp(info->host, "127.0.0.1") == 0 && info->rtspPort == devicePort && info->channel == kChannel;
      info->sourceId = kSource;
    }
    return 1;
  });
  // Room for every reader and one more on the one source.
  relay.SetSourceLimitedConn(kSource, clients + 1);
  // Every reader comes from this one address.
  serving::ConnectionLimits limits = castline::Castline::DefaultConnectionLimits();
  // Raised to at least the reader count plus 8 and never lowered below the engine's defaults.
  limits.overall = std::max<size_t>(limits.overall, static_cast<size_t>(clients) + 8);
  limits.perAddress = std::max<size_t>(limits.perAddress, static_cast<size_t>(clients) + 8);
  limits.keptForFew = 0;  // no other address comes
  relay.SetConnectionLimits(limits);
  castline::TransmitRunConfig config;
  std::snprintf(config.listenAddress, sizeof config.listenAddress, "127.0.0.1");
  if (relay.ServerRun(config) != 0) return f;
  auto readers =
      Spawn({"bench_relay", "--role", "readers", "--mode", "relay", "--port", std::to_string(relay.ListenPort()),
             "--device-port", std::to_string(devicePort), "--clients", std::to_string(clients), "--stamps",
             dir + "/device-stamps.txt", "--save", savePackets ? dir + "/packets.bin" : std::string()});
  if (!readers || readers->Line() != "playing\n") return f;
  Measure(seconds, &f);
  // Closing the readers' input ends their loop; they then read the device's stamps and print the
  // result line read here.
  close(readers->in);
  readers->in = -1;
  f.ok = ParseResult(readers->Line(), &f);
  readers->Finish();
  // The engine is stopped only after the readers have finished, so their sockets are still served
  // while they read.
  relay.ServerStop();
  return f;
}

struct SavedPacket {
  int64_t at;
  uint8_t channel;
  std::string bytes;
};

// Reads the records the readers saved until EOF; a record cut short at the end is dropped.
std::vector<SavedPacket> LoadPackets(const std::string& path) {
  std::vector<SavedPacket> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  SavedPacket p;
  uint16_t length = 0;
  while (f && std::fread(&p.at, sizeof p.at, 1, f) == 1 && std::fread(&p.channel, 1, 1, f) == 1 &&
         std::fread(&length, sizeof length, 1, f) == 1) {
    p.bytes.resize(length);
    if (std::fread(p.bytes.data(), 1, length, f) != length) break;
    out.push_back(p);
  }
  if (f) std::fclose(f);
  return out;
}

// The floor: the relay's packets, at their pace, written to every socket.
Figures RunFloor(int clients, double seconds, const std::vector<SavedPacket>& packets, const std::string& dir) {
  Figures f;
  // Pacing needs at least two packets to have a span.
  if (packets.size() < 2) return f;
  uint16_t port = 0;
  const int listener = Listen(&port);
  const std::string stampsPath = dir + "/floor-stamps.txt";
  auto readers = Spawn({"bench_relay", "--role", "readers", "--mode", "floor", "--port", std::to_string(port),
                        "--clients", std::to_string(clients), "--stamps", stampsPath});
  std::vector<int> fds;
  // accept blocks here until every reader has connected; the readers connect before writing
  // "playing".
  for (int i = 0; i < clients; ++i) {
    // As the relay's client sockets: each packet leaves at once.
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fds.push_back(fd);
  }
  close(listener);
  if (!readers || readers->Line() != "playing\n") return f;

  std::atomic<bool> stop{false};
  std::vector<std::pair<uint16_t, int64_t>> stamps;
  stamps.reserve(1 << 16);
  std::thread writer([&] {
    // One pass of the recording plus 1 ms, so the last packet of one pass and the first of the
    // next do not fall due at the same instant.
    const int64_t span = packets.back().at - packets.front().at + 1000000;
    const int64_t start = NowNs();
    uint16_t sequence = 0;
    for (size_t k = 0; !stop; ++k) {
      const SavedPacket& p = packets[k % packets.size()];
      // Due time is the pass number times the span plus the packet's offset in the recording: with
      // a 5 s recording, packet k = size + 3 is due about 5.001 s after the fourth packet of the
      // first pass.
      const int64_t due = start + static_cast<int64_t>(k / packets.size()) * span + (p.at - packets.front().at);
      const int64_t wait = due - NowNs();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
      // A copy per packet, since the sequence bytes are rewritten.
      std::string bytes = p.bytes;
      if (p.channel == 0 && bytes.size() >= 12) {
        // Numbered on, so a pass of the packets again is new packets.
        bytes[2] = static_cast<char>(sequence >> 8);
        bytes[3] = static_cast<char>(sequence & 0xFF);
        // Sequence numbers start at 0 and wrap at 65536, matching the 16-bit keys ReadStamps
        // builds.
        stamps.emplace_back(sequence++, due);  // when it was there to be sent, as the device hands it over
      }
      // The same interleaved header the relay would write: '$', channel and big-endian length.
      const uint8_t header[4] = {'$', p.channel, static_cast<uint8_t>(bytes.size() >> 8),
                                 static_cast<uint8_t>(bytes.size() & 0xFF)};
      for (int fd : fds) {
        // A gather write sends header and payload in one call without joining them into one
        // buffer.
        iovec iov[2] = {{const_cast<uint8_t*>(header), 4}, {bytes.data(), bytes.size()}};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = 2;
        sendmsg(fd, &msg, MSG_NOSIGNAL);
      }
    }
  });
  Measure(seconds, &f);
  stop = true;
  writer.join();
  // The stamps are written after the writer stops and before the readers' input is closed, so the
  // file is complete when they read it.
  FILE* out = std::fopen(stampsPath.c_str(), "w");
  for (const auto& s : stamps) std::fprintf(out, "0 %u %" PRId64 "\n", s.first, s.second);
  std::fclose(out);
  close(readers->in);
  readers->in = -1;
  f.ok = ParseResult(readers->Line(), &f);
  readers->Finish();
  for (int fd : fds) close(fd);
  return f;
}

// An H.264 sample at the asked rate: 704x576, 25 pictures a second, a key
// picture every second, noise so the encoder has to spend the bits.
bool MakeSample(const std::string& dir, int mbps) {
  // An 8-second constant-rate stream at the asked rate; main divides the file size by those 8
  // seconds to get the stream's measured rate.
  const std::string rate = std::to_string(mbps) + "M";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=704x576:rate=25 -t 8 "
      "-vf noise=alls=40:allf=t -c:v libx264 -preset veryfast -profile:v baseline "
      "-x264-params keyint=25:min-keyint=25:scenecut=0:nal-hrd=cbr -b:v " +
      rate + " -minrate " + rate + " -maxrate " + rate + " -bufsize " + rate + " -f h264 '" + dir +
      "/h264_704x576.h264'";
  return std::system(command.c_str()) == 0;
}

// The value after the first argument equal to name; a name given last with no value falls back.
std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

void Print(const char* what, int clients, double mbps, const Figures& f) {
  if (!f.ok) {
    std::printf("  %-6s %4d clients: failed\n", what, clients);
    return;
  }
  // A fraction of one core: 0.2 is 20 percent, and with 50 clients at 4 Mbit/s that is 0.2 * 1000
  // / 200 = 1.0 ms of CPU per second per client per Mbit/s.
  const double cpu = f.cpuSeconds / f.wallSeconds;  // CPU seconds per second
  // Megabits each client read over the whole reading time, warm-up included.
  const double received = static_cast<double>(f.bytes) * 8 / 1e6 / clients;
  std::printf(
      "  %-6s %4d clients: CPU %6.1f%%  %.3f ms/s per client per Mbit/s  latency p50 %7.1f us  "
      "p99 %8.1f us  max %8.1f us  lost %" PRIu64 " of %" PRIu64 "  (%.1f Mbit per client read)\n",
      what, clients, cpu * 100, cpu * 1e3 / (clients * mbps), f.p50, f.p99, f.max, f.lost, f.packets + f.lost,
      received);
}

}  // namespace

int main(int argc, char** argv) {
  // The same binary serves all three roles; Spawn starts the device and readers roles with --role.
  const std::string role = Arg(argc, argv, "--role", "");
  if (role == "device") return RunDevice(Arg(argc, argv, "--media", ""), Arg(argc, argv, "--stamps", ""));
  if (role == "readers") {
    return RunReaders(Arg(argc, argv, "--mode", "relay"),
                      static_cast<uint16_t>(std::atoi(Arg(argc, argv, "--port", "0").c_str())),
                      static_cast<uint16_t>(std::atoi(Arg(argc, argv, "--device-port", "0").c_str())),
                      std::atoi(Arg(argc, argv, "--clients", "1").c_str()), Arg(argc, argv, "--stamps", ""),
                      Arg(argc, argv, "--save", ""));
  }

  const int mbps = std::atoi(Arg(argc, argv, "--mbps", "4").c_str());
  const double seconds = std::atof(Arg(argc, argv, "--seconds", "5").c_str());
  std::vector<int> counts;
  const std::string list = Arg(argc, argv, "--clients", "1,10,50,200");
  // Each number is read from where the previous comma left off: "1,10,50" gives 1, 10 and 50.
  for (size_t at = 0; at < list.size();) {
    counts.push_back(std::atoi(list.c_str() + at));
    const size_t comma = list.find(',', at);
    at = comma == std::string::npos ? list.size() : comma + 1;
  }

  char pattern[] = "/tmp/bench_relay.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 1;
  const std::string dir = made;
  if (!MakeSample(dir, mbps)) {
    std::fprintf(stderr, "ffmpeg with libx264 could not make the sample\n");
    return 1;
  }
  const double sampleMbps = static_cast<double>(std::filesystem::file_size(dir + "/h264_704x576.h264")) * 8 / 8.0 / 1e6;
  // One device serves every run, so each relay run makes a new device connection, which ReadStamps
  // tells apart by its number.
  auto device = Spawn({"bench_relay", "--role", "device", "--media", dir, "--stamps", dir + "/device-stamps.txt"});
  const std::string ready = device ? device->Line() : std::string();
  if (ready.rfind("ready ", 0) != 0) return 1;
  const uint16_t devicePort = static_cast<uint16_t>(std::atoi(ready.c_str() + 6));

  std::printf("relay of one %.2f Mbit/s H.264 stream (RTP over TCP), %.0f s measured per run, on %u cores\n",
              sampleMbps, seconds, std::thread::hardware_concurrency());
  for (int clients : counts) {
    // The relay run saves client 0's packets, and the floor then replays those same packets at
    // their recorded pace.
    const Figures relay = RunRelay(clients, seconds, devicePort, dir, true);
    const Figures floor = RunFloor(clients, seconds, LoadPackets(dir + "/packets.bin"), dir);
    Print("relay", clients, sampleMbps, relay);
    Print("floor", clients, sampleMbps, floor);
    // The ratio is only printed when both runs succeeded and the floor used some CPU to divide by.
    if (relay.ok && floor.ok && floor.cpuSeconds > 0)
      std::printf("  relay/floor CPU %.2fx, added latency p50 %.1f us\n", relay.cpuSeconds / floor.cpuSeconds,
                  relay.p50 - floor.p50);
    std::fflush(stdout);
  }
  // Closing the device's input makes it exit; the temporary directory with the sample, stamps and
  // packets is then removed.
  device->Finish();
  std::filesystem::remove_all(dir);
  return 0;
}
