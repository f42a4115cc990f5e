// What the login dialog decides, without its window: the check of a typed
// name and password in its three modes, the remembered login of config.ini
// [REMEMBERME], the coupling of its check boxes and the blink of its error
// line. The dialog (CLogin) shows these values and runs the timer.
//
// config.ini [REMEMBERME]: "count" "0"; "user" the last accepted name;
// "auto login", "remember me", "auto logout" "1" or "0"; "password" the
// remembered password sealed for this user (ProtectedStore.h), written
// only while remember me is ticked. Written only after a successful login
// at start-up or at a user switch.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vimra {

// CLogin's modes.
enum CLoginMode {
  kLoginConfirmExit = 0,  // the logged-in user types his name and password again
  kLoginStartup = 1,      // may log in by itself (auto login)
  kLoginSwitchUser = 2,
};

inline constexpr int kBlinkTimerId = 1;
inline constexpr int kBlinkPeriodMs = 700;
inline constexpr int kBlinkTicks = 11;

// Language texts of the password that a super user without one must set
// before he goes on.
inline constexpr int kTextSetPasswordCaption = 1701;
inline constexpr int kTextSetPasswordPrompt = 1702;
inline constexpr int kTextNewPassword = 1703;
inline constexpr int kTextConfirmPassword = 1704;
inline constexpr int kTextPasswordsDiffer = 1705;
inline constexpr int kTextPasswordEmpty = 1706;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kMessageRed{255, 60, 60};
inline constexpr Rgb kMessageLilac{184, 150, 230};

// The "password" value of [REMEMBERME]: a marker character that Base64
// never uses, then the sealed password in Base64. Empty when sealing fails
// (then nothing is remembered).
std::string ProtectRememberedPassword(const std::string& password);
// The password of such a value; empty for a value that cannot be opened,
// and for the form of older versions, whose alphabet we do not have.
std::string ReadRememberedPassword(const std::string& value);
inline constexpr char kProtectedMarker = '!';

class LoginLogic {
 public:
  explicit LoginLogic(int mode);

  int mode() const { return mode_; }

  // Whether table USER can be read. 0: the dialog shows "Reading the
  // database failed" and ends with result 0.
  int OpenUsers();
  // Reads [REMEMBERME] into the fields and flags; "auto logout" also sets
  // theApp.m_bAutoLogout. The password only with remember me set, and
  // never when confirming the exit.
  void LoadRememberMe();
  // True when the dialog logs in by itself: start-up with auto login set.
  bool StartsWithAutoLogin() const { return mode_ == kLoginStartup && autoLogin == 1; }

  enum class Outcome {
    Accepted,  // end with OK; the login state may be taken from the fields
    Refused,   // the message line names the fault and blinks
    Cancel,    // a database error: end with Cancel
    // A super user without a password: SetFirstPassword must succeed
    // before the login counts.
    NeedsPassword,
  };
  // The OK check with the field values.
  Outcome Check();
  // After NeedsPassword: stores the new password, takes it into the
  // password field and completes the login. 0 on success, else the
  // language text to show (the passwords differ, the password is empty,
  // or the database operation failed).
  int SetFirstPassword(const std::string& password, const std::string& confirm);

  // Check-box coupling: clearing remember me clears auto login; setting
  // auto login sets remember me.
  void SetRememberMe(int on);
  void SetAutoLogin(int on);

  // The error line: StartBlink when a new message is shown, BlinkTick on
  // every timer tick. The timer runs while BlinkRunning().
  void StartBlink();
  void BlinkTick();
  bool BlinkRunning() const { return blinkCounter > 0; }
  Rgb MessageColor() const { return blinkCounter % 2 == 0 ? kMessageRed : kMessageLilac; }

  std::string user;
  std::string password;
  int rememberMe = 0;
  int autoLogin = 0;
  int autoLogout = 1;
  int right = 1;  // of the accepted user (start-up and user switch)
  std::string message;
  int blinkCounter = 0;

 private:
  void Refuse(int textId);
  void SaveRememberMe();

  int mode_;
  int64_t pendingUserId_ = 0;
};

}  // namespace vimra
