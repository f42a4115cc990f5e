// Runs on the connections' threads (and the event channel's writer thread);
// DeviceState::mutex guards the device's settings, EventChannel::mutex the
// order of the event channel's writes. Neither is held while another lock
// of the simulator is taken.
#include "ControlHandler.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Connection.h"
#include "TalkCommand.h"

namespace vimra::devsim {

namespace {

constexpr size_t kMaxControlRequest = 8192;
constexpr int kRegions = 16;
constexpr int kDefaultPicture = 128;

// The settings a device keeps per channel.
struct ChannelState {
  int picture[3] = {kDefaultPicture, kDefaultPicture, kDefaultPicture};
  bool motionDetection = false;
  int enable[kRegions] = {};
  int rect[kRegions][4] = {};
};

struct DeviceState {
  std::mutex mutex;
  std::map<long long, ChannelState> channels;
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

McRequest ParseRequest(const std::string& text) {
  McRequest r;
  r.text = text;
  size_t start = 0;
  size_t end = text.find('\n');
  r.firstLine = text.substr(0, end);
  if (r.firstLine.rfind("CMD:", 0) == 0) r.name = r.firstLine.substr(4, r.firstLine.find(' ') - 4);
  while (end != std::string::npos) {
    start = end + 1;
    end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (line.empty() || line[0] != '@') continue;
    std::vector<std::string> fields;
    size_t pos = 1;
    for (;;) {
      const size_t at = line.find('@', pos);
      fields.push_back(line.substr(pos, at == std::string::npos ? at : at - pos));
      if (at == std::string::npos) break;
      pos = at + 1;
    }
    if (!fields.empty() && fields.back().empty()) fields.pop_back();  // a closing "@"
    r.lines.push_back(std::move(fields));
  }
  return r;
}

std::string FormatReply(const McReply& reply) {
  std::string text = reply.firstLine + "\n";
  for (const auto& row : reply.rows) {
    for (long long v : row) text += "@" + std::to_string(v);
    text += reply.closingAt ? "@\n" : "\n";
  }
  return text + "END\n";
}

// A command that reads or changes one channel's settings.
class SettingsCommand : public ControlCommand {
 public:
  explicit SettingsCommand(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) final {
    McReply reply{r.firstLine, {}, false, 2};
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      Answer(r, r.Number(0, 0), r.Number(0, 1), state_->channels[r.Number(0, 1)], reply);
    }
    SendMcReply(conn, sim.Options(), reply);
  }

 protected:
  // Fills the reply (status in column 2 unless changed) under the lock.
  virtual void Answer(const McRequest& r, long long op, long long channel, ChannelState& c, McReply& reply) = 0;

 private:
  std::shared_ptr<DeviceState> state_;
};

// VCTRL: op 1 reads the picture values, 2 and 4 set them, 3 restores the
// defaults.
class VctrlCommand : public SettingsCommand {
 public:
  using SettingsCommand::SettingsCommand;

 protected:
  void Answer(const McRequest& r, long long op, long long channel, ChannelState& c, McReply& reply) override {
    reply.closingAt = true;
    if (op == 1) {
      reply.rows = {{op, channel, c.picture[0], c.picture[1], c.picture[2]}};
      reply.statusColumn = -1;
    } else if (op == 2 || op == 3 || op == 4) {
      for (int i = 0; i < 3; ++i)
        c.picture[i] = op == 3 ? kDefaultPicture : static_cast<int>(r.Number(0, 2 + i) & 0xFF);
      reply.rows = {{op, channel, 1}};
    } else {
      reply.rows = {{op, channel, 0}};
    }
  }
};

// ALARM: op 1 resets an alarm output.
class AlarmCommand : public ControlCommand {
 public:
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) override {
    const long long op = r.Number(0, 0);
    SendMcReply(conn, sim.Options(), McReply{r.firstLine, {{op, r.Number(0, 1), op == 1 ? 1 : 0}}, false, 2});
  }
};

// MD: op 3 and 4 switch motion detection on and off, op 2 reads the 16
// regions, 16 lines of op 1 store them.
class MdCommand : public SettingsCommand {
 public:
  using SettingsCommand::SettingsCommand;

 protected:
  void Answer(const McRequest& r, long long op, long long channel, ChannelState& c, McReply& reply) override {
    long long status = 1;
    if (op == 3 || op == 4) {
      c.motionDetection = op == 3;
    } else if (op == 2) {
      for (int i = 0; i < kRegions; ++i)
        reply.rows.push_back({2, channel, i, c.enable[i], c.rect[i][0], c.rect[i][1], c.rect[i][2], c.rect[i][3]});
      reply.statusColumn = -1;
      return;
    } else if (op == 1 && r.lines.size() == static_cast<size_t>(kRegions)) {
      for (size_t line = 0; line < r.lines.size(); ++line) {
        const long long region = r.Number(line, 2, -1);
        if (region < 0 || region >= kRegions) {
          status = 0;
          continue;
        }
        c.enable[region] = static_cast<int>(r.Number(line, 3));
        for (int k = 0; k < 4; ++k) c.rect[region][k] = static_cast<int>(r.Number(line, 4 + k));
      }
    } else {
      status = 0;
    }
    reply.rows = {{op, channel, status, 0, 0, 0, 0, 0}};
  }
};

class PtzCommand : public ControlCommand {
 public:
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) override {
    SendMcReply(conn, sim.Options(), McReply{r.firstLine, {{r.Number(0, 0), r.Number(0, 1), 1}}, false, 2});
  }
};

// DOORSTATE: op 1 asks for the door's state (fourth number), op 2 locks
// (third number 1) or unlocks (0); the fifth number is the result.
class DoorStateCommand : public ControlCommand {
 public:
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) override {
    const DevSimOptions o = sim.Options();
    const long long op = r.Number(0, 0);
    const long long lock = op == 2 ? r.Number(0, 2) : 0;
    const bool known = op == 1 || (op == 2 && (lock == 0 || lock == 1));
    SendMcReply(conn, o, McReply{r.firstLine, {{op, 0, lock, o.doorOpen, known ? 1 : 0, 0}}, true, 4});
  }
};

// RING (the siren) and POWER (the power output): the first number switches
// on (1) or off (0); the third number of the answer is the result.
class OutputCommand : public ControlCommand {
 public:
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) override {
    const long long on = r.Number(0, 0, -1);
    const bool known = on == 0 || on == 1;
    SendMcReply(conn, sim.Options(), McReply{r.firstLine, {{on, 0, known ? 1 : 0, 0}}, true, 2});
  }
};

// ALIVE: registers the event channel of a playing RTSP session, then
// answers its keep-alives and writes the event script of the options.
class AliveCommand : public ControlCommand {
 public:
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) override {
    const DevSimOptions o = sim.Options();
    const std::string session = r.lines.empty() || r.lines[0].empty() ? std::string() : r.lines[0][0];
    const long long channel = r.Number(0, 1);
    const bool accepted = sim.IsSessionPlaying(session);
    SendMcReply(conn, o, McReply{"CMD:ALIVE MCTP/1.0 CS", {{1, channel, accepted ? 1 : 0}}, false, 2});
    const bool registered =
        accepted && (o.controlFault == ControlFault::kNone || o.controlFault == ControlFault::kSplitReply);
    if (registered) RunChannel(conn, sim, o, channel);
  }

 private:
  // The script's writes never cut into a keep-alive answer, nor an answer
  // into a message that the script splits over writes.
  struct EventChannel {
    std::mutex mutex;
    std::condition_variable cv;
    bool midMessage = false;
    bool ending = false;
  };

  static void RunChannel(Connection& conn, DevSim& sim, const DevSimOptions& o, long long channel) {
    EventChannel ch;
    std::thread writer([&] {
      std::unique_lock<std::mutex> lock(ch.mutex);
      for (const EventWrite& w : o.events) {
        if (ch.cv.wait_for(lock, std::chrono::milliseconds(w.delayMs), [&] { return ch.ending; })) return;
        conn.Write(w.bytes);
        ch.midMessage = !EndsWith(w.bytes, "END\n");
        ch.cv.notify_all();
      }
      ch.midMessage = false;
      ch.cv.notify_all();
    });
    const std::string answer = "CMD:ALIVE MCTP/1.0 CS\n@1@" + std::to_string(channel) + "@1\nEND\n";
    std::string keepAlive;
    while (conn.ReadUntil("END\n", &keepAlive, kMaxControlRequest)) {
      sim.LogRequest(keepAlive);
      std::unique_lock<std::mutex> lock(ch.mutex);
      ch.cv.wait(lock, [&] { return !ch.midMessage; });
      conn.Write(answer);
    }
    {
      std::lock_guard<std::mutex> lock(ch.mutex);
      ch.ending = true;
    }
    ch.cv.notify_all();
    writer.join();
  }
};

}  // namespace

long long McRequest::Number(size_t line, size_t field, long long fallback) const {
  if (line >= lines.size() || field >= lines[line].size()) return fallback;
  const std::string& text = lines[line][field];
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  return text.empty() || *end || errno ? fallback : v;
}

bool SendMcReply(Connection& conn, const DevSimOptions& o, McReply reply) {
  if (o.controlFault == ControlFault::kWrongLineCount && !reply.rows.empty()) reply.rows.pop_back();
  if (o.controlFault == ControlFault::kExtraLine && !reply.rows.empty()) reply.rows.push_back(reply.rows.back());
  if (o.controlFault == ControlFault::kBadStatus && reply.statusColumn >= 0) {
    for (auto& row : reply.rows)
      if (static_cast<size_t>(reply.statusColumn) < row.size()) row[static_cast<size_t>(reply.statusColumn)] = 0;
  }
  const std::string text = FormatReply(reply);
  if (o.controlFault != ControlFault::kSplitReply) return conn.Write(text);
  const size_t half = text.size() / 2;
  if (!conn.Write(text.substr(0, half))) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return conn.Write(text.substr(half));
}

ControlHandler::ControlHandler() {
  auto state = std::make_shared<DeviceState>();
  AddCommand("VCTRL", std::make_unique<VctrlCommand>(state));
  AddCommand("ALARM", std::make_unique<AlarmCommand>());
  AddCommand("MD", std::make_unique<MdCommand>(state));
  AddCommand("PTZ", std::make_unique<PtzCommand>());
  AddCommand("ALIVE", std::make_unique<AliveCommand>());
  AddCommand("TALK", MakeTalkCommand());
  AddCommand("DOORSTATE", std::make_unique<DoorStateCommand>());
  AddCommand("RING", std::make_unique<OutputCommand>());
  AddCommand("POWER", std::make_unique<OutputCommand>());
}

ControlHandler::~ControlHandler() = default;

void ControlHandler::AddCommand(const std::string& name, std::unique_ptr<ControlCommand> command) {
  commands_[name] = std::move(command);
}

bool ControlHandler::Accepts(const std::string& firstLine) const { return firstLine.rfind("CMD:", 0) == 0; }

void ControlHandler::Serve(Connection& conn, DevSim& sim) {
  std::string text;
  if (!conn.ReadUntil("END\n", &text, kMaxControlRequest)) return;
  sim.LogRequest(text);
  const McRequest request = ParseRequest(text);
  // At its arrival, whether it is answered or not.
  if (request.name == "PTZ")
    sim.LogPtz(
        PtzEntry{request.Number(0, 0), request.Number(0, 1), request.Number(0, 2), std::chrono::steady_clock::now()});
  const DevSimOptions o = sim.Options();
  if (o.silent || o.controlFault == ControlFault::kSilent) {
    conn.DrainUntilClosed();
    return;
  }
  if (o.controlFault == ControlFault::kAcceptThenClose) return;
  if (o.controlDelayMs > 0) {
    // The client sends nothing more, so the read ends at the deadline, at
    // the client's close or at the simulator's stop.
    conn.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(o.controlDelayMs));
    std::string more;
    conn.ReadUntil("END\n", &more, kMaxControlRequest);
    conn.SetDeadline(std::chrono::steady_clock::time_point{});
  }
  auto it = commands_.find(request.name);
  if (it != commands_.end()) it->second->Serve(request, conn, sim);
  // A command the device does not know is not answered: the connection ends.
}

std::string MotionEvent(int channel, const std::vector<MotionRegion>& regions) {
  std::string text = "CMD:MD MCTP/1.0 CS\n";
  for (const MotionRegion& m : regions) {
    text += "@" + std::to_string(channel) + "@1@" + std::to_string(m.region) + "@" + std::to_string(m.left) + "@" +
            std::to_string(m.top) + "@" + std::to_string(m.right) + "@" + std::to_string(m.bottom) + "@0\n";
  }
  return text + "END\n";
}

std::string AlarmEvent(int input) { return "CMD:ALARM MCTP/1.0 CS\n@2@" + std::to_string(input) + "\nEND\n"; }

}  // namespace vimra::devsim
