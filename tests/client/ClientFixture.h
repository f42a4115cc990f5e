// A fresh program folder with the first-run databases open, and the Qt
// application, for the client's tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AppMessage.h"
#include "COV_SentinelApp.h"
#include "Database.h"
#include "Schema.h"
#include "TestSupport.h"
#include "FreshDatabases.h"

namespace vimra::test {

class ClientDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    ASSERT_EQ(db::OpenAlarmDb(), 1);
    theApp.m_strCurUser = "admin";
    theApp.m_nCurRight = 0;
    SetMessageHandlerForTest([this](MessageKind, const std::string& text) {
      messages_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override {
    SetMessageHandlerForTest(nullptr);
    db::CloseSystemDb();
    db::CloseAlarmDb();
  }

  TempHome home_;
  TempDir runtime_;
  ScopedEnv xdgRuntime_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", runtime_.path().c_str()};
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  QApplication app_{argc_, argv_};
  std::vector<std::string> messages_;  // message boxes shown, in order
  int answer_ = 1;                     // what they answer (1 OK)
};

// Runs the Qt queue until done holds or the bound (a failure bound only)
// passes; false when it passed.
inline bool ProcessUntil(const std::function<bool()>& done, int boundMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Saves what the user sees under build-test/screenshots and returns it.
inline QImage SaveScreenshot(QWidget* widget, const std::string& name) {
  const QImage image = widget->grab().toImage();
  const std::string dir = std::string(VIMRA_SCREENSHOT_DIR);
  image.save(QString::fromStdString(dir + "/" + name + ".png"));
  return image;
}

}  // namespace vimra::test
