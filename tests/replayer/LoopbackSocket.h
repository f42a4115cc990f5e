// Plain sockets on 127.0.0.1 for the scripted servers of the record player
// tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace vimra::test {

// A listening socket on a port the system picks (*port). Connections queue
// until someone accepts them.
inline int ListenLoopback(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  listen(fd, 16);
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  *port = ntohs(at.sin_port);
  return fd;
}

// A port nobody listens on: bound once, then closed.
inline uint16_t ClosedLoopbackPort() {
  uint16_t port = 0;
  close(ListenLoopback(&port));
  return port;
}

// Reads exactly `length` bytes; false at the peer's close, an error or a
// pause of timeoutMs (a failure bound).
inline bool ReadExact(int fd, void* buffer, size_t length, int timeoutMs = 10000) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t got = 0; got < length;) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return false;
    const ssize_t n = recv(fd, p + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vimra::test
