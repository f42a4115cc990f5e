/*
 * Reads the query up to the END line (at most 4096 bytes) and logs it. Then, when silent, it reads
 * until the peer closes; otherwise it writes the configured reply.
 */
#include "RelayQueryHandler.h"

#include "Connection.h"

namespace vimra::devsim {

bool RelayQueryHandler::Accepts(const std::string& firstLine) const {
  return firstLine == "SYSTEM QUERY KEY\n" || firstLine == "SYSTEM QUERY KEY\r\n";
}

void RelayQueryHandler::Serve(Connection& conn, DevSim& sim) {
  std::string query;
  if (!conn.ReadUntil("END\n", &query, 4096)) return;
  sim.LogRequest(query);
  const DevSimOptions o = sim.Options();
  if (o.silent)
    conn.DrainUntilClosed();
  else
    conn.Write(o.relayReply);
}

}  // namespace vimra::devsim
