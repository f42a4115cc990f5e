// The door, siren and power commands of the devices' "MCTP/1.0" control
// protocol: one short exchange per operation on a fresh TCP connection to
// the device's RTSP host and port. The request is three lines sent in one
// send; the reply, read with one receive of at most 1024 bytes, must be
// exactly three lines, of which the second carries the numbers:
//
//   door state query  "CMD:DOORSTATE MCTP/1.0 CS\n@1@0@0@0@0@0@\nEND\n"
//   unlock / lock     the same with 2,0,0,... / 2,0,1,...
//                     reply "@a@b@c@state@result@f@": result 1 is done, the
//                     query's state 1 is open, any other value closed
//   siren on / off    "CMD:RING  MCTP/1.0 CS\n@1@0@0@0@\nEND\n" (0 for off)
//   power on / off    "CMD:POWER  MCTP/1.0 CS\n@1@0@0@0@\nEND\n"
//                     reply "@a@b@result@d@": result 1 is done
//
// (RING and POWER have two blanks before "MCTP/1.0", as devices expect.)
// The calls block the caller for at most the sum of their time-outs.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "TcpRequestSocket.h"

namespace vimra::herald {

// Connect, send and receive time-outs of one exchange, in milliseconds.
struct McTimeouts {
  int connectMs;
  int sendMs;
  int receiveMs;
};
inline constexpr McTimeouts kDoorQueryTimeouts{1000, 1000, 1000};
inline constexpr McTimeouts kCommandTimeouts{2000, 3000, 3000};

// Door states of a device record; the query gives 0 or 1.
inline constexpr int kDoorUnknown = -2;
inline constexpr int kDoorQueryFailed = -1;
inline constexpr int kDoorClosed = 0;
inline constexpr int kDoorOpen = 1;

// The IPv4 address of a host: a text of digits and dots is read as dotted
// decimal, anything else is looked up by name. False, and nothing to
// connect to, for a name that does not resolve and for an empty host, an
// address that is not a valid dotted quad, 0.0.0.0 or 255.255.255.255.
bool ResolveHostAddr(const char* host, in_addr* address);

// One exchange's connection.
struct McTcpConnection {
  vidlink::TcpRequestSocket socket;
};
// A TCP socket with the send and receive time-outs set (the connect
// time-out is kept for McTcpConnect); false, with nothing open, when either
// option cannot be set.
bool McTcpOpen(McTcpConnection* connection, const McTimeouts& timeouts);
// Connects within the connect time-out; the socket stays blocking.
bool McTcpConnect(McTcpConnection* connection, const in_addr& address, uint16_t port);
// Shuts the connection down both ways and closes it.
void McTcpClose(McTcpConnection* connection);

// 1 with *doorState 0 (closed) or 1 (open); 0 on any failure, with
// *doorState -1.
int QueryDoorState(const char* host, uint16_t port, int* doorState);
// lock 0 unlocks, 1 locks. 1 when the device answered with result 1.
int SetDoorLock(const char* host, uint16_t port, int lock);
// on 1 switches on, 0 off. 1 when the device answered with result 1.
int SetSiren(const char* host, uint16_t port, int on);
int SetPower(const char* host, uint16_t port, int on);

}  // namespace vimra::herald
