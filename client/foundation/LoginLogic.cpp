#include "LoginLogic.h"

#include <cstdlib>

#include "COV_SentinelApp.h"
#include "Database.h"
#include "LangPack.h"
#include "Profile.h"
#include "ProtectedStore.h"
#include "UserAccounts.h"
#include "Util.h"

namespace vimra {

namespace {

constexpr char kSection[] = "REMEMBERME";
// The values are read into buffers of this size, as they always were...
constexpr uint32_t kValueBuffer = 128;
// ...except the sealed password, which is longer than the old form: a
// 31-character password of three-byte characters needs about 180.
constexpr uint32_t kPasswordBuffer = 1024;

std::string ConfigFile() { return GetAppDir() + "config.ini"; }

// The value, or empty when the key is missing or empty.
std::string ReadValue(const char* key, uint32_t size = kValueBuffer) {
  std::string buf(size, '\0');
  uint32_t n = GetPrivateProfileString(kSection, key, "", buf.data(), size, ConfigFile().c_str());
  buf.resize(n);
  return buf;
}

// A flag is set exactly when its value reads as the number 1.
int ReadsAsOne(const std::string& value) { return std::atoi(value.c_str()) == 1 ? 1 : 0; }

void WriteValue(const char* key, const char* value) {
  WritePrivateProfileString(kSection, key, value, ConfigFile().c_str());
}

}  // namespace

std::string ProtectRememberedPassword(const std::string& password) {
  auto text = secret::ProtectBase64(password);
  if (!text) return std::string();
  return std::string(1, kProtectedMarker) + *text;
}

std::string ReadRememberedPassword(const std::string& value) {
  if (value.empty() || value[0] != kProtectedMarker) return std::string();
  auto plain = secret::UnprotectBase64(std::string_view(value).substr(1));
  return plain ? *plain : std::string();
}

LoginLogic::LoginLogic(int mode) : mode_(mode) {}

int LoginLogic::OpenUsers() {
  db::Recordset rs;
  return db::OpenRecordset(rs, db::SystemDb(), "SELECT [ID] FROM [USER] ORDER BY [ID] LIMIT 1");
}

void LoginLogic::LoadRememberMe() {
  if (std::string v = ReadValue("auto login"); !v.empty()) autoLogin = ReadsAsOne(v);
  if (std::string v = ReadValue("remember me"); !v.empty()) rememberMe = ReadsAsOne(v);
  if (std::string v = ReadValue("user"); !v.empty()) user = v;
  if (std::string v = ReadValue("auto logout"); !v.empty()) {
    autoLogout = ReadsAsOne(v);
    theApp.m_bAutoLogout = autoLogout;
  }
  if (rememberMe == 1 && mode_ != kLoginConfirmExit) {
    if (std::string v = ReadValue("password", kPasswordBuffer); !v.empty()) password = ReadRememberedPassword(v);
  }
}

LoginLogic::Outcome LoginLogic::Check() {
  if (mode_ == kLoginConfirmExit) {
    if (user == theApp.m_strCurUser && password == theApp.m_strCurPassword) return Outcome::Accepted;
    Refuse(user == theApp.m_strCurUser ? 233 : 245);
    return Outcome::Refused;
  }
  UserRecord row;
  switch (FindUser(user, &row)) {
    case UserLookup::DbError: return Outcome::Cancel;
    case UserLookup::NotFound: Refuse(234); return Outcome::Refused;
    case UserLookup::Found: break;
  }
  if (!CheckPasswordOf(row, password)) {
    Refuse(233);
    return Outcome::Refused;
  }
  right = row.right;
  // The first-run super user comes without a password; no installation
  // may keep it so, and a super user whose password was emptied neither.
  if (row.right == kSuperUser && password.empty()) {
    pendingUserId_ = row.id;
    return Outcome::NeedsPassword;
  }
  SaveRememberMe();
  return Outcome::Accepted;
}

int LoginLogic::SetFirstPassword(const std::string& newPassword, const std::string& confirm) {
  if (newPassword.empty()) return kTextPasswordEmpty;
  if (newPassword != confirm) return kTextPasswordsDiffer;
  if (!StoreUserPassword(pendingUserId_, newPassword)) return 235;
  password = newPassword;
  SaveRememberMe();
  return 0;
}

void LoginLogic::SetRememberMe(int on) {
  rememberMe = on ? 1 : 0;
  if (!rememberMe) autoLogin = 0;
}

void LoginLogic::SetAutoLogin(int on) {
  autoLogin = on ? 1 : 0;
  if (autoLogin) rememberMe = 1;
}

void LoginLogic::StartBlink() { blinkCounter = kBlinkTicks; }

void LoginLogic::BlinkTick() {
  if (blinkCounter > 0) --blinkCounter;
}

void LoginLogic::Refuse(int textId) {
  message = lang::GetLangString(static_cast<uint32_t>(textId));
  StartBlink();
}

void LoginLogic::SaveRememberMe() {
  if (mode_ == kLoginConfirmExit) return;
  WriteValue("count", "0");
  WriteValue("user", user.c_str());
  WriteValue("auto login", autoLogin ? "1" : "0");
  std::string sealed = rememberMe ? ProtectRememberedPassword(password) : std::string();
  WriteValue("remember me", rememberMe ? "1" : "0");
  // Without a sealed form (no private key can be made) nothing is kept:
  // the password never goes into the file in the clear.
  WriteValue("password", sealed.empty() ? nullptr : sealed.c_str());
  theApp.m_bAutoLogout = autoLogout;
  WriteValue("auto logout", autoLogout ? "1" : "0");
}

}  // namespace vimra
