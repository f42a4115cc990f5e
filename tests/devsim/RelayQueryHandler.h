// The relay server's channel query: "SYSTEM QUERY KEY" lines up to "END",
// answered with the configured reply text in one write, then closed.
#pragma once

#include "DevSim.h"

namespace vimra::devsim {

class RelayQueryHandler : public ProtocolHandler {
 public:
  bool Accepts(const std::string& firstLine) const override;
  void Serve(Connection& conn, DevSim& sim) override;
};

}  // namespace vimra::devsim
