// A program folder with fresh databases, a private configuration folder
// for the protected store, a recorder of message boxes and a clean login
// state; shared by the foundation and user-window tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppMessage.h"
#include "COV_SentinelApp.h"
#include "Clock.h"
#include "Database.h"
#include "LangPack.h"
#include "Profile.h"
#include "Schema.h"
#include "TestSupport.h"
#include "UserPassword.h"
#include "Util.h"
#include "FreshDatabases.h"

namespace vimra::test {

class UserDb {
 public:
  UserDb() : config_("XDG_CONFIG_HOME", (home_.path() + "/cfg").c_str()) {
    lang::ResetLanguageForTest();
    EXPECT_EQ(test::CreateFreshDatabases(), 1);
    EXPECT_EQ(db::OpenSystemDb(), 1);
    EXPECT_EQ(db::OpenAlarmDb(), 1);
    SetMessageHandlerForTest([this](MessageKind, const std::string& text) {
      messages.push_back(text);
      return 1;
    });
    theApp.m_strCurUser = "admin";
    theApp.m_strCurPassword.clear();
    theApp.m_nCurRight = 0;
    theApp.m_bAutoLogout = 1;
  }
  ~UserDb() {
    SetMessageHandlerForTest({});
    SetWallClockForTest({});
    db::CloseAlarmDb();
    db::CloseSystemDb();
  }

  // A row of table USER; `clear` stores the password as an older database
  // did.
  void AddUser(const std::string& name, const std::string& password, int right, uint32_t operate, bool clear = false) {
    const std::string stored = clear ? password : db::HashUserPassword(password);
    ASSERT_EQ(db::ExecSql(db::SystemDb(),
                          "INSERT INTO [USER] ([USERNAME], [PASSWORD], [RIGHT], [OPERATE]) VALUES (?, ?, ?, ?)",
                          {name, stored, right, operate}),
              1);
  }
  void LogInAs(const std::string& name, const std::string& password, int right) {
    theApp.m_strCurUser = name;
    theApp.m_strCurPassword = password;
    theApp.m_nCurRight = right;
  }
  // One field of the user's row; empty when there is none.
  std::string UserField(const std::string& name, const std::string& column) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [USER] WHERE [USERNAME] = ?", {name})) return "?";
    return rs.IsEOF() ? std::string() : rs.Text(column);
  }
  int UserCount() {
    db::Recordset rs;
    db::OpenRecordset(rs, db::SystemDb(), "SELECT count(*) AS [n] FROM [USER]");
    return rs.Int("n");
  }
  // config.ini [REMEMBERME] key, "<none>" when missing.
  std::string Remembered(const std::string& key) {
    return ProfileString(GetAppDir() + "config.ini", "REMEMBERME", key, "<none>");
  }
  void Remember(const std::string& key, const std::string& value) {
    WritePrivateProfileString("REMEMBERME", key.c_str(), value.c_str(), (GetAppDir() + "config.ini").c_str());
  }
  // The next messages shown, and forgets them.
  std::vector<std::string> TakeMessages() { return std::exchange(messages, {}); }

  std::vector<std::string> messages;

 private:
  TempHome home_;
  ScopedEnv config_;
};

}  // namespace vimra::test
