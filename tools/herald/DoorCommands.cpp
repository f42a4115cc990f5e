/*
 * Carries out the door, siren and power commands, one short TCP exchange each. The public calls
 * build a request text. Exchange resolves the host, then opens and connects a socket with the
 * given time-outs. It sends, receives once and parses the reply's middle line, and the caller then
 * checks the result field. ResolveHostAddr, McTcpOpen, McTcpConnect and McTcpClose are the steps
 * Exchange runs in that order. No state survives a call: each exchange opens and closes its own
 * connection.
 */
#include "DoorCommands.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "LineReader.h"
#include "NetUtil.h"

namespace vimra::herald {

namespace {

// Each buffer below has one byte more than this, so a full receive of 1024 bytes still leaves room
// for the terminator.
constexpr size_t kReplyMax = 1024;

// One exchange: connect, send the request in one call, receive once, and
// read the second of exactly three reply lines into `count` numbers.
bool Exchange(const char* host, uint16_t port, const McTimeouts& timeouts, const char* request, int32_t* values,
              int count) {
  McTcpConnection connection;
  if (!McTcpOpen(&connection, timeouts)) return false;
  in_addr address{};
  // The socket is already open here, so a failed resolve or connect must still close it before
  // returning.
  if (!ResolveHostAddr(host, &address) || !McTcpConnect(&connection, address, port)) {
    McTcpClose(&connection);
    return false;
  }
  char reply[kReplyMax + 1];
  ssize_t got = 0;
  // The && keeps ReceiveOnce from running after a failed send. With a single receive, a reply that
  // arrives in several segments is parsed from its first part only.
  bool ok =
      connection.socket.SendAll(request, std::strlen(request)) && connection.socket.ReceiveOnce(reply, kReplyMax, &got);
  if (ok) {
    // got is at most kReplyMax, so this index stays inside reply.
    reply[got] = '\0';
    LineReader reader;
    LineReaderInit(&reader, reply);
    char line[kReplyMax + 1];
    // The first LineReaderNext skips the first line, and the second leaves the middle line in
    // line. That line must then yield exactly count numbers.
    ok = LineReaderCount(&reader) == 3 && LineReaderNext(&reader, line, sizeof line) &&
         LineReaderNext(&reader, line, sizeof line) && ScanAtNumbers(line, values, count) == count;
  }
  McTcpClose(&connection);
  return ok;
}

int DoorExchange(const char* host, uint16_t port, const McTimeouts& timeouts, int op, int lock, int32_t* values) {
  char request[96];
  std::snprintf(request, sizeof request, "CMD:DOORSTATE MCTP/1.0 CS\n@%d@%d@%d@%d@%d@%d@\nEND\n", op, 0, lock, 0, 0, 0);
  // values stays filled for the caller: the query reads the state from values[3].
  return Exchange(host, port, timeouts, request, values, 6) && values[4] == 1;
}

int OutputExchange(const char* host, uint16_t port, const char* name, int on) {
  char request[96];
  // name is put in as given, followed by the two blanks. The 96-byte buffer holds the request for
  // RING and POWER with room to spare.
  std::snprintf(request, sizeof request, "CMD:%s  MCTP/1.0 CS\n@%d@%d@%d@%d@\nEND\n", name, on, 0, 0, 0);
  int32_t values[4] = {};
  // values[2] is the result field of the four-number reply.
  return Exchange(host, port, kCommandTimeouts, request, values, 4) && values[2] == 1;
}

}  // namespace

bool ResolveHostAddr(const char* host, in_addr* address) {
  if (!host || !*host) return false;
  if (std::strspn(host, "0123456789.") == std::strlen(host)) {
    // A text of digits and dots is an address; one that is no valid
    // address, the any-address and the broadcast address reach no device.
    if (inet_aton(host, address) == 0) return false;
    return address->s_addr != htonl(INADDR_ANY) && address->s_addr != htonl(INADDR_NONE);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first result is used. The hints limit results to IPv4, so ai_addr is a sockaddr_in.
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool McTcpOpen(McTcpConnection* connection, const McTimeouts& timeouts) {
  return connection->socket.Create(timeouts.connectMs, timeouts.sendMs, timeouts.receiveMs, AF_INET);
}

bool McTcpConnect(McTcpConnection* connection, const in_addr& address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = address;
  to.sin_port = htons(port);
  return connection->socket.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void McTcpClose(McTcpConnection* connection) {
  // Exchange runs this on every path, including after a failed connect, so it must work on a
  // socket that never connected.
  connection->socket.Shutdown();
  connection->socket.Close();
}

int QueryDoorState(const char* host, uint16_t port, int* doorState) {
  int32_t values[6] = {};
  *doorState = kDoorQueryFailed;
  if (!DoorExchange(host, port, kDoorQueryTimeouts, 1, 0, values)) return 0;
  *doorState = values[3] == 1 ? kDoorOpen : kDoorClosed;
  return 1;
}

int SetDoorLock(const char* host, uint16_t port, int lock) {
  int32_t values[6] = {};
  return DoorExchange(host, port, kCommandTimeouts, 2, lock, values);
}

int SetSiren(const char* host, uint16_t port, int on) { return OutputExchange(host, port, "RING", on); }

int SetPower(const char* host, uint16_t port, int on) { return OutputExchange(host, port, "POWER", on); }

}  // namespace vimra::herald
