// A two-way talk session with the device of a live client: its own TCP
// connection, a send thread for the microphone and a receive thread for the
// device's voice, reconnecting until stopped.
//
// Talk is not built yet: a session never starts.
#pragma once

namespace vimra::vidlink {

struct ClientContext;

class CTalk2VS {
 public:
  explicit CTalk2VS(ClientContext* ctx) : ctx_(ctx) {}
  // True when the talk thread started.
  bool Start() { return false; }
  // Ends the session: stop flag, wake, close the socket, join.
  void Stop() {}

 private:
  ClientContext* ctx_;
};

}  // namespace vimra::vidlink
