// A stand-in until the login window exists: start-up and the user switch
// take the first super user, exit is confirmed.
#include "Login.h"

#include "COV_SentinelApp.h"
#include "Database.h"

namespace vimra {

int RunLoginDialog(LoginMode mode, QWidget* /*parent*/) {
  if (mode == LoginMode::kConfirmExit) return 1;
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(),
                         "SELECT [USERNAME], [RIGHT] FROM [USER] WHERE [RIGHT] = 0 ORDER BY [ID]") ||
      rs.IsEOF())
    return 0;
  theApp.m_strCurUser = rs.Text("USERNAME");
  theApp.m_strCurPassword.clear();
  theApp.m_nCurRight = rs.Int("RIGHT");
  return 1;
}

}  // namespace vimra
