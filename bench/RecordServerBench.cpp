// The record file server under load, on loopback:
//  - downloads: N clients fetch a record of M MiB at the same time through
//    the server; beside it N concurrent `cat FILE > /dev/null` of the same
//    file, the plain copying of the same bytes;
//  - search: a tree of F record files searched by the shared record search
//    in process, by a remote query through the server (every entry over the
//    wire), and by `find ROOT -name '*.h264'` (without and with the size
//    and time of each file, which the search reads too).
// Every figure is the second of two runs (warm page cache).
//
//   build/bin/bench_record_server [--mib 100] [--clients 20] [--files 100000]
//
// Threads: the server's accept and client threads, one thread per
// downloading client, the query client's worker; cat and find run as child
// processes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LocalRecordSearch.h"
#include "OVDepot.h"
#include "OVSocket.h"
#include "RecordDownload.h"
#include "RecordQuery.h"
#include "RecordText.h"
#include "RecordTree.h"

extern char** environ;

namespace {

using namespace vimra;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs argv with its standard output on /dev/null; returns its pid.
pid_t Spawn(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool WaitAll(const std::vector<pid_t>& pids) {
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

// Seconds for `count` concurrent runs of the command; negative on failure.
double TimeProcesses(const std::vector<std::string>& args, int count) {
  const auto start = Clock::now();
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) pids.push_back(Spawn(args));
  return WaitAll(pids) ? Seconds(start) : -1;
}

// Seconds for `clients` concurrent downloads of the whole file; negative
// when one of them did not get every byte.
double TimeDownloads(uint16_t port, const std::string& drivePath, uint64_t size, int clients) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      COVSocket s;
      if (s.Connect("127.0.0.1", port, 5000) != 0) {
        ++failures;
        return;
      }
      const auto announced = replayer::RequestRecordDownload(s, 2, drivePath, 10000);
      if (!announced || *announced != size) {
        ++failures;
        return;
      }
      std::vector<char> chunk(1 << 20);
      uint64_t got = 0;
      while (got < size) {
        const int want = static_cast<int>(std::min<uint64_t>(chunk.size(), size - got));
        const int n = s.BlockRecv(chunk.data(), want, 10000);
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
      }
      if (got != size) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  return failures ? -1 : Seconds(start);
}

class CountingListener : public replayer::IRecordQueryListener {
 public:
  void OnQueryStarted(int, std::string) override {}
  void OnQueryResult(records::RecFileEntry) override { ++count; }
  void OnQueryFinished(replayer::QueryEnd) override {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return done_; });
    done_ = false;
  }
  std::atomic<size_t> count{0};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

records::RecQueryRequest EverythingQuery() {
  records::RecQueryRequest q;
  q.start = records::OleDateFromFields({2000, 1, 1, 0, 0, 0});
  q.end = records::OleDateFromFields({2099, 12, 31, 23, 59, 59});
  return q;
}

// Record files of `files` names over days of 1000 files, empty.
void MakeTree(const std::string& root, int files) {
  const char* devices[] = {"Gate", "Front door", "Yard", "Hall"};
  for (int i = 0; i < files; ++i) {
    const int day = i / 1000;
    char dayName[16];
    std::snprintf(dayName, sizeof dayName, "2012-%02d-%02d", day / 28 + 1, day % 28 + 1);
    const std::string folder = root + "/Record/" + (i % 10 ? "Normal/" : "Alarm/") + dayName;
    if (i % 1000 == 0 || i % 1000 == 1) std::filesystem::create_directories(folder);
    const int second = i % 1000;
    const std::string name =
        test::RecordName(devices[i % 4], "10.0.0." + std::to_string(i % 4 + 1), 554, i % 4 + 1, 2012, day / 28 + 1,
                         day % 28 + 1, second / 3600, second / 60 % 60, second % 60);
    const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
}

int IntArg(int argc, char** argv, const char* name, int def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  const int mib = IntArg(argc, argv, "--mib", 100);
  const int clients = IntArg(argc, argv, "--clients", 20);
  const int files = IntArg(argc, argv, "--files", 100000);

  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vimra-bench-XXXXXX";
  if (!mkdtemp(base.data())) return 1;
  const std::string home = base + "/home", big = base + "/big", tree = base + "/tree";
  std::filesystem::create_directories(home);
  setenv("VIMRA_HOME", home.c_str(), 1);
  test::MapRecordRoots(home, {{'D', big}, {'E', tree}});

  COVDepot depot;
  // Every client comes from this one address.
  serving::ConnectionLimits limits = COVDepot::DefaultConnectionLimits();
  limits.overall = std::max<size_t>(limits.overall, static_cast<size_t>(clients) + 8);
  limits.perAddress = std::max<size_t>(limits.perAddress, static_cast<size_t>(clients) + 8);
  limits.keptForFew = 0;  // no other address comes
  depot.SetConnectionLimits(limits);
  if (!depot.StartService(0, "127.0.0.1")) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const uint16_t port = depot.ServicePort();

  // ---- Downloads ---------------------------------------------------------------
  const std::string name = test::RecordName("Big", "10.0.0.9", 554, 1, 2012, 5, 1, 10, 0, 0);
  const std::string path = test::WriteRecord(big, "Normal", "2012-05-01", name, "");
  {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    FILE* f = std::fopen(path.c_str(), "wb");
    for (int i = 0; f && i < mib; ++i) std::fwrite(block.data(), 1, block.size(), f);
    if (f) std::fclose(f);
  }
  const uint64_t size = static_cast<uint64_t>(mib) << 20;
  const double total = static_cast<double>(size) * clients / (1 << 20);
  const std::string drivePath = "D:\\Record\\Normal\\2012-05-01\\" + name;
  double served = 0, copied = 0;
  for (int run = 0; run < 2; ++run) {
    served = TimeDownloads(port, drivePath, size, clients);
    copied = TimeProcesses({"cat", path}, clients);
  }
  std::printf("downloads: %d clients x %d MiB = %.0f MiB\n", clients, mib, total);
  std::printf("  through the server   %7.3f s  %8.0f MiB/s\n", served, served > 0 ? total / served : 0);
  std::printf("  cat FILE > /dev/null %7.3f s  %8.0f MiB/s\n", copied, copied > 0 ? total / copied : 0);
  std::filesystem::remove(path);

  // ---- Search --------------------------------------------------------------------
  const auto made = Clock::now();
  MakeTree(tree, files);
  std::printf("search: %d record files (made in %.1f s)\n", files, Seconds(made));
  const records::RecordSearchFilter everything = records::FilterFromQuery(EverythingQuery());
  double local = 0, remote = 0, find = 0, findStat = 0;
  size_t localCount = 0, remoteCount = 0;
  CountingListener listener;
  replayer::RecordQueryClient client(&listener);
  for (int run = 0; run < 2; ++run) {
    localCount = 0;
    auto start = Clock::now();
    records::SearchRecordRoots(everything, {{'E', tree}}, nullptr, [&](records::FoundRecord&) {
      ++localCount;
      return true;
    });
    local = Seconds(start);

    listener.count = 0;
    start = Clock::now();
    if (client.StartRemoteQuery("127.0.0.1", EverythingQuery(), port) == replayer::QueryStart::Started) listener.Wait();
    remote = Seconds(start);
    remoteCount = listener.count;

    find = TimeProcesses({"find", tree, "-name", "*.h264"}, 1);
    findStat = TimeProcesses({"find", tree, "-name", "*.h264", "-printf", "%s %T@\n"}, 1);
  }
  std::printf("  record search, in process   %7.3f s  %zu found\n", local, localCount);
  std::printf("  remote query via the server %7.3f s  %zu entries received\n", remote, remoteCount);
  std::printf("  find ROOT -name '*.h264'    %7.3f s\n", find);
  std::printf("  the same with -printf '%%s %%T@' (a stat per file, as the search needs) %7.3f s\n", findStat);

  depot.StopService();
  std::filesystem::remove_all(base);
  return served > 0 && copied > 0 && localCount == static_cast<size_t>(files) ? 0 : 1;
}
