// The rules of rights, user management and login, on a fresh database.
#include <gtest/gtest.h>

#include <cstdio>

#include "LoginLogic.h"
#include "ProtectedStore.h"
#include "UserAccounts.h"
#include "UserFixture.h"
#include "UserManager.h"
#include "UserRight.h"

namespace vimra {
namespace {

using test::UserDb;

// Each test gets a fresh UserDb: new databases, a message recorder, and admin as the current user.
class UserRules : public ::testing::Test {
 protected:
  UserDb db_;
};

// ---- CheckUserRight -----------------------------------------------------------

TEST_F(UserRules, EachRightBitPassesItsHolderOnly) {
  // For each right bit, a user holding only that bit is added with a clear empty password and
  // logged in. Asking for any bit then passes only for that user's own bit.
  for (const RightItem& held : kRightTree) {
    const std::string name = "holder" + std::to_string(held.bit);
    db_.AddUser(name, "", kOrdinaryUser, held.bit, /*clear=*/true);
    db_.LogInAs(name, "", kOrdinaryUser);
    for (const RightItem& asked : kRightTree) {
      EXPECT_EQ(CheckUserRight(asked.bit, 0), asked.bit == held.bit ? 1 : 0) << name << " asked " << asked.bit;
    }
  }
  // show was 0 in every check, so no refusal was displayed.
  EXPECT_TRUE(db_.TakeMessages().empty());
}

TEST_F(UserRules, CheckUserRightCases) {
  db_.AddUser("exit-only", "", kOrdinaryUser, RightExit, true);
  db_.AddUser("gone", "", kOrdinaryUser, kAllRights, true);
  // The super user holds only what his mask gives him.
  db_.AddUser("boss", "", kSuperUser, RightExit, true);
  // gone holds every right, but its row is deleted before the checks. A check that passes for gone
  // would therefore not be reading the table.
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "DELETE FROM [USER] WHERE [USERNAME] = 'gone'"), 1);

  // show asks CheckUserRight to display its refusal, and message is the one text expected, if any.
  struct Case {
    const char* user;
    uint32_t right;
    int show;
    int expected;
    const char* message;  // nullptr: none
  } cases[] = {
      {"exit-only", RightExit, 1, 1, nullptr},
      {"exit-only", RightRecord, 0, 0, nullptr},
      {"exit-only", RightRecord, 1, 0, "No access right"},
      {"gone", RightExit, 1, 0, nullptr},  // row deleted meanwhile: silent
      {"boss", RightUserManage, 1, 0, "No access right"},
      {"boss", RightExit, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    db_.LogInAs(c.user, "", kOrdinaryUser);
    EXPECT_EQ(CheckUserRight(c.right, c.show), c.expected) << c.user << " " << c.right;
    // TakeMessages empties the recorder, so each case sees only the messages it caused.
    auto shown = db_.TakeMessages();
    if (c.message) {
      EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.user;
    } else {
      EXPECT_TRUE(shown.empty()) << c.user;
    }
  }

  // A query that cannot run is shown even when the caller asked for silence.
  db_.LogInAs("exit-only", "", kOrdinaryUser);
  // With the system database closed the lookup cannot run. The check returns 0 and shows the read
  // failure even though show is 0.
  db::CloseSystemDb();
  EXPECT_EQ(CheckUserRight(RightExit, 0), 0);
  EXPECT_EQ(db_.TakeMessages(), std::vector<std::string>{"Reading the database failed"});
}

// ---- the user manager's rules -----------------------------------------------

int RowOf(const UserManager& m, const std::string& name) {
  // Returns the index of the manager row with that name, or -1 when there is none.
  for (size_t i = 0; i < m.Rows().size(); ++i) {
    if (m.Rows()[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

TEST_F(UserRules, SuperUserManagesUsers) {
  UserManager m;
  ASSERT_EQ(m.Open(), 1);
  // A fresh database holds only the first-run super user, and the fixture is logged in as admin.
  ASSERT_EQ(m.Rows().size(), 1u);  // the first-run super user

  // Added users are ordinary, with trimmed unique names; the empty password
  // is a password.
  EXPECT_EQ(m.Add({"  bob  ", "", RightSnapshot | RightRecord}), 0);
  // The name is trimmed, and the RIGHT column stores kOrdinaryUser as 1.
  EXPECT_EQ(m.Rows().back().name, "bob");
  EXPECT_EQ(m.Rows().back().right, kOrdinaryUser);
  EXPECT_EQ(db_.UserField("bob", "RIGHT"), "1");
  EXPECT_EQ(db_.UserField("bob", "OPERATE"), std::to_string(RightSnapshot | RightRecord));
  // Even an empty password is stored hashed, and the hash matches the empty string.
  EXPECT_TRUE(db::IsHashedPassword(db_.UserField("bob", "PASSWORD")));
  EXPECT_EQ(db::CheckUserPassword(db_.UserField("bob", "PASSWORD"), ""), db::PasswordMatch::Yes);
  // A duplicate name and an all-whitespace name are refused with different nonzero codes, and
  // nothing is written, so the count stays 2.
  EXPECT_EQ(m.Add({"bob", "x", 0}), 167);
  EXPECT_EQ(m.Add({" \t ", "x", 0}), 145);
  EXPECT_EQ(db_.UserCount(), 2);

  // Modify with an empty password field keeps the password.
  ASSERT_TRUE(m.ClickRow(RowOf(m, "bob")));
  const std::string hash = db_.UserField("bob", "PASSWORD");
  EXPECT_EQ(m.Modify({"bob", "", RightLayout}), 0);
  EXPECT_EQ(db_.UserField("bob", "PASSWORD"), hash);
  EXPECT_EQ(db_.UserField("bob", "OPERATE"), std::to_string(RightLayout));

  // The super-user row: rights tree disabled, rights kept by Modify, never
  // deleted.
  auto view = m.ClickRow(RowOf(m, "admin"));
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->rightsTree);
  EXPECT_TRUE(view->nameField && view->passwordField && view->add && view->modify && view->del);
  // Modify is passed rights 0, yet OPERATE keeps kAllRights.
  EXPECT_EQ(m.Modify({"admin", "", 0}), 0);
  EXPECT_EQ(db_.UserField("admin", "OPERATE"), std::to_string(kAllRights));
  // Deleting the super-user row is refused with a nonzero code, and the count stays 2.
  EXPECT_EQ(m.Delete(), 216);
  EXPECT_EQ(db_.UserCount(), 2);

  // Renaming the logged-in user renames the login state: his next right
  // check finds him.
  ASSERT_TRUE(m.ClickRow(RowOf(m, "admin")));
  // The rename and the password change also update theApp's current user and password. That is why
  // the right check on the next lines finds the renamed row.
  EXPECT_EQ(m.Modify({"chief", "s3cret", 0}), 0);
  EXPECT_EQ(theApp.m_strCurUser, "chief");
  EXPECT_EQ(theApp.m_strCurPassword, "s3cret");
  EXPECT_EQ(m.Rows()[0].name, "chief");
  EXPECT_EQ(CheckUserRight(RightUserManage, 1), 1);

  ASSERT_TRUE(m.ClickRow(RowOf(m, "bob")));
  // chief is now taken, so renaming bob to it is refused. Deleting bob then removes his row and
  // clears the selection.
  EXPECT_EQ(m.Modify({"chief", "", 0}), 167);
  EXPECT_EQ(m.Delete(), 0);
  EXPECT_EQ(m.Selected(), -1);
  EXPECT_EQ(db_.UserCount(), 1);
  EXPECT_EQ(RowOf(m, "bob"), -1);

  // A click beside the rows clears the selection and shows nothing.
  EXPECT_FALSE(m.ClickRow(-1));
  EXPECT_EQ(m.Selected(), -1);
}

TEST_F(UserRules, OrdinaryUserChangesOnlyHisOwnPassword) {
  db_.AddUser("ann", "a", kOrdinaryUser, RightSnapshot);
  db_.AddUser("bob", "b", kOrdinaryUser, RightRecord);
  db_.LogInAs("ann", "a", kOrdinaryUser);
  UserManager m;
  ASSERT_EQ(m.Open(), 1);
  const std::string bobHash = db_.UserField("bob", "PASSWORD");

  // An ordinary user cannot add users. The nonzero code comes with no row written, as eve's empty
  // ID shows below.
  EXPECT_EQ(m.Add({"eve", "", kAllRights}), 214);

  auto other = m.ClickRow(RowOf(m, "bob"));
  ASSERT_TRUE(other);
  // On another user's row every control is disabled.
  EXPECT_FALSE(other->nameField || other->passwordField || other->add || other->modify || other->del ||
               other->rightsTree);
  // What the disabled controls would stop, the rules refuse as well.
  EXPECT_EQ(m.Modify({"bob", "hijack", kAllRights}), 191);
  EXPECT_EQ(m.Delete(), 191);

  auto own = m.ClickRow(RowOf(m, "ann"));
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->passwordField && own->modify);
  EXPECT_FALSE(own->nameField || own->add || own->del || own->rightsTree);
  // ann may not rename herself. Her password change is accepted, but the rights she passes are
  // ignored: OPERATE stays RightSnapshot, and theApp's password follows the change.
  EXPECT_EQ(m.Modify({"annie", "", 0}), 191);
  EXPECT_EQ(m.Modify({"ann", "new", kAllRights}), 0);

  EXPECT_EQ(db_.UserCount(), 3);
  // UserField returns an empty string when no row exists.
  EXPECT_EQ(db_.UserField("eve", "ID"), "");
  EXPECT_EQ(db_.UserField("bob", "PASSWORD"), bobHash);
  EXPECT_EQ(db_.UserField("bob", "OPERATE"), std::to_string(RightRecord));
  EXPECT_EQ(db_.UserField("ann", "OPERATE"), std::to_string(RightSnapshot));
  EXPECT_EQ(db::CheckUserPassword(db_.UserField("ann", "PASSWORD"), "new"), db::PasswordMatch::Yes);
  EXPECT_EQ(theApp.m_strCurPassword, "new");
}

TEST_F(UserRules, UnreadableUserTableRefusesTheManager) {
  db::CloseSystemDb();
  UserManager m;
  // The manager cannot open while the user table is unreadable.
  EXPECT_EQ(m.Open(), 0);
}

// ---- login ------------------------------------------------------------------

LoginLogic::Outcome LogIn(int mode, const std::string& user, const std::string& password, int remember = 0,
                          int autoLogin = 0) {
  // Runs one Check on a fresh LoginLogic. remember and autoLogin default to 0.
  LoginLogic login(mode);
  login.user = user;
  login.password = password;
  login.rememberMe = remember;
  login.autoLogin = autoLogin;
  return login.Check();
}

TEST_F(UserRules, LegacyClearPasswordIsUpgradedAtTheFirstLogin) {
  db_.AddUser("old", "Pa55", kOrdinaryUser, RightExit, /*clear=*/true);
  // A clear stored password is compared case by case, and a refusal leaves it unchanged.
  EXPECT_EQ(LogIn(kLoginStartup, "old", "pa55"), LoginLogic::Outcome::Refused);
  EXPECT_EQ(db_.UserField("old", "PASSWORD"), "Pa55");
  EXPECT_EQ(LogIn(kLoginStartup, "old", "Pa55"), LoginLogic::Outcome::Accepted);
  // After the accepted login, the clear text is replaced by a hash that does not contain it. The
  // hash still accepts the same password in switch-user mode.
  const std::string stored = db_.UserField("old", "PASSWORD");
  EXPECT_TRUE(db::IsHashedPassword(stored));
  EXPECT_EQ(stored.find("Pa55"), std::string::npos);
  EXPECT_EQ(LogIn(kLoginSwitchUser, "old", "Pa55"), LoginLogic::Outcome::Accepted);
}

TEST_F(UserRules, LoginRefusalsBlinkWithTheirTexts) {
  db_.AddUser("ann", "a", kOrdinaryUser, 0);
  db_.LogInAs("ann", "a", kOrdinaryUser);
  struct Case {
    int mode;
    const char* user;
    const char* password;
    const char* message;
  } cases[] = {
      {kLoginStartup, "ann", "b", "Wrong password"},
      {kLoginStartup, "Ann", "a", "The user does not exist"},
      {kLoginSwitchUser, "nobody", "", "The user does not exist"},
      {kLoginConfirmExit, "ann", "A", "Wrong password"},
      {kLoginConfirmExit, "admin", "a", "Wrong user name"},
  };
  // Every refusal sets its message text and starts the blink. A wrongly cased name counts as a
  // missing user. During exit confirmation, a name other than the logged-in ann gets "Wrong user
  // name".
  for (const Case& c : cases) {
    LoginLogic login(c.mode);
    login.user = c.user;
    login.password = c.password;
    EXPECT_EQ(login.Check(), LoginLogic::Outcome::Refused) << c.user;
    EXPECT_EQ(login.message, c.message);
    EXPECT_TRUE(login.BlinkRunning());
  }
  // The logged-in user's correct password confirms the exit.
  EXPECT_EQ(LogIn(kLoginConfirmExit, "ann", "a"), LoginLogic::Outcome::Accepted);
  // The exit confirmation never writes the remembered login.
  EXPECT_EQ(db_.Remembered("user"), "<none>");
}

TEST_F(UserRules, BlinkEndsInRedAfterElevenTicks) {
  LoginLogic login(kLoginStartup);
  login.user = "nobody";
  ASSERT_EQ(login.Check(), LoginLogic::Outcome::Refused);
  std::vector<Rgb> colours;
  while (login.BlinkRunning()) {
    login.BlinkTick();
    colours.push_back(login.MessageColor());
  }
  ASSERT_EQ(colours.size(), 11u);
  // Eleven ticks alternate colours, starting red at even indexes, so the odd count ends on red.
  for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(colours[i], i % 2 == 0 ? kMessageRed : kMessageLilac) << i;
  EXPECT_EQ(colours.back(), kMessageRed);
}

TEST_F(UserRules, RememberedLoginIsSealedAndForgotten) {
  db_.AddUser("ann", "päss wörd", kOrdinaryUser, 0);
  ASSERT_EQ(LogIn(kLoginStartup, "ann", "päss wörd", 1, 1), LoginLogic::Outcome::Accepted);
  EXPECT_EQ(db_.Remembered("user"), "ann");
  EXPECT_EQ(db_.Remembered("remember me"), "1");
  EXPECT_EQ(db_.Remembered("auto login"), "1");
  // The remembered login goes into config.ini under REMEMBERME, with count 0.
  EXPECT_EQ(db_.Remembered("count"), "0");
  const std::string sealed = db_.Remembered("password");
  ASSERT_EQ(sealed[0], kProtectedMarker);
  // The stored password starts with kProtectedMarker and does not contain a fragment of the clear
  // text.
  EXPECT_EQ(sealed.find("ss w"), std::string::npos);

  LoginLogic next(kLoginStartup);
  // In start-up mode, loading gives back the user, the clear password and the auto-login flag.
  next.LoadRememberMe();
  EXPECT_EQ(next.user, "ann");
  EXPECT_EQ(next.password, "päss wörd");
  EXPECT_TRUE(next.StartsWithAutoLogin());
  // Auto login belongs to start-up alone; the exit confirmation does not
  // even read the password.
  for (int mode : {kLoginConfirmExit, kLoginSwitchUser}) {
    LoginLogic other(mode);
    other.LoadRememberMe();
    EXPECT_FALSE(other.StartsWithAutoLogin()) << mode;
    EXPECT_EQ(other.password, mode == kLoginSwitchUser ? "päss wörd" : "") << mode;
  }

  // Values that cannot be opened read as empty: a changed byte, the form of
  // older versions, a value sealed under another key.
  std::string tampered = sealed;
  // Changes byte 10 to a different letter, so the value no longer matches what was sealed.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  for (const std::string& bad : {tampered, sealed.substr(1), std::string("!!!!"), std::string("!")}) {
    EXPECT_EQ(ReadRememberedPassword(bad), "") << bad;
  }
  // Once the key file is removed, even the untouched sealed value reads as empty.
  std::remove(secret::KeyFilePath().c_str());
  EXPECT_EQ(ReadRememberedPassword(sealed), "");

  // Unticking remember me clears auto login and removes the password.
  LoginLogic untick(kLoginSwitchUser);
  untick.LoadRememberMe();
  untick.password = "päss wörd";
  // SetRememberMe(0) also clears autoLogin. The accepted Check then writes both flags as 0,
  // removes the password key, and stores autoLogout both in config.ini and in theApp.
  untick.SetRememberMe(0);
  EXPECT_EQ(untick.autoLogin, 0);
  untick.autoLogout = 0;
  ASSERT_EQ(untick.Check(), LoginLogic::Outcome::Accepted);
  EXPECT_EQ(db_.Remembered("remember me"), "0");
  EXPECT_EQ(db_.Remembered("auto login"), "0");
  EXPECT_EQ(db_.Remembered("password"), "<none>");
  EXPECT_EQ(db_.Remembered("auto logout"), "0");
  EXPECT_EQ(theApp.m_bAutoLogout, 0);

  LoginLogic couple(kLoginStartup);
  // The coupling also runs the other way: turning auto login on turns remember me on.
  couple.SetAutoLogin(1);
  EXPECT_EQ(couple.rememberMe, 1);
}

TEST_F(UserRules, SuperUserWithoutPasswordSetsOneFirst) {
  LoginLogic login(kLoginStartup);
  login.user = "admin";
  login.rememberMe = 1;
  // admin still has no password, so Check asks for one and writes no remembered login.
  ASSERT_EQ(login.Check(), LoginLogic::Outcome::NeedsPassword);
  EXPECT_EQ(db_.Remembered("user"), "<none>");  // not logged in yet
  // SetFirstPassword returns a text id for an empty password and for two that differ. On 0 it
  // stores the hash and finishes the login, so the remembered user and the sealed password are
  // written because rememberMe was 1.
  EXPECT_EQ(login.SetFirstPassword("", ""), kTextPasswordEmpty);
  EXPECT_EQ(login.SetFirstPassword("abc", "abd"), kTextPasswordsDiffer);
  EXPECT_EQ(login.SetFirstPassword("abc", "abc"), 0);
  EXPECT_EQ(login.password, "abc");
  EXPECT_EQ(db::CheckUserPassword(db_.UserField("admin", "PASSWORD"), "abc"), db::PasswordMatch::Yes);
  EXPECT_EQ(db_.Remembered("user"), "admin");
  EXPECT_EQ(ReadRememberedPassword(db_.Remembered("password")), "abc");
  // Once admin has a password, the empty one is refused.
  EXPECT_EQ(LogIn(kLoginStartup, "admin", ""), LoginLogic::Outcome::Refused);

  // An ordinary user may keep the empty password.
  db_.AddUser("guest", "", kOrdinaryUser, 0);
  EXPECT_EQ(LogIn(kLoginStartup, "guest", ""), LoginLogic::Outcome::Accepted);
}

TEST_F(UserRules, DatabaseErrorDuringTheCheckCancels) {
  LoginLogic login(kLoginStartup);
  ASSERT_EQ(login.OpenUsers(), 1);
  login.user = "admin";
  db::CloseSystemDb();
  // A database failure during the check gives Cancel, not Refused, and OpenUsers then fails as
  // well.
  EXPECT_EQ(login.Check(), LoginLogic::Outcome::Cancel);
  EXPECT_EQ(login.OpenUsers(), 0);
}

}  // namespace
}  // namespace vimra
