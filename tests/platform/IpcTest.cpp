// The per-user single-instance lock and the window registry between
// programs, with a second program (ipc_peer) on the other side.
#include "Ipc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "TestSupport.h"

namespace vimra::ipc {
namespace {

using test::ChildProcess;

class Ipc : public ::testing::Test {
 protected:
  test::TempDir runtime_;
  test::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};

  // Starts ipc_peer with these arguments and waits for its "ready".
  void StartPeer(ChildProcess* peer, const std::vector<std::string>& args, const char* expect = "ready") {
    std::vector<std::string> argv{IPC_PEER};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(peer->Start(argv, {"XDG_RUNTIME_DIR=" + runtime_.path()}));
    std::string line;
    ASSERT_TRUE(peer->ReadLine(&line));
    EXPECT_EQ(line, expect);
  }
};

// What the handlers of an in-process window received.
struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> lines;
  void Add(std::string s) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(std::move(s));
    cv.notify_all();
  }
  WindowHandlers Handlers() {
    WindowHandlers h;
    h.raise = [this](bool normal) { Add("raise " + std::to_string(normal)); };
    h.post = [this](uint32_t msg, uint64_t w, int64_t l) {
      Add("post " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
      return true;
    };
    h.copyData = [this](uint64_t d, const std::string& bytes) {
      Add("copy " + std::to_string(d) + " " + bytes);
      return true;
    };
    return h;
  }
  std::vector<std::string> Snapshot() {
    std::lock_guard<std::mutex> lock(m);
    return lines;
  }
};

TEST_F(Ipc, RuntimeFolderIsPrivateAndMustBeOurs) {
  const std::string dir = RuntimeDir();
  ASSERT_EQ(dir, runtime_.path() + "/vimra");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  chmod(dir.c_str(), 0755);  // widened: others may have put things in it, so it is refused
  EXPECT_EQ(RuntimeDir(), "");
  chmod(dir.c_str(), 0700);
  EXPECT_EQ(RuntimeDir(), dir);

  // A link planted in its place is not followed.
  test::TempDir other;
  const std::string linked = other.file("run");
  mkdir(linked.c_str(), 0700);
  ASSERT_EQ(symlink(other.path().c_str(), (linked + "/vimra").c_str()), 0);
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", linked.c_str());
  EXPECT_EQ(RuntimeDir(), "");
  SingleInstance instance;
  EXPECT_EQ(instance.Acquire("Vimra_Pro"), SingleInstance::Result::kUnavailable);
  EXPECT_EQ(RegisterWindow("C", "T", {}), nullptr);
}

TEST_F(Ipc, OneInstancePerNameUntilReleased) {
  SingleInstance first, second, other;
  EXPECT_FALSE(IsInstanceRunning("Vimra_Pro"));
  EXPECT_EQ(first.Acquire("Vimra_Pro"), SingleInstance::Result::kAcquired);
  EXPECT_TRUE(IsInstanceRunning("Vimra_Pro"));
  EXPECT_EQ(second.Acquire("Vimra_Pro"), SingleInstance::Result::kRunning);
  EXPECT_EQ(other.Acquire("Surveillance system"), SingleInstance::Result::kAcquired);
  first.Release();
  EXPECT_FALSE(IsInstanceRunning("Vimra_Pro"));
  EXPECT_EQ(second.Acquire("Vimra_Pro"), SingleInstance::Result::kAcquired);
}

// A lock on a file of the program's own folder works without the runtime
// folder, and takes only a plain file, never through a link.
TEST_F(Ipc, AFileLockNeedsNoRuntimeFolderAndTakesOnlyAPlainFile) {
  ASSERT_EQ(symlink("/nonexistent", (runtime_.path() + "/vimra").c_str()), 0);
  ASSERT_EQ(RuntimeDir(), "");
  test::TempDir folder;
  const std::string lock = folder.file("client.lock");
  SingleInstance first, second;
  EXPECT_EQ(first.AcquireFile(lock), SingleInstance::Result::kAcquired);
  EXPECT_TRUE(IsFileInstanceRunning(lock));
  EXPECT_EQ(second.AcquireFile(lock), SingleInstance::Result::kRunning);
  struct stat st {};
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  first.Release();
  EXPECT_FALSE(IsFileInstanceRunning(lock));
  EXPECT_EQ(second.AcquireFile(lock), SingleInstance::Result::kAcquired);

  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  };
  const std::string target = folder.file("target");
  test::WriteFile(target, "");
  const Case cases[] = {
      {"a link to a plain file", [&](const std::string& p) { ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0); }},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    const std::string path = folder.file(std::string("planted ") + c.what);
    c.plant(path);
    SingleInstance instance;
    int error = 0;
    EXPECT_EQ(instance.AcquireFile(path, &error), SingleInstance::Result::kUnavailable) << c.what;
    EXPECT_NE(error, 0) << c.what;
    EXPECT_FALSE(instance.IsHeld()) << c.what;
  }
}

// A program that runs once per program folder holds its lock in the
// folder: a start with another runtime folder is refused all the same, and
// reaches the holder's window through what the lock names.
TEST_F(Ipc, AProgramFolderLockHoldsAcrossRuntimeFoldersAndNamesTheHoldersWindow) {
  test::TempDir folder;
  const std::string lock = ProgramFolderLockFile(folder.path(), "relay.lock");
  EXPECT_EQ(lock, folder.path() + "/Data/relay.lock");
  ChildProcess holder;
  StartPeer(&holder, {"--folder", folder.path(), "relay.lock", "--window", "CRelayDlg", "Relay"});
  struct stat st {};
  ASSERT_EQ(stat((folder.path() + "/Data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  test::TempDir otherRuntime;
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", otherRuntime.path().c_str());
  EXPECT_FALSE(FindWindow(std::nullopt, std::string("Relay")));  // not seen from here
  SingleInstance second;
  EXPECT_EQ(second.AcquireProgramFolder(folder.path() + "/", "relay.lock"), SingleInstance::Result::kRunning);
  ChildProcess secondPeer;
  ASSERT_TRUE(secondPeer.Start({IPC_PEER, "--folder", folder.path(), "relay.lock"},
                               {"XDG_RUNTIME_DIR=" + otherRuntime.path()}));
  EXPECT_EQ(secondPeer.Wait(), 3);
  ASSERT_TRUE(RaiseFileInstance(lock, true));
  std::string line;
  ASSERT_TRUE(holder.ReadLine(&line));
  EXPECT_EQ(line, "raise 1");

  // Once the holder is gone, what it named is of no use and a new holder
  // starts out naming nothing.
  holder.Signal(SIGKILL);
  EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
  EXPECT_FALSE(RaiseFileInstance(lock, true));
  EXPECT_EQ(second.AcquireProgramFolder(folder.path(), "relay.lock"), SingleInstance::Result::kAcquired);
  EXPECT_EQ(test::ReadFile(lock), "");
}

// What a lock file names is taken only as one whole line naming a window
// socket; anything else is no window, never a crash or a stray connection.
TEST_F(Ipc, ALockFileThatNamesNoWindowRaisesNothing) {
  test::TempDir folder;
  const std::string lock = folder.file("client.lock");
  const std::string endpoint = RuntimeDir() + "/1-00000000.win";
  for (const std::string& text : {std::string(), std::string("1 ") + endpoint, std::string("x ") + endpoint + "\n",
                                  std::string("0 ") + endpoint + "\n", std::string("1 relative.win\n"),
                                  std::string("1 /tmp/not-a-window\n"), std::string("99999999999 ") + endpoint + "\n",
                                  std::string(600, '1') + "\n", std::string("1 ") + endpoint + "\n"}) {
    test::WriteFile(lock, text);
    EXPECT_FALSE(RaiseFileInstance(lock, true)) << text;
  }
  EXPECT_FALSE(RaiseFileInstance(folder.file("missing.lock"), true));
}

TEST_F(Ipc, AKilledHolderLeavesNoLockAndStartedProgramsHoldNone) {
  {
    ChildProcess peer;
    StartPeer(&peer, {"--instance", "Vimra_Pro"});
    SingleInstance mine;
    EXPECT_EQ(mine.Acquire("Vimra_Pro"), SingleInstance::Result::kRunning);
    ChildProcess second;
    StartPeer(&second, {"--instance", "Vimra_Pro"}, "running");
    EXPECT_EQ(second.Wait(), 3);
    peer.Signal(SIGKILL);
    EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
    EXPECT_EQ(mine.Acquire("Vimra_Pro"), SingleInstance::Result::kAcquired);
  }
  // A program started while the lock is held does not keep it.
  SingleInstance mine;
  ASSERT_EQ(mine.Acquire("Client"), SingleInstance::Result::kAcquired);
  ChildProcess started;
  StartPeer(&started, {});
  mine.Release();
  EXPECT_FALSE(IsInstanceRunning("Client"));
}

TEST_F(Ipc, WindowsOfThisProcessAreFoundByClassOrTitleAndReached) {
  Received got;
  auto reg = RegisterWindow("CMainFrame", "Vimra_Pro", got.Handlers());
  ASSERT_NE(reg, nullptr);
  auto other = RegisterWindow("WARDENAPP", "Warden", {});
  ASSERT_NE(other, nullptr);

  auto byClass = FindWindow(std::string("CMainFrame"), std::nullopt);
  ASSERT_TRUE(byClass);
  EXPECT_EQ(byClass->title, "Vimra_Pro");
  EXPECT_EQ(byClass->pid, getpid());
  EXPECT_EQ(byClass->id, reg->Id());
  auto byTitle = FindWindow(std::nullopt, std::string("Warden"));
  ASSERT_TRUE(byTitle);
  EXPECT_EQ(byTitle->className, "WARDENAPP");
  EXPECT_FALSE(FindWindow(std::string("CMainFrame"), std::string("Warden")));
  EXPECT_FALSE(FindWindow(std::nullopt, std::string("vimra_pro")));  // titles match exactly
  EXPECT_EQ(ListWindows().size(), 2u);

  EXPECT_TRUE(PostMessage(*byClass, 3524, 1, -7));
  EXPECT_TRUE(RaiseWindow(*byClass, true));
  EXPECT_TRUE(SendCopyData(*byClass, 4, "cam 1", 5));
  EXPECT_FALSE(SendCopyData(*byClass, 4, std::string(kMaxCopyData + 1, 'x').data(), kMaxCopyData + 1));
  // A window without handlers takes nothing.
  EXPECT_FALSE(PostMessage(*byTitle, 3524, 0, 0));
  EXPECT_EQ(got.Snapshot(), (std::vector<std::string>{"post 3524 1 -7", "raise 1", "copy 4 cam 1"}));

  reg->SetTitle("Surveillance system");
  EXPECT_FALSE(FindWindow(std::nullopt, std::string("Vimra_Pro")));
  EXPECT_TRUE(FindWindow(std::nullopt, std::string("Surveillance system")));

  const WindowInfo gone = *byClass;
  reg.reset();
  EXPECT_FALSE(FindWindow(std::string("CMainFrame"), std::nullopt));
  EXPECT_FALSE(PostMessage(gone, 3524, 2, 0));
  other.reset();
  EXPECT_TRUE(ListWindows().empty());
}

TEST_F(Ipc, AnotherProgramsWindowTakesPostsRaisesAndBlocks) {
  ChildProcess warden;
  StartPeer(&warden, {"--window", "WARDENAPP", "Warden"});
  auto w = FindWindow(std::string("WARDENAPP"), std::nullopt);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->pid, warden.pid());
  EXPECT_TRUE(PostMessage(*w, 3524, 1, 0));
  EXPECT_TRUE(RaiseWindow(*w, false));
  EXPECT_TRUE(SendCopyData(*w, 2, "cam 1", 5));
  std::string line;
  ASSERT_TRUE(warden.ReadLine(&line));
  EXPECT_EQ(line, "post 3524 1 0");
  ASSERT_TRUE(warden.ReadLine(&line));
  EXPECT_EQ(line, "raise 0");
  ASSERT_TRUE(warden.ReadLine(&line));
  EXPECT_EQ(line, "copy 2 5 cam 1");

  ChildProcess refusing;
  StartPeer(&refusing, {"--window", "Refusing", "R", "--refuse-post"});
  auto r = FindWindow(std::string("Refusing"), std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_FALSE(PostMessage(*r, 1, 2, 3));
  ASSERT_TRUE(refusing.ReadLine(&line));
  EXPECT_EQ(line, "post 1 2 3");
}

TEST_F(Ipc, AKilledProgramsWindowDisappearsWithItsSocket) {
  ChildProcess peer;
  StartPeer(&peer, {"--window", "WARDENAPP", "Warden"});
  auto w = FindWindow(std::string("WARDENAPP"), std::nullopt);
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::FileExists(w->endpoint));
  peer.Signal(SIGKILL);
  ASSERT_EQ(peer.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(test::FileExists(w->endpoint));  // nobody removed it at the kill
  EXPECT_FALSE(FindWindow(std::string("WARDENAPP"), std::nullopt));
  EXPECT_FALSE(test::FileExists(w->endpoint));
  EXPECT_FALSE(PostMessage(*w, 3524, 1, 0));
}

TEST_F(Ipc, PeersOfAnotherUserAreRefused) {
  Received got;
  auto reg = RegisterWindow("CMainFrame", "Vimra_Pro", got.Handlers());
  ASSERT_NE(reg, nullptr);
  const auto w = FindWindow(std::string("CMainFrame"), std::nullopt);
  ASSERT_TRUE(w);
  SetAcceptedPeerUidForTest(geteuid() + 1);
  EXPECT_TRUE(ListWindows().empty());
  EXPECT_FALSE(PostMessage(*w, 3524, 1, 0));
  EXPECT_FALSE(RaiseWindow(*w, true));
  SetAcceptedPeerUidForTest(std::nullopt);
  EXPECT_TRUE(got.Snapshot().empty());
  EXPECT_TRUE(FindWindow(std::string("CMainFrame"), std::nullopt));
}

}  // namespace
}  // namespace vimra::ipc

namespace vimra::ipc {
namespace {

// Without XDG_RUNTIME_DIR the folder goes into a folder all users share
// (/tmp), where another user may make it first. Only our own 0700 folder is
// taken; anything else is refused with a message that names it and why.
TEST(IpcSharedFolder, OnlyOurOwnPrivateFolderIsTaken) {
  test::TempDir shared;  // in place of /tmp
  test::TempDir elsewhere;
  chmod(shared.path().c_str(), 01777);
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  SetFallbackRuntimeBaseForTest(shared.path());
  struct Restore {
    ~Restore() { SetFallbackRuntimeBaseForTest(std::nullopt); }
  } restore;
  const std::string dir = shared.path() + "/vimra-" + std::to_string(geteuid());
  std::string problem = "?";
  ASSERT_EQ(RuntimeDir(&problem), dir);
  EXPECT_EQ(problem, "");
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // What stands there before the first use.
  const auto folder = [&](mode_t mode) {
    return [&dir, mode] {
      mkdir(dir.c_str(), mode);
      chmod(dir.c_str(), mode);
    };
  };
  struct Case {
    std::string what;
    std::function<void()> plant;
  };
  std::vector<Case> cases = {
      {"has mode 0755, not 0700", folder(0755)},
      {"has mode 0777, not 0700", folder(0777)},
      {"is a symbolic link", [&] { EXPECT_EQ(symlink(elsewhere.path().c_str(), dir.c_str()), 0); }},
      {"is not a folder", [&] { test::WriteFile(dir, ""); }},
  };
  if (geteuid() == 0) {  // only the super user can give a folder away
    cases.push_back({"belongs to another user (uid 54321)", [&] {
                       mkdir(dir.c_str(), 0700);
                       EXPECT_EQ(chown(dir.c_str(), 54321, 54321), 0);
                     }});
  }
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    c.plant();
    EXPECT_EQ(RuntimeDir(&problem), "") << c.what;
    EXPECT_NE(problem.find("The runtime folder " + dir + " " + c.what), std::string::npos) << problem;
    SingleInstance instance;
    EXPECT_EQ(instance.Acquire("Vimra_Pro"), SingleInstance::Result::kUnavailable) << c.what;
    EXPECT_EQ(RegisterWindow("C", "T", {}), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace vimra::ipc
