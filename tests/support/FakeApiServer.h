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
#include <vector>

#include "tests/support/FakeHttpMessages.h"
#include "tests/support/FakeHttpWire.h"
#include "tests/support/LoopbackListener.h"

class FakeApiServer {
 public:
  FakeApiServer() = default;
  ~FakeApiServer();
  FakeApiServer(const FakeApiServer&) = delete;
  FakeApiServer& operator=(const FakeApiServer&) = delete;

  int Port() const { return FListener.Port(); }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;

  // Makes `reply` the only reply for `method` and `path`.
  void SetReply(const std::string& method, const std::string& path, FakeReply reply);
  // Queues `reply` after those already scripted for `method` and `path`.
  void AddReply(const std::string& method, const std::string& path, FakeReply reply);

  std::vector<RecordedRequest> Requests() const;
  // How many connections clients have opened to the server so far.
  int AcceptedConnections() const { return FListener.Accepted(); }

 private:
  void Serve(UniqueFd connection);
  FakeReply NextReply(const RecordedRequest& request);
  bool PauseUnlessStopping(std::chrono::milliseconds delay);

  mutable std::mutex FMutex;
  std::condition_variable FStopping;
  bool FStopped = false;
  std::map<std::string, std::deque<FakeReply>> FReplies;
  std::vector<RecordedRequest> FRequests;
  // Last: it serves connections from its construction on, with everything above in place.
  LoopbackListener FListener{[this](UniqueFd connection) { Serve(std::move(connection)); }};
};
