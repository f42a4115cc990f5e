// devsim: a simulated camera on 127.0.0.1 for trying the programs without a
// device and for tests that want it in a separate process. Prints
// "devsim listening on 127.0.0.1:PORT" once it accepts connections and runs
// until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DevSim.h"
#include "DiscoveryResponder.h"
#include "MediaStreamer.h"
#include "Pusher.h"
#include "WebEndpoint.h"
#include "WirelessPage.h"

int main(int argc, char** argv) {
  using namespace vimra::devsim;
  DevSimOptions options;
  uint16_t port = 8554;
  std::string error;
  bool help = false;
  if (!ParseDevSimArgs(argc, argv, &options, &port, &error, &help)) {
    std::fprintf(stderr, "devsim: %s\n%s", error.c_str(), DevSimUsage());
    return 2;
  }
  if (help) {
    std::fputs(DevSimUsage(), stdout);
    return 0;
  }
  // The signals are taken by sigwait below, not by a handler on some thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  DevSim sim(options);
  sim.SetStreamerFactory(MediaStreamerFactory(sim));
  // The web server listens on the RTSP port minus 2000 (80 for 554), as the
  // programs derive it; with --port 0 both ports are picked as a free pair.
  // Without the web port the camera still runs.
  WebEndpoint web(sim);
  web.AddPage(std::make_unique<WirelessPage>());
  web.AddPage(std::make_unique<MaintenancePage>());
  const int webPort = port == 554 ? 80 : port - 2000;
  bool webStarted = false;
  if (port == 0) {
    webStarted = StartWithWeb(sim, web);
  } else {
    if (!sim.Start(port)) {
      std::fprintf(stderr, "devsim: cannot listen on 127.0.0.1:%u\n", port);
      return 1;
    }
    webStarted = webPort > 0 && web.Start(static_cast<uint16_t>(webPort));
  }
  if (port == 0 && !webStarted && !sim.Start(0)) {
    std::fprintf(stderr, "devsim: cannot listen on 127.0.0.1\n");
    return 1;
  }
  if (!webStarted) std::fprintf(stderr, "devsim: no web server: its port is not free\n");
  Pusher pusher(options.pushFrom);
  if (!options.pushTarget.empty()) {
    const size_t colon = options.pushTarget.rfind(':');
    const int pushPort = std::atoi(options.pushTarget.c_str() + colon + 1);
    if (pushPort <= 0 || pushPort > 65535 ||
        !pusher.StartStream(options, options.pushTarget.substr(0, colon), static_cast<uint16_t>(pushPort))) {
      std::fprintf(stderr, "devsim: cannot push to %s from %s\n", options.pushTarget.c_str(), options.pushFrom.c_str());
      return 1;
    }
  }
  // Discovery on every interface, beside other devices on the same port.
  // Without it the camera still runs.
  DiscoveryIdentity identity;
  identity.rtspPort = sim.Port();
  identity.httpPort = webStarted ? web.Port() : 0;
  DiscoveryResponder discovery(identity);
  if (options.discoveryPort > 0 &&
      !discovery.Start("0.0.0.0", static_cast<uint16_t>(options.discoveryPort), /*joinGroup=*/true))
    std::fprintf(stderr, "devsim: no discovery: UDP port %d is not free\n", options.discoveryPort);
  std::printf("devsim listening on 127.0.0.1:%u\n", sim.Port());
  if (webStarted) std::printf("devsim web on 127.0.0.1:%u\n", web.Port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&signals, &sig);
  discovery.Stop();
  web.Stop();
  sim.Stop();
  return 0;
}
