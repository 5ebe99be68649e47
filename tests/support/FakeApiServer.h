#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests. Each request is answered with the
// reply scripted for its method and path (the query is ignored for matching) and recorded
// as it arrived, headers in wire order. Several replies scripted for one method and path
// are used one per request; the last one then answers every further request. A request
// without a script gets 404. A connection stays open for further requests unless its
// reply's AfterReply says otherwise, and the server counts the connections it accepted.
//
// Each connection is served on a thread of its own; the destructor stops the server,
// cuts short any scripted delay and joins every thread.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FakeHttpMessages.h"
#include "tests/support/FakeHttpWire.h"

class FakeApiServer {
 public:
  FakeApiServer();
  ~FakeApiServer();
  FakeApiServer(const FakeApiServer&) = delete;
  FakeApiServer& operator=(const FakeApiServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;

  // Makes `reply` the only reply for `method` and `path`.
  void SetReply(const std::string& method, const std::string& path, FakeReply reply);
  // Queues `reply` after those already scripted for `method` and `path`.
  void AddReply(const std::string& method, const std::string& path, FakeReply reply);

  std::vector<RecordedRequest> Requests() const;
  // How many connections clients have opened to the server so far.
  int AcceptedConnections() const;

 private:
  void AcceptLoop();
  void Serve(UniqueFd connection);
  FakeReply NextReply(const RecordedRequest& request);
  bool PauseUnlessStopping(std::chrono::milliseconds delay);

  UniqueFd FListener;
  UniqueFd FWakeRead;
  UniqueFd FWakeWrite;
  int FPort = 0;

  mutable std::mutex FMutex;
  std::condition_variable FStopping;
  bool FStopped = false;
  std::map<std::string, std::deque<FakeReply>> FReplies;
  std::vector<RecordedRequest> FRequests;
  int FAccepted = 0;
  std::vector<std::thread> FConnections;
  std::thread FAcceptor;
};

// A port on 127.0.0.1 on which nothing listens: bound once by the system, then released.
int RefusedLocalPort();
