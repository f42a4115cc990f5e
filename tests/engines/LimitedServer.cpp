// The relay or the record file server in a program of its own, for the
// servers' cases that run it under limits set before it starts (a user of
// its own and a thread limit): a forked copy of a test program with threads
// could not run a server.
//
//   limited_server relay|depot [--unbounded]
//
// Listens on 127.0.0.1 at a port the system picks, with the default
// connection caps or, with --unbounded, caps beyond any budget; a
// connection's first request may take a minute, so that a crowd holds its
// connections. Prints the port as a line (0 when the server did not
// start), then runs until its standard input closes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include "Castline.h"
#include "OVDepot.h"
#include "ServerLimits.h"

namespace {

void WaitForInputEnd() {
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0 || errno == EINTR) {}
}

vimra::serving::ConnectionLimits Limits(vimra::serving::ConnectionLimits limits, bool unbounded) {
  if (unbounded) limits = {100000, 100000};
  limits.requestMs = 60 * 1000;
  return limits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool unbounded = argc > 2 && std::strcmp(argv[2], "--unbounded") == 0;
  unsigned port = 0;
  if (std::strcmp(argv[1], "relay") == 0) {
    vimra::castline::Castline relay;
    relay.SetConnectionLimits(Limits(vimra::castline::Castline::DefaultConnectionLimits(), unbounded));
    vimra::castline::TransmitRunConfig config;
    std::strcpy(config.listenAddress, "127.0.0.1");
    if (relay.ServerRun(config) == 0) port = relay.ListenPort();
    std::printf("%u\n", port);
    std::fflush(stdout);
    if (port != 0) WaitForInputEnd();
    relay.ServerStop();
  } else if (std::strcmp(argv[1], "depot") == 0) {
    vimra::COVDepot depot;
    depot.SetConnectionLimits(Limits(vimra::COVDepot::DefaultConnectionLimits(), unbounded));
    if (depot.StartService(0, "127.0.0.1")) port = depot.ServicePort();
    std::printf("%u\n", port);
    std::fflush(stdout);
    if (port != 0) WaitForInputEnd();
    depot.StopService();
  } else {
    return 2;
  }
  return port != 0 ? 0 : 1;
}
