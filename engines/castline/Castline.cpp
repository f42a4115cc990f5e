#include "Castline.h"

#include <cstddef>
#include <mutex>

#include "Engine.h"

namespace vimra::castline {

Castline::Castline() : engine_(std::make_unique<Engine>()) {}

Castline::~Castline() { engine_->Stop(); }

void Castline::SetQueryCallback(QueryFunction callback) { engine_->SetQueryCallback(std::move(callback)); }

int32_t Castline::ServerRun(const TransmitRunConfig& config) { return engine_->Run(config); }

void Castline::ServerStop() { engine_->Stop(); }

uint16_t Castline::ListenPort() const { return engine_->Port(); }

int32_t Castline::SetSourceLimitedConn(int32_t sourceId, int32_t most) { return engine_->SetLimit(sourceId, most); }

int32_t Castline::StopSource(int32_t sourceId) { return engine_->StopSource(sourceId); }

int32_t Castline::StopClient(uintptr_t wParam, intptr_t lParam) { return engine_->StopClient(wParam, lParam); }

int32_t Castline::GetSourceClientCount(int32_t sourceId, int32_t* count) {
  return engine_->ClientCount(sourceId, count);
}

void Castline::SetClientQueueLimit(size_t bytes) { engine_->SetQueueLimit(bytes); }

void Castline::SetConnectionLimits(const serving::ConnectionLimits& limits) { engine_->SetConnectionLimits(limits); }

namespace {

// The most connections one client PC of the suite holds through the relay
// at a time, as its stream library opens them:
//  - 16 monitors (the client's most) of 36 panes;
//  - a pane's device may play two of its streams at once: the live view on
//    one and the recording on the other (the play and record stream
//    settings of a device differ; a device handed over by the search tool
//    gets the sub stream for its view);
//  - each stream is an RTSP connection and its event channel, a "CMD:ALIVE"
//    connection that stays open while the stream plays;
//  - 6 alarm pop-up players, a stream each;
//  - a talk connection per monitor (each screen talks to one device);
//  - short ones: the control requests of its window (one at a time), the
//    relay query before each (re)connection of a stream, and connections
//    that have ended on the client's side but not yet on the relay's.
constexpr size_t kMonitors = 16;
constexpr size_t kPanesPerMonitor = 36;
constexpr size_t kStreamsPerPane = 2;
constexpr size_t kConnectionsPerStream = 2;
constexpr size_t kPopupPlayers = 6;
constexpr size_t kTalks = kMonitors;
constexpr size_t kShortConnections = 36;
constexpr size_t kLargestClient = kMonitors * kPanesPerMonitor * kStreamsPerPane * kConnectionsPerStream +
                                  kPopupPlayers * kConnectionsPerStream + kTalks + kShortConnections;

// What a connection holds at most: an RTSP connection its socket and
// thread and, as the only client of its source, the source's upstream to
// the device and the source's thread; a "CMD:" connection its socket, its
// own connection to the device and its thread; a relay query its socket and
// thread.
constexpr serving::ConnectionCost kConnectionCost{2, 2};

// One pane of a client with both its streams, a control request and talk:
// an address holding fewer is still taken once the busy ones have filled
// the shared room.
constexpr size_t kFewConnections = 8;

}  // namespace

serving::ConnectionLimits Castline::DefaultConnectionLimits() {
  return serving::LimitsFromBudgets(kConnectionCost, kLargestClient, kFewConnections);
}

namespace {
// The process's engine; its calls come from the host's one thread.
std::unique_ptr<Castline>& ProcessEngine() {
  static std::unique_ptr<Castline> engine;
  return engine;
}
}  // namespace

int32_t OVTransmitLibSetup() {
  if (!ProcessEngine()) ProcessEngine() = std::make_unique<Castline>();
  return 0;
}

int32_t OVTransmitLibClose() {
  ProcessEngine().reset();
  return 0;
}

int32_t OVTransmitSetQueryCallback(TransmitQueryCallback callback) {
  if (!ProcessEngine()) return -1;
  ProcessEngine()->SetQueryCallback(callback ? QueryFunction(callback) : QueryFunction());
  return 0;
}

int32_t OVTransmitServerRun(const TransmitRunConfig* config) {
  return ProcessEngine() && config ? ProcessEngine()->ServerRun(*config) : kRunFailed;
}

int32_t OVTransmitServerStop() {
  if (!ProcessEngine()) return -1;
  ProcessEngine()->ServerStop();
  return 0;
}

int32_t OVTransmitSetSourceLimitedConn(int32_t sourceId, int32_t most) {
  return ProcessEngine() ? ProcessEngine()->SetSourceLimitedConn(sourceId, most) : -1;
}

int32_t OVTransmitStopSource(int32_t sourceId) { return ProcessEngine() ? ProcessEngine()->StopSource(sourceId) : -1; }

int32_t OVTransmitStopClient(uintptr_t wParam, intptr_t lParam) {
  return ProcessEngine() ? ProcessEngine()->StopClient(wParam, lParam) : -1;
}

int32_t OVTransmitGetSourceClientCount(int32_t sourceId, int32_t* count) {
  return ProcessEngine() ? ProcessEngine()->GetSourceClientCount(sourceId, count) : -1;
}

Castline* OVTransmitEngine() { return ProcessEngine().get(); }

}  // namespace vimra::castline
