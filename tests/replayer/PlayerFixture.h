// The record player's windows in a fresh program folder, offscreen: the
// language pack of the player, a system database with a few devices, the
// message boxes caught, the user's runtime folder private to the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <memory>

#include "CMainFrame.h"
#include "Database.h"
#include "LangPack.h"
#include "QtApp.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "Schema.h"
#include "TestSupport.h"
#include "FreshDatabases.h"

namespace vimra::test {

class PlayerFixture : public WithQtApp<QApplication> {
 protected:
  void SetUp() override {
    lang::SetBuiltinStrings(replayer::kReplayerStrings, replayer::kReplayerStringCount);
    lang::SetToolIni("Replayer.ini");
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    AddDevice(3, "Front door cam", "10.1.1.20");
    AddDevice(1, "Encoder", "10.1.1.30");
    AddDevice(2, "Encoder ch1", "");
    replayer::SetMessageHooks({[this](const QString& text, const QString& caption) {
                                 messages.push_back(text.toStdString());
                                 captions.push_back(caption.toStdString());
                               },
                               [this](const QString&) { return answer; }});
  }
  void TearDown() override {
    frame.reset();
    replayer::SetMessageHooks({});
    db::CloseSystemDb();
    lang::ResetLanguageForTest();
  }

  static void AddDevice(int type, const std::string& name, const std::string& host) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "INSERT INTO [Device] ([Type], [Name], [Host]) VALUES (?, ?, ?)",
                          {type, name, host}),
              1);
  }

  replayer::CMainFrame& MakeFrame(IAVPlayer& player, const std::string& commandLine = "Replayer") {
    frame = std::make_unique<replayer::CMainFrame>(player, commandLine);
    frame->resize(1100, 800);
    frame->show();
    return *frame;
  }

  static void Save(QWidget* w, const char* name) {
    const QString dir = VIMRA_SCREENSHOT_DIR;
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + "/" + name));
  }

  // Runs the event loop until `done` holds (a failure bound only).
  static bool Until(const std::function<bool()>& done) {
    return WaitUntil([&] {
      QApplication::processEvents();
      return done();
    });
  }

  TempHome home;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", home.path().c_str()};
  std::vector<std::string> messages;
  std::vector<std::string> captions;
  bool answer = true;
  std::unique_ptr<replayer::CMainFrame> frame;
};

}  // namespace vimra::test
