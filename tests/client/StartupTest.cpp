// The client program: one instance per user, the ends of start-up that
// show a message, termination, and a whole run on a fresh program folder.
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
#include <thread>

#include "CMainFrame.h"
#include "ClientFixture.h"
#include "ClientMain.h"
#include "CLogin.h"
#include "CSetPasswordDlg.h"
#include "Ipc.h"
#include "LangPack.h"
#include "UserPassword.h"

namespace vimra {
namespace {

using test::ChildProcess;

class StartupTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMessageHandlerForTest(nullptr); }
  std::vector<std::string> ClientEnv() {
    return {"VIMRA_HOME=" + home_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + runtime_.path(),
            "QT_QPA_PLATFORM=offscreen"};
  }
  // Waits, with a bound, until the client holds its single-instance lock.
  static bool WaitUntilRunning(const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ipc::IsInstanceRunning(name)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  std::string DailyLog() {
    std::string all;
    if (DIR* d = opendir(home_.file("Log").c_str())) {
      while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') all += test::ReadFile(home_.file("Log/" + std::string(e->d_name)));
      closedir(d);
    }
    return all;
  }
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

// The first instance is played by this test: it holds the lock and has a
// window titled as the client's.
struct FirstInstance {
  explicit FirstInstance(const std::string& name, const std::string& title) {
    EXPECT_EQ(instance.Acquire(name), ipc::SingleInstance::Result::kAcquired);
    ipc::WindowHandlers h;
    h.raise = [this](bool showNormal) {
      std::lock_guard<std::mutex> lock(m);
      raised.push_back(showNormal);
    };
    window = ipc::RegisterWindow(kMainFrameClass, title, std::move(h));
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

TEST_F(StartupTest, ASecondStartRaisesTheFirstAndOpensNoDatabase) {
  {
    FirstInstance first("Vimra_Pro", "Vimra_Pro");
    ChildProcess second;
    ASSERT_TRUE(second.Start({CLIENT_PROGRAM}, ClientEnv()));
    EXPECT_EQ(second.Wait(60000), 0);
    EXPECT_EQ(first.Raised(), std::vector<bool>{true});
    EXPECT_FALSE(test::FileExists(home_.file("Data")));
  }
  // Another name for the instance; the window is still looked for by
  // [Client] "window text", which is not that name: nothing comes forward.
  test::WriteFile(home_.file("config.ini"), "[STRING]\nClient=Gate\n");
  FirstInstance first("Gate", "Gate");
  ChildProcess second;
  ASSERT_TRUE(second.Start({CLIENT_PROGRAM}, ClientEnv()));
  EXPECT_EQ(second.Wait(60000), 0);
  EXPECT_TRUE(first.Raised().empty());
  EXPECT_FALSE(test::FileExists(home_.file("Data")));
}

TEST_F(StartupTest, AKilledClientLeavesNoLockAndTerminationEndsCleanly) {
  {
    ChildProcess client;
    ASSERT_TRUE(client.Start({CLIENT_PROGRAM}, ClientEnv()));
    ASSERT_TRUE(WaitUntilRunning("Vimra_Pro"));
    client.Signal(SIGKILL);
    EXPECT_EQ(client.Wait(60000), 128 + SIGKILL);
  }
  EXPECT_FALSE(ipc::IsInstanceRunning("Vimra_Pro"));
  ChildProcess client;
  ASSERT_TRUE(client.Start({CLIENT_PROGRAM}, ClientEnv()));
  ASSERT_TRUE(WaitUntilRunning("Vimra_Pro"));
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(60000), 0);
  EXPECT_NE(DailyLog().find("Message:system exit!\n"), std::string::npos);
  EXPECT_FALSE(ipc::IsInstanceRunning("Vimra_Pro"));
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
  EXPECT_FALSE(ipc::IsInstanceRunning("Vimra_Pro"));  // released at exit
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
  if (geteuid() == 0) GTEST_SKIP() << "the super user may write to any folder";
  CaptureMessages();
  chmod(home_.path().c_str(), 0555);
  EXPECT_EQ(theApp.InitInstance(), 0);
  theApp.ExitInstance();
  chmod(home_.path().c_str(), 0755);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("cannot be written"), std::string::npos);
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

// A runtime folder that is not ours to use: the start says so and goes on
// (here to the database, whose failure ends it early).
TEST_F(StartupTest, ARefusedRuntimeFolderIsNamed) {
  test::TempDir elsewhere;
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (runtime_.path() + "/vimra").c_str()), 0);
  CaptureMessages();
  mkdir(home_.file("Data").c_str(), 0700);
  test::WriteFile(home_.file("Data/system data.mdb"), std::string(4096, 'x'));
  EXPECT_EQ(theApp.InitInstance(), 0);
  theApp.ExitInstance();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].rfind("The runtime folder " + runtime_.path() + "/vimra is a symbolic link", 0), 0u)
      << messages_[0];
  EXPECT_EQ(messages_[1], lang::GetLangString(277));
}

}  // namespace
}  // namespace vimra
