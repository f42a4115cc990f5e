#include "Castline.h"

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

serving::ConnectionLimits Castline::DefaultConnectionLimits() {
  serving::ConnectionLimits limits;
  limits.overall = serving::OverallConnectionLimit();
  limits.perAddress = 128;
  return limits;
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
