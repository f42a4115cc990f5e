// The client program: one instance per program folder, the ends of start-up
// that show a message, termination, and a whole run on a fresh program
// folder.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "CMainFrame.h"
#include "ClientFixture.h"
#include "ClientMain.h"
#include "CLogin.h"
#include "CSetPasswordDlg.h"
#include "Ipc.h"
#include "LangPack.h"
#include "Profile.h"
#include "TestSupport.h"
#include "UserPassword.h"

namespace vimra {
namespace {

using test::ChildProcess;

class StartupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMessageHandlerForTest(nullptr);
    lang::ResetLanguageForTest();
  }
  std::vector<std::string> ClientEnv() {
    return {"VIMRA_HOME=" + home_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + runtime_.path(),
            "QT_QPA_PLATFORM=offscreen"};
  }
  static std::string LockFile(const std::string& folder) { return folder + "/Data/client.lock"; }
  // True while the child runs (false once it ended; it is reaped then).
  static bool StillRuns(ChildProcess& client) { return client.Wait(0) == -1; }
  // Waits, with a bound, until a client holds the lock of the program
  // folder and has named its window in it; false too when `client` ended
  // first.
  static bool WaitUntilRunning(const std::string& folder, ChildProcess& client) {
    auto running = [&] {
      return ipc::IsFileInstanceRunning(LockFile(folder)) && !test::ReadFile(LockFile(folder)).empty();
    };
    test::WaitUntil([&] { return running() || !StillRuns(client); }, std::chrono::seconds(60));
    return running();
  }
  // Every daily log of the program folder, one after the other.
  static std::string DailyLog(const std::string& folder) {
    std::string all;
    if (DIR* d = opendir((folder + "/Log").c_str())) {
      while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') all += test::ReadFile(folder + "/Log/" + e->d_name);
      closedir(d);
    }
    return all;
  }
  std::string DailyLog() { return DailyLog(home_.path()); }
  void CaptureMessages() {
    SetMessageHandlerForTest([this](MessageKind, const std::string& text) {
      messages_.push_back(text);
      return 1;
    });
  }

  test::TempHome home_;
  test::TempDir runtime_;
  test::ScopedEnv xdgRuntime_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  test::ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", runtime_.path().c_str()};
  int argc_ = 1;
  char arg0_[8] = "Client";
  char* argv_[2] = {arg0_, nullptr};
  QApplication app_{argc_, argv_};
  std::vector<std::string> messages_;
};

// A client that runs on a program folder is played by this test: it holds
// the folder's lock, has registered the folder under the client's class
// and named that window in the lock.
struct FirstInstance {
  explicit FirstInstance(const std::string& folder) {
    EXPECT_EQ(instance.AcquireProgramFolder(folder, kClientLockFile), ipc::SingleInstance::Result::kAcquired);
    ipc::WindowHandlers h;
    h.raise = [this](bool showNormal) {
      std::lock_guard<std::mutex> lock(m);
      raised.push_back(showNormal);
    };
    window = ipc::RegisterWindow(kAppWindowClass, std::filesystem::canonical(folder).string(), std::move(h));
    if (window) { EXPECT_TRUE(instance.Publish(*window)); }
  }
  std::vector<bool> Raised() {
    std::lock_guard<std::mutex> lock(m);
    return raised;
  }
  ipc::SingleInstance instance;
  std::unique_ptr<ipc::WindowRegistration> window;
  std::mutex m;
  std::vector<bool> raised;
};

// The title, and with it the old single-instance name, follows the
// language; the running client is the one of the program folder all the
// same, and only that one comes forward.
TEST_F(StartupTest, ASecondStartRaisesTheClientOfItsFolderWhateverItsTitle) {
  test::TempDir otherFolder;
  FirstInstance other(otherFolder.path());
  FirstInstance first(home_.path());
  for (const char* title : {"Vimra_Pro", "监控管理平台", "Surveillance system"}) {
    test::WriteFile(home_.file("config.ini"), std::string("[STRING]\nClient=") + title + "\n");
    ChildProcess second;
    ASSERT_TRUE(second.Start({CLIENT_PROGRAM}, ClientEnv()));
    ASSERT_EQ(second.Wait(60000), 0) << title;
  }
  EXPECT_EQ(first.Raised(), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(other.Raised().empty());
  EXPECT_FALSE(test::FileExists(home_.file("Data/system data.mdb")));
  EXPECT_FALSE(test::FileExists(home_.file("Log")));
}

// Clients of two program folders run side by side under the same title;
// after a language switch changed the title of one, a second start on its
// folder, with a runtime folder of its own, still ends, leaves it the only
// client there and writes nothing into its daily log.
TEST_F(StartupTest, OneClientPerProgramFolderWhateverTheLanguage) {
  test::TempDir otherHome;
  std::vector<std::string> otherEnv = ClientEnv();
  otherEnv[0] = "VIMRA_HOME=" + otherHome.path();
  ChildProcess a, b;
  ASSERT_TRUE(a.Start({CLIENT_PROGRAM}, ClientEnv()));
  ASSERT_TRUE(WaitUntilRunning(home_.path(), a));
  ASSERT_TRUE(b.Start({CLIENT_PROGRAM}, otherEnv));
  ASSERT_TRUE(WaitUntilRunning(otherHome.path(), b));

  test::WriteFile(otherHome.file("config.ini"), "[STRING]\nClient=监控管理平台\n");
  const std::string logBefore = DailyLog(otherHome.path());
  test::TempDir otherRuntime;
  std::vector<std::string> againEnv = otherEnv;
  againEnv[1] = "XDG_RUNTIME_DIR=" + otherRuntime.path();
  ChildProcess again;
  ASSERT_TRUE(again.Start({CLIENT_PROGRAM}, againEnv));
  EXPECT_EQ(again.Wait(60000), 0);
  EXPECT_EQ(DailyLog(otherHome.path()), logBefore);
  for (ChildProcess* client : {&a, &b}) {
    ASSERT_TRUE(StillRuns(*client));
    client->Signal(SIGTERM);
    EXPECT_EQ(client->Wait(60000), 0);
  }
}

// A second start with a runtime folder of its own reaches the client of its
// program folder through the folder's lock, and its exit writes nothing
// into that client's daily log.
TEST_F(StartupTest, ASecondStartFromAnotherRuntimeFolderRaisesTheFirstAndLeavesItsLog) {
  FirstInstance first(home_.path());
  ASSERT_NE(first.window, nullptr);
  ASSERT_EQ(mkdir(home_.file("Log").c_str(), 0700), 0);  // the running client's
  test::TempDir otherRuntime;
  std::vector<std::string> env = ClientEnv();
  env[1] = "XDG_RUNTIME_DIR=" + otherRuntime.path();
  ChildProcess second;
  ASSERT_TRUE(second.Start({CLIENT_PROGRAM}, env));
  ASSERT_EQ(second.Wait(60000), 0);
  EXPECT_EQ(first.Raised(), std::vector<bool>{true});
  EXPECT_EQ(DailyLog(), "");
  EXPECT_FALSE(test::FileExists(home_.file("Data/system data.mdb")));
}

TEST_F(StartupTest, AKilledClientLeavesNoLockAndTerminationEndsCleanly) {
  {
    ChildProcess client;
    ASSERT_TRUE(client.Start({CLIENT_PROGRAM}, ClientEnv()));
    ASSERT_TRUE(WaitUntilRunning(home_.path(), client));
    client.Signal(SIGKILL);
    EXPECT_EQ(client.Wait(60000), 128 + SIGKILL);
  }
  EXPECT_FALSE(ipc::IsFileInstanceRunning(LockFile(home_.path())));
  ChildProcess client;
  ASSERT_TRUE(client.Start({CLIENT_PROGRAM}, ClientEnv()));
  ASSERT_TRUE(WaitUntilRunning(home_.path(), client));
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(60000), 0);
  EXPECT_NE(DailyLog().find("Message:system exit!\n"), std::string::npos);
  EXPECT_FALSE(ipc::IsFileInstanceRunning(LockFile(home_.path())));
}

// Each failed open costs the database's key derivation, twelve times over.
TEST_F(StartupTest, AnUnreadableSystemDatabaseEndsTheStartWithItsMessage) {
  CaptureMessages();
  mkdir(home_.file("Data").c_str(), 0700);
  test::WriteFile(home_.file("Data/system data.mdb"), std::string(4096, 'x'));
  EXPECT_EQ(theApp.InitInstance(), 0);
  theApp.ExitInstance();
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(277)});
  EXPECT_NE(DailyLog().find("Message:system exit!\n"), std::string::npos);
}

TEST_F(StartupTest, AnAlarmDatabaseUnderAnotherKeyEndsTheStartWithItsMessage) {
  CaptureMessages();
  mkdir(home_.file("Data").c_str(), 0700);
  ASSERT_EQ(db::CreateDatabaseFile(home_.file("Data/Alarm.mdb"), db::DbFile::Alarm, "another key"), 1);
  EXPECT_EQ(theApp.InitInstance(), 0);
  theApp.ExitInstance();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], lang::GetLangString(202));
  EXPECT_EQ(messages_[1].rfind("error code:", 0), 0u);
  EXPECT_FALSE(ipc::IsFileInstanceRunning(LockFile(home_.path())));  // released at exit
}

TEST_F(StartupTest, WithoutADisplayTheClientSaysSo) {
  ChildProcess client;
  std::vector<std::string> env = ClientEnv();
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("DISPLAY=");
  ASSERT_TRUE(client.Start({CLIENT_PROGRAM}, env, true));
  std::string line;
  ASSERT_TRUE(client.ReadLine(&line));
  EXPECT_EQ(line, "Vimra: no graphical display (DISPLAY is not set).");
  EXPECT_EQ(client.Wait(60000), 1);
  EXPECT_FALSE(test::FileExists(home_.file("Data")));
}

TEST_F(StartupTest, AReadOnlyProgramFolderIsNamed) {
  // The start in a program folder of its own that it may not write to.
  const auto start = [this] {
    CaptureMessages();
    const int result = theApp.InitInstance();
    theApp.ExitInstance();
    return result == 0 && messages_.size() == 1 && messages_[0].find("cannot be written") != std::string::npos &&
           messages_[0].find(home_.path()) != std::string::npos;
  };
  if (geteuid() != 0) {
    chmod(home_.path().c_str(), 0555);
    EXPECT_TRUE(start()) << testing::PrintToString(messages_);
    return;
  }
  // The super user may write to any folder: an ordinary user's start, in a
  // child, shows what happens.
  ASSERT_EQ(chown(home_.path().c_str(), test::OtherUserProcess::kUid, test::OtherUserProcess::kUid), 0);
  chmod(home_.path().c_str(), 0555);
  test::OtherUserProcess user([&](const test::OtherUserProcess::Report& report) { report(start() ? 1 : 0); });
  EXPECT_EQ(user.Next(), 1u);
}

// Plays the user of a whole run: answers each window of start-up once,
// looks at the main window, then closes it and confirms. Each answer is
// queued, so that the dialog it ends runs on in its own loop, not inside
// this one; a window that goes before its answer ran drops the answer.
class UserAtTheScreen {
 public:
  explicit UserAtTheScreen(const std::string& password) : password_(password) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }
  std::vector<std::string> seen;  // windows answered, in order
  QImage mainWindow;

 private:
  // True the first time for each window (one that went no longer counts).
  bool FirstTime(QWidget* window) {
    for (const auto& w : answered_)
      if (w == window) return false;
    answered_.emplace_back(window);
    return true;
  }
  void Later(QWidget* target, std::function<void()> action) {
    QMetaObject::invokeMethod(target, std::move(action), Qt::QueuedConnection);
  }
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && (!modal->isVisible() || !FirstTime(modal))) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back("message: " + box->text().toStdString());
      Later(box, [box] { box->reject(); });
    } else if (auto* first = dynamic_cast<CSetPasswordDlg*>(modal)) {
      seen.push_back("first password");
      first->PasswordField()->setText(QString::fromStdString(password_));
      first->ConfirmField()->setText(QString::fromStdString(password_));
      passwordSet_ = true;
      Later(first, [first] { first->OnOk(); });
    } else if (auto* login = dynamic_cast<CLogin*>(modal)) {
      seen.push_back(MainFrame() ? "confirm exit" : "login");
      login->UserField()->setText("admin");
      login->PasswordField()->setText(passwordSet_ ? QString::fromStdString(password_) : QString());
      Later(login, [login] { login->OnLogin(); });
    } else if (CMainFrame* frame = MainFrame(); !modal && frame && frame->isVisible() && FirstTime(frame)) {
      seen.push_back("main window");
      mainWindow = test::SaveScreenshot(frame, "client_main_window");
      Later(frame, [frame] { frame->close(); });
    }
  }
  std::string password_;
  bool passwordSet_ = false;
  std::vector<QPointer<QWidget>> answered_;
  QTimer timer_;
};

TEST_F(StartupTest, AFreshInstallationStartsLogsInShowsTheMainWindowAndExits) {
  CaptureMessages();
  // What an installation ships beside the program: the skin.
  for (const auto& e : std::filesystem::directory_iterator(std::string(VIMRA_PROGRAM_DIR) + "/skin")) {
    std::filesystem::create_directories(home_.file("skin"));
    std::filesystem::copy_file(e.path(), home_.file("skin/" + e.path().filename().string()));
  }
  UserAtTheScreen user("first secret");
  FrameOptions options;
  options.searchPort = 0;  // never the search tool's fixed port in a test
  EXPECT_EQ(ClientMain(argc_, argv_, options), 0);

  // The first super user has no password: he chooses one before the main
  // window opens.
  EXPECT_EQ(user.seen, (std::vector<std::string>{"login", "first password", "main window", "confirm exit"}));
  EXPECT_TRUE(messages_.empty());
  ASSERT_FALSE(user.mainWindow.isNull());
  EXPECT_GE(user.mainWindow.width(), 800);
  EXPECT_NE(DailyLog().find("Message:system exit!\n"), std::string::npos);

  ASSERT_EQ(db::OpenSystemDb(), 1);
  db::Recordset rs;
  ASSERT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT [OPERATE], [DETAIL] FROM [LOG] ORDER BY [ID]"), 1);
  ASSERT_EQ(rs.RecordCount(), 2u);
  EXPECT_EQ(rs.Text("OPERATE"), lang::GetLangString(157));
  EXPECT_EQ(rs.Text("DETAIL"), lang::GetLangString(169) + " admin");
  rs.MoveNext();
  EXPECT_EQ(rs.Text("OPERATE"), lang::GetLangString(158));
  ASSERT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT [PASSWORD] FROM [USER] WHERE [USERNAME] = 'admin'"), 1);
  EXPECT_EQ(db::CheckUserPassword(rs.Text("PASSWORD"), "first secret"), db::PasswordMatch::Yes);
  db::CloseSystemDb();
  EXPECT_NE(test::ReadFile(home_.file("config.ini")).find("[LAYOUT]"), std::string::npos);
}

}  // namespace
}  // namespace vimra

namespace vimra {
namespace {

// A client whose runtime folder was refused (here a link) has no window to
// reach; a second start on its program folder does not run all the same:
// it ends, saying that the client runs there.
TEST_F(StartupTest, ARefusedRuntimeFolderLetsNoSecondClientRun) {
  test::TempDir elsewhere;
  const std::string folder = runtime_.path() + "/vimra";
  ASSERT_EQ(symlink(elsewhere.path().c_str(), folder.c_str()), 0);
  FirstInstance first(home_.path());
  EXPECT_EQ(first.window, nullptr);
  CaptureMessages();
  // A start that got past the check would end at this database.
  mkdir(home_.file("Data/system data.mdb").c_str(), 0700);
  EXPECT_EQ(theApp.InitInstance(), 0);
  theApp.ExitInstance();
  EXPECT_EQ(messages_, std::vector<std::string>{"The client already runs on the program folder " + home_.path() +
                                                ", but its window could not be brought to the front."});
  EXPECT_TRUE(first.instance.IsHeld());
  EXPECT_FALSE(test::FileExists(home_.file("Log")));
}

// A runtime folder that is not ours to use: the start says so, in the
// language chosen, and goes on (here to the database, whose failure ends it
// early).
TEST_F(StartupTest, ARefusedRuntimeFolderIsNamedInTheChosenLanguage) {
  ASSERT_TRUE(test::ShipProgramFiles(home_.path(), "client_files"));
  test::TempDir elsewhere;
  const std::string folder = runtime_.path() + "/vimra";
  const auto link = [&] { ASSERT_EQ(symlink(elsewhere.path().c_str(), folder.c_str()), 0); };
  const auto widened = [&] { ASSERT_EQ(mkdir(folder.c_str(), 0755), 0); };
  CaptureMessages();
  // A folder in place of the system database ends the start at once.
  mkdir(home_.file("Data").c_str(), 0700);
  mkdir(home_.file("Data/system data.mdb").c_str(), 0700);
  struct Case {
    const char* language;
    std::function<void()> plant;
    std::string start;
  };
  const Case cases[] = {
      {"1033", link, "The runtime folder " + folder + " is a symbolic link: it is not used"},
      {"2052", link, "运行时文件夹 " + folder + " 是符号链接，因此不使用它"},
      {"2052", widened, "运行时文件夹 " + folder + " 的权限是 0755，不是 0700，因此不使用它"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    c.plant();
    WritePrivateProfileString("Selected Language", "Language ID", c.language, home_.file("config.ini").c_str());
    messages_.clear();
    EXPECT_EQ(theApp.InitInstance(), 0);
    theApp.ExitInstance();
    ASSERT_EQ(messages_.size(), 2u) << c.language;
    EXPECT_EQ(messages_[0].rfind(c.start, 0), 0u) << messages_[0];
    EXPECT_EQ(messages_[1], lang::GetLangString(277));
  }
}

}  // namespace
}  // namespace vimra
