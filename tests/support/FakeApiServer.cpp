#include "tests/support/FakeApiServer.h"

#include <sys/socket.h>

namespace {

std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

std::string Key(const std::string& method, const std::string& path) {
  return method + " " + path;
}

}  // namespace

FakeApiServer::~FakeApiServer() {
  {
    std::lock_guard lock(FMutex);
    FStopped = true;
  }
  FStopping.notify_all();
  FListener.Stop();
}

std::string FakeApiServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(Port()) + "/";
}

void FakeApiServer::SetReply(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(FMutex);
  auto& queue = FReplies[Key(method, path)];
  queue.clear();
  queue.push_back(std::move(reply));
}

void FakeApiServer::AddReply(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(FMutex);
  FReplies[Key(method, path)].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeApiServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}


void FakeApiServer::Serve(UniqueFd connection) {
  RequestReader reader(connection.Get(), FListener.WakeFd());
  while (const std::optional<RecordedRequest> request = reader.Next()) {
    const FakeReply reply = NextReply(*request);
    if (reply.AfterReply == ConnectionEnd::DropUnanswered || !PauseUnlessStopping(reply.Delay))
      return;
    const bool sent = WriteReply(connection.Get(), reply, [this](std::chrono::milliseconds pause) {
      return PauseUnlessStopping(pause);
    });
    if (!sent || reply.AfterReply != ConnectionEnd::KeepAlive) break;
  }
  ::shutdown(connection.Get(), SHUT_WR);
}

FakeReply FakeApiServer::NextReply(const RecordedRequest& request) {
  std::lock_guard lock(FMutex);
  FRequests.push_back(request);
  auto found = FReplies.find(Key(request.Method, PathOf(request.Target)));
  if (found == FReplies.end() || found->second.empty()) {
    FakeReply missing;
    missing.Status = 404;
    missing.Body = "No reply scripted for " + request.Method + " " + request.Target;
    return missing;
  }
  std::deque<FakeReply>& queue = found->second;
  FakeReply reply = queue.front();
  if (queue.size() > 1) queue.pop_front();
  return reply;
}

bool FakeApiServer::PauseUnlessStopping(std::chrono::milliseconds delay) {
  std::unique_lock lock(FMutex);
  return !FStopping.wait_for(lock, delay, [this] { return FStopped; });
}
