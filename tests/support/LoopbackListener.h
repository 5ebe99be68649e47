#pragma once
// A TCP listener on 127.0.0.1, on a port the system picks, that serves each connection it
// accepts on a thread of its own and counts them. Stop (or the destructor) makes WakeFd
// readable for every serving thread to notice, and joins them all.

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/FakeHttpWire.h"

class LoopbackListener {
 public:
  using Serve = std::function<void(UniqueFd connection)>;

  // Listening already when this returns: `serve` may be called at once.
  explicit LoopbackListener(Serve serve);
  ~LoopbackListener() { Stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Port() const { return FPort; }
  // Readable once the listener stops; serving threads poll it beside their connection.
  int WakeFd() const { return FWakeRead.Get(); }
  int Accepted() const;
  void Stop();

 private:
  void AcceptLoop();

  Serve FServe;
  UniqueFd FSocket;
  UniqueFd FWakeRead;
  UniqueFd FWakeWrite;
  int FPort = 0;
  mutable std::mutex FMutex;
  int FAccepted = 0;
  std::vector<std::thread> FConnections;
  std::thread FAcceptor;
};

// A TCP socket bound to 127.0.0.1 on a port the system picks; gives the port too.
UniqueFd BindLoopback(int& port);

// A port on 127.0.0.1 on which nothing listens: bound once by the system, then released.
int RefusedLocalPort();
