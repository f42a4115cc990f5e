// What the host programs' tests share: an offscreen application, a
// temporary home, the host's own texts, windows whose message boxes only
// record their texts, and the checks that read the same for every host.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Database.h"
#include "DialogControls.h"
#include "LangPack.h"
#include "QtApp.h"
#include "TestSupport.h"

namespace vimra::test {

// A loopback port another socket listens on; the caller closes `fd`.
inline void OccupyLoopbackPort(int* fd, uint16_t* port) {
  const int busy = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *fd = busy;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  getsockname(busy, reinterpret_cast<sockaddr*>(&at), &len);
  *port = ntohs(at.sin_port);
}

template <class Window>
class HostFixture : public WithQtApp<QApplication> {
 protected:
  HostFixture(const lang::BuiltinString* strings, size_t count, const char* ini)
      : strings_(strings), count_(count), ini_(ini) {}

  void SetUp() override {
    lang::SetBuiltinStrings(strings_, count_);
    lang::SetToolIni(ini_);
  }
  void TearDown() override {
    db::CloseSystemDb();
    lang::ResetLanguageForTest();
  }

  // A new installation whose settings row holds this address and port.
  virtual void Install(const std::string& listenIp, int port) = 0;

  // The host's language files as the build ships them (its program files
  // target), with Chinese chosen in config.ini.
  void SelectChinese(const std::string& shipTarget) {
    ASSERT_TRUE(ShipProgramFiles(home_.path(), shipTarget));
    WriteFile(home_.file("config.ini"), "[Selected Language]\nLanguage ID=2052\n");
    ASSERT_EQ(lang::LoadLanguage(), 2052);
  }

  // A dialog whose message boxes only record their texts.
  std::unique_ptr<Window> Dialog() {
    auto dialog = std::make_unique<Window>();
    dialog->showMessage = [this](const QString& text) { messages_.push_back(text.toStdString()); };
    dialog->askOk = [this](const QString& text) {
      questions_.push_back(text.toStdString());
      return answer_;
    };
    return dialog;
  }

  // The service's port is taken: the start fails with the message for
  // that port and only start stays enabled.
  void StartOnABusyPort(const std::function<std::string(uint16_t port)>& message) {
    int busy = -1;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(OccupyLoopbackPort(&busy, &port));
    Install("127.0.0.1", port);
    auto dialog = Dialog();
    dialog->InitDialog();
    close(busy);
    EXPECT_FALSE(dialog->Controller().IsRunning());
    EXPECT_EQ(messages_, std::vector<std::string>{message(port)});
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->StopButton()->isEnabled());
  }

  // What stayed English in the window's own exit question box (its
  // buttons), which the window shows while it asks; declined.
  std::vector<std::string> EnglishInTheExitQuestion() {
    Window plain;
    std::vector<std::string> left{"no box"};
    // Its caption is the program's name.
    QTimer::singleShot(0, &plain, [&left, &plain] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        left = EnglishLeft(box, {plain.windowTitle()});
        box->reject();
      }
    });
    plain.OnExit();
    return left;
  }

  // A shown, running window: declining the exit that closing asks for
  // keeps it; exit then stops the service and ends the window.
  void DeclineThenExit(Window& dialog) {
    answer_ = false;
    dialog.close();  // no notification area: closing asks to exit
    EXPECT_EQ(questions_, std::vector<std::string>{"Exit?"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Controller().IsRunning());
    answer_ = true;
    dialog.OnExit();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Controller().IsRunning());
  }

  TempHome home_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  bool answer_ = true;

 private:
  const lang::BuiltinString* strings_;
  size_t count_;
  const char* ini_;
};

}  // namespace vimra::test
