#pragma once
// A local port that takes connections and never answers: a request sent there stays in flight
// until its own time-out, however fast the machine, where a closed port would fail it at once.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace farm::testing {

class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // Listening without accepting: the kernel completes the handshakes, nobody reads.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(fd_, 64) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  std::string apiUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace farm::testing
