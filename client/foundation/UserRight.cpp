#include "UserRight.h"

#include "AppMessage.h"
#include "COV_SentinelApp.h"
#include "Database.h"
#include "LangPack.h"

namespace vimra {

int CheckUserRight(uint32_t right, int showMessage) {
  db::Recordset rs;
  // Read at every call and never cached: a change in the user manager holds
  // from the logged-in user's next command on.
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [OPERATE] FROM [USER] WHERE [USERNAME] = ? ORDER BY [ID]",
                         {theApp.m_strCurUser})) {
    AppMessageBox(lang::GetLangString(193));
    return 0;
  }
  const db::FieldValue& operate = rs.Field("OPERATE");
  if (rs.IsEOF() || operate.IsNull()) return 0;
  if ((operate.AsUInt32() & right) != 0) return 1;
  if (showMessage) AppMessageBox(lang::GetLangString(191));
  return 0;
}

}  // namespace vimra
