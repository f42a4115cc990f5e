// "MCTP/1.0" control requests as a device answers them on its RTSP port: a
// first line "CMD:<name> ...", lines of "@"-separated numbers, "END". Each
// command name has one ControlCommand; VCTRL, ALARM, MD, PTZ, ALIVE (the
// event channel), TALK (two-way talk, TalkCommand.h) and the door, siren
// and power outputs (DOORSTATE, RING, POWER) are built in. Every request is logged;
// DevSimOptions::controlFault makes the answers go wrong on purpose.
//
// Threads: each connection's thread serves its requests; the event channel
// adds a writer thread for the event script, joined before the connection
// ends. The device's settings (picture values, motion detection, regions)
// are shared by all connections under their own lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DevSim.h"

namespace vimra::devsim {

// One received control message.
struct McRequest {
  std::string text;       // first line through "END\n"
  std::string name;       // "VCTRL" of "CMD:VCTRL MCTP/1.0 CS"
  std::string firstLine;  // without its line feed
  // The "@" fields of each line between the first and "END".
  std::vector<std::vector<std::string>> lines;
  // A field as a number; `fallback` when it is absent or not a number.
  long long Number(size_t line, size_t field, long long fallback = 0) const;
};

// A reply in the message form: the first line, one line of numbers per row
// ("@a@b@c", with a closing "@" when `closingAt`), "END". The fault of the
// options is applied: a row left out, the status (row column
// `statusColumn`, -1 for none) made 0, or the text split over two writes.
struct McReply {
  std::string firstLine;
  std::vector<std::vector<long long>> rows;
  bool closingAt = false;
  int statusColumn = -1;
};
bool SendMcReply(Connection& conn, const DevSimOptions& options, McReply reply);

class ControlCommand {
 public:
  virtual ~ControlCommand() = default;
  // Answers the connection's first request on its thread; may keep the
  // connection for more (the event channel, talk) until it ends.
  virtual void Serve(const McRequest& request, Connection& conn, DevSim& sim) = 0;
};

class ControlHandler : public ProtocolHandler {
 public:
  ControlHandler();
  ~ControlHandler() override;
  void AddCommand(const std::string& name, std::unique_ptr<ControlCommand> command);
  bool Accepts(const std::string& firstLine) const override;
  void Serve(Connection& conn, DevSim& sim) override;

 private:
  std::map<std::string, std::unique_ptr<ControlCommand>> commands_;  // fixed once serving
};

// A device's motion report: one line per region (a region may come twice).
struct MotionRegion {
  int region = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};
std::string MotionEvent(int channel, const std::vector<MotionRegion>& regions);
// A device's alarm-input report.
std::string AlarmEvent(int input);

}  // namespace vimra::devsim
