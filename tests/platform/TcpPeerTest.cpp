// The owner of the other end of a loopback TCP connection, found among many
// open and closed connections, for peers held by a program, waiting in a
// listener's queue, or closed. Where the tests run as root, a child process
// of another user holds one end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "TcpPeer.h"
#include "TestSupport.h"

using namespace vimra;

namespace {

using vimra::test::OtherUserProcess;
constexpr uid_t kOtherUser = OtherUserProcess::kUid;

sockaddr_in Loopback(uint16_t port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

uint16_t PortOf(int fd, bool peer = false) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (peer)
    getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length);
  else
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

int Listener(int backlog = 1024) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback();
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(fd, backlog), 0);
  return fd;
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(port);
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  return fd;
}

}  // namespace

TEST(LoopbackPeerOwner, TheRightOwnerAmongManySockets) {
  const int listener = Listener();
  const uint16_t port = PortOf(listener);
  // A table of many connections: closed ones (their remains, owner 0) and
  // open ones of this user.
  for (int i = 0; i < 500; ++i) {
    const int client = Connect(port);
    const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(client);
    close(server);
  }
  std::vector<int> clients, servers;
  for (int i = 0; i < 300; ++i) {
    clients.push_back(Connect(port));
    servers.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  }
  // One end of one more connection held by another user.
  std::unique_ptr<OtherUserProcess> other;
  int fromOther = -1;
  if (geteuid() == 0) {
    other = std::make_unique<OtherUserProcess>(
        [port](const OtherUserProcess::Report& report) { report(PortOf(Connect(port))); });
    const std::optional<uint32_t> otherPort = other->Next();
    ASSERT_TRUE(otherPort);
    fromOther = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_EQ(PortOf(fromOther, true), *otherPort);
  }

  for (size_t i = 0; i < clients.size(); i += 37) {
    EXPECT_EQ(LoopbackPeerOwner(clients[i]), geteuid()) << i;
    EXPECT_EQ(LoopbackPeerOwner(servers[i]), geteuid()) << i;
  }
  if (fromOther >= 0) {
    EXPECT_EQ(LoopbackPeerOwner(fromOther), kOtherUser);
    close(fromOther);
  }
  for (int fd : clients) close(fd);
  for (int fd : servers) close(fd);
  close(listener);
}

TEST(LoopbackPeerOwner, AWaitingConnectionBelongsToItsListener) {
  // Not accepted yet: no program holds the peer, its listener's user owns it.
  const int mine = Listener(4);
  const int client = Connect(PortOf(mine));
  EXPECT_EQ(LoopbackPeerOwner(client), geteuid());
  close(client);
  close(mine);

  if (geteuid() != 0) GTEST_SKIP() << "another user's listener needs root";
  OtherUserProcess other([](const OtherUserProcess::Report& report) { report(PortOf(Listener(4))); });
  const std::optional<uint32_t> port = other.Next();
  ASSERT_TRUE(port);
  const int toOther = Connect(static_cast<uint16_t>(*port));
  EXPECT_EQ(LoopbackPeerOwner(toOther), kOtherUser);
  close(toOther);
}

TEST(LoopbackPeerOwner, ClosedPeersAndOtherSocketsTellNoOwner) {
  const int listener = Listener();
  const int client = Connect(PortOf(listener));
  const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_EQ(LoopbackPeerOwner(server), geteuid());
  // Closed by its program: what is left of it belongs to nobody.
  close(client);
  EXPECT_EQ(LoopbackPeerOwner(server), std::nullopt);
  close(server);

  const int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(LoopbackPeerOwner(unconnected), std::nullopt);
  EXPECT_EQ(LoopbackPeerOwner(listener), std::nullopt);
  close(unconnected);
  close(listener);

  // The exact socket only: a listener on the address is not a connection.
  const int quiet = Listener();
  EXPECT_EQ(FindTcpSocket(Loopback(PortOf(quiet)), Loopback(1)), std::nullopt);
  sockaddr_in none{};
  none.sin_family = AF_INET;
  const std::optional<TcpSocketInfo> found = FindTcpSocket(Loopback(PortOf(quiet)), none);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->state, TCP_LISTEN);
  EXPECT_EQ(found->uid, geteuid());
  close(quiet);
}
