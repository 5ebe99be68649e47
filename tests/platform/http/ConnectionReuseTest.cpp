// Requests keep and share their connections: one after another they talk over one kept
// connection, nothing of one request leaks into the next on it, and a connection that
// failed or timed out is never used again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "tests/support/FakeApiServer.h"

namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

class ConnectionReuseTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& path) const { return Server.BaseUrl() + path; }
  HttpResponse Get(const std::string& path) {
    return HttpClient().Execute(HttpRequest("GET", Url(path)));
  }

  FakeApiServer Server;
};

TEST_F(ConnectionReuseTest, RequestsOneAfterAnotherShareOneConnectionAndNothingElse) {
  FakeReply withCookie{200, {{"Set-Cookie", "session=abc; Path=/"}}, "posted"};
  Server.SetReply("POST", "/v1/responses", withCookie);
  Server.SetReply("DELETE", "/v1/files/f", {200, {}, "deleted"});
  Server.SetReply("GET", "/v1/models", {200, {}, "models"});

  // Each request after another kind of request, so that an option one request sets
  // (its body, its method, a cookie it was given) would show in the next.
  HttpRequest post("POST", Url("v1/responses"));
  post.AddHeader("Content-Type", "application/json");
  post.SetBody("{\"input\":\"x\"}");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(HttpClient().Execute(post).Body(), "posted");
    EXPECT_EQ(Get("v1/models").Body(), "models");
    EXPECT_EQ(HttpClient().Execute(HttpRequest("DELETE", Url("v1/files/f"))).Body(), "deleted");
    EXPECT_EQ(Get("v1/models").Body(), "models");
  }

  EXPECT_EQ(Server.AcceptedConnections(), 1);
  const std::vector<RecordedRequest> requests = Server.Requests();
  ASSERT_THAT(requests, SizeIs(12));
  for (const RecordedRequest& sent : requests) {
    SCOPED_TRACE(sent.Method + " " + sent.Target);
    EXPECT_FALSE(sent.HasHeader("Cookie"));
    if (sent.Method == "POST") {
      EXPECT_EQ(sent.Body, "{\"input\":\"x\"}");
    } else {
      EXPECT_THAT(sent.Body, IsEmpty());
      EXPECT_FALSE(sent.HasHeader("Content-Length"));
      EXPECT_FALSE(sent.HasHeader("Content-Type"));
    }
  }
}

TEST_F(ConnectionReuseTest, ACookieStillFollowsItsOwnRequestsRedirect) {
  FakeReply redirect = FakeReply::Redirect("/landed");
  redirect.Headers.push_back({"Set-Cookie", "step=1; Path=/"});
  Server.SetReply("GET", "/start", redirect);
  Server.SetReply("GET", "/landed", {200, {}, "here"});

  EXPECT_EQ(Get("start").Body(), "here");
  EXPECT_EQ(Get("start").Body(), "here");

  const std::vector<RecordedRequest> requests = Server.Requests();
  ASSERT_THAT(requests, SizeIs(4));
  EXPECT_EQ(requests[1].Header("Cookie"), "step=1");
  EXPECT_FALSE(requests[2].HasHeader("Cookie"));  // a new request starts without cookies
  EXPECT_EQ(Server.AcceptedConnections(), 1);
}

TEST_F(ConnectionReuseTest, RequestsFromSeveralThreadsUseAConnectionPerThreadAtMost) {
  constexpr int Threads = 3;
  constexpr int RequestsPerThread = 8;
  for (int t = 0; t < Threads; ++t) {
    const std::string path = "/t" + std::to_string(t);
    Server.SetReply("GET", path, {200, {}, "reply" + path});
  }

  std::vector<std::vector<std::string>> bodies(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < RequestsPerThread; ++i) {
        try {
          bodies[t].push_back(Get("t" + std::to_string(t)).Body());
        } catch (const Exception& error) {
          bodies[t].push_back(error.Message());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < Threads; ++t) {
    EXPECT_THAT(bodies[t], ::testing::Each("reply/t" + std::to_string(t))) << "thread " << t;
  }
  EXPECT_GE(Server.AcceptedConnections(), 1);
  EXPECT_LE(Server.AcceptedConnections(), Threads);
  EXPECT_THAT(Server.Requests(), SizeIs(Threads * RequestsPerThread));
}

// Each case: a first request that ends its connection in some way, then a request that
// must succeed with its own reply on a new connection.
struct BrokenConnectionCase {
  const char* name;
  std::function<void(FakeApiServer&)> script;  // replies for GET /a, in turn
  bool firstFails;
  int responseTimeoutMs;
};

FakeReply Answer(const std::string& body, ConnectionEnd end = ConnectionEnd::KeepAlive) {
  FakeReply reply{200, {}, body};
  reply.AfterReply = end;
  return reply;
}

TEST(ConnectionReuseFailureTest, AConnectionThatFailedOrEndedIsNotUsedAgain) {
  const BrokenConnectionCase cases[] = {
      {"the server ends the kept connection without saying so",
       [](FakeApiServer& server) {
         server.AddReply("GET", "/a", Answer("first", ConnectionEnd::CloseSilently));
       },
       false, HttpClient::DefaultTimeoutMs},
      {"the server says it closes the connection",
       [](FakeApiServer& server) {
         server.AddReply("GET", "/a", Answer("first", ConnectionEnd::Close));
       },
       false, HttpClient::DefaultTimeoutMs},
      {"the server drops the connection without answering",
       [](FakeApiServer& server) {
         server.AddReply("GET", "/a", Answer("never sent", ConnectionEnd::DropUnanswered));
       },
       true, HttpClient::DefaultTimeoutMs},
      {"the reply comes after the request timed out",
       [](FakeApiServer& server) {
         FakeReply late = Answer("late reply of the first request");
         late.Delay = std::chrono::milliseconds(2500);
         server.AddReply("GET", "/a", late);
       },
       true, 300},
  };
  for (const BrokenConnectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApiServer server;
    c.script(server);
    server.AddReply("GET", "/a", Answer("second"));

    HttpClient client;
    client.SetResponseTimeout(c.responseTimeoutMs);
    const HttpRequest request("GET", server.BaseUrl() + "a");
    if (c.firstFails) {
      EXPECT_THROW(client.Execute(request), EHttpTransportError);
    } else {
      EXPECT_EQ(client.Execute(request).Body(), "first");
    }
    // The second request must not read what is left of the first one's connection.
    EXPECT_EQ(HttpClient().Execute(request).Body(), "second");
    EXPECT_EQ(server.AcceptedConnections(), 2);
    // And from now on that new connection is kept.
    EXPECT_EQ(HttpClient().Execute(request).Body(), "second");
    EXPECT_EQ(server.AcceptedConnections(), 2);
  }
}

}  // namespace
