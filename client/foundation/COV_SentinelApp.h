// The client's application object: one per process, reached as `theApp`.
// This is its non-GUI state: who is logged in, the locks that the stores
// share with the dialogs and the worker threads, and the counter behind new
// alarm linkages. Start-up and exit, which fill it, belong to the program.
//
// Threads: the login state and the counters belong to the user-interface
// thread. The three locks are plain mutexes held for short stretches:
// m_DeviceLock while the device map gains or loses entries, ScheduleLock
// while the schedule editor changes the schedule list, TriggerLock while the
// alarm linkage editor changes the trigger map and while the alarm worker
// looks a trigger up and acts on it. None is taken while another is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace vimra {

class COV_SentinelApp {
 public:
  // config.ini [STRING] "Client": single-instance name and window title.
  std::string m_strAppName;
  // The logged-in user. The password is kept in memory only, for the lock
  // dialog's re-entry check; it is never written anywhere.
  std::string m_strCurUser;
  std::string m_strCurPassword;
  int32_t m_nCurRight = 1;  // 0 super user, 1 ordinary user
  int32_t m_bAutoLogout = 1;
  // config.ini [LOGOLIST] "CurrentLogo": the logo the login dialog shows.
  std::string m_strCurrentLogo;
  // 1 once the stream library was started; exit cleans it up only then.
  int32_t m_bLibraryStarted = 0;

  // The id the alarm linkage editor gives its next new trigger, then
  // raises. Loading the triggers sets it above every stored id.
  int32_t m_nLinkageSeq = 1;

  // Start-up and exit of the client program (defined with the program in
  // client/app). InitInstance: nonzero when the client runs on, 0 when it
  // ends; ExitInstance undoes what start-up did and returns the exit code.
  int InitInstance();
  int ExitInstance();

  std::mutex m_DeviceLock;
  std::mutex ScheduleLock;
  std::mutex TriggerLock;
};

extern COV_SentinelApp theApp;

}  // namespace vimra
