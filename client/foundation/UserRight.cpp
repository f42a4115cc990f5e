// A first form of the right check: the mask is read from table USER at each
// call. The refusal texts and message boxes come with the user windows.
#include "UserRight.h"

#include "COV_SentinelApp.h"
#include "Database.h"

namespace vimra {

int CheckUserRight(uint32_t right, int /*showMessage*/) {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [OPERATE] FROM [USER] WHERE [USERNAME] = ?",
                         {theApp.m_strCurUser}) ||
      rs.IsEOF())
    return 0;
  return (rs.Field("OPERATE").AsUInt32() & right) != 0 ? 1 : 0;
}

}  // namespace vimra
