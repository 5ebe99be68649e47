// The HTTP client over TLS, against the fake API server behind a local TLS front with a
// throwaway certificate: which certificates it trusts, and the TLS connections and
// sessions that requests share.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "tests/support/TlsRelay.h"

namespace {

class HttpsTest : public ::testing::Test {
 protected:
  HttpsTest() { Https.Server.SetReply("GET", "/a", {200, {}, "secret"}); }
  HttpRequest Request() const { return HttpRequest("GET", Https.Tls.BaseUrl() + "a"); }

  FakeHttpsServer Https;
};

TEST_F(HttpsTest, RequestsOneAfterAnotherShareOneHandshake) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(HttpClient().Execute(Request()).Body(), "secret");
  EXPECT_EQ(Https.Tls.Handshakes(), 1);
  EXPECT_EQ(Https.Server.AcceptedConnections(), 1);
}

TEST_F(HttpsTest, OnlyTheNamedBundleIsTrusted) {
  ScratchDir other;
  FakeApiServer otherServer;
  const TlsRelay otherTls(otherServer.Port(), other / "other-ca.pem");
  const std::optional<std::string> cases[] = {
      std::nullopt,                            // the system's bundle
      (other / "other-ca.pem").string(),       // another private CA
      (other / "missing.pem").string(),        // no bundle at all
  };
  for (const std::optional<std::string>& bundle : cases) {
    SCOPED_TRACE(bundle.value_or("(unset)"));
    ScopedEnv trust("SSL_CERT_FILE", bundle);
    EXPECT_THROW(HttpClient().Execute(Request()), EHttpTransportError);
  }
  EXPECT_THAT(Https.Server.Requests(), ::testing::IsEmpty());
}

TEST_F(HttpsTest, AConnectionOpenedAfterAFailureResumesTheTlsSession) {
  FakeReply late{200, {}, "late"};
  late.Delay = std::chrono::milliseconds(2500);
  Https.Server.SetReply("GET", "/slow", late);

  EXPECT_EQ(HttpClient().Execute(Request()).Body(), "secret");
  HttpClient impatient;
  impatient.SetResponseTimeout(300);
  EXPECT_THROW(impatient.Execute(HttpRequest("GET", Https.Tls.BaseUrl() + "slow")),
               EHttpTransportError);
  // The timed-out connection is closed with everything of its client; the next request
  // connects anew but skips the full handshake.
  EXPECT_EQ(HttpClient().Execute(Request()).Body(), "secret");
  EXPECT_EQ(Https.Tls.Handshakes(), 2);
  EXPECT_EQ(Https.Tls.ResumedHandshakes(), 1);
}

// A request sent encrypted follows redirects to HTTPS only: one to a plain address fails
// before anything reaches it, whatever the redirect's status.
TEST_F(HttpsTest, ARedirectToPlainHttpIsNotFollowed) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(Https.Server.Port()) + "/plain";
  Https.Server.SetReply("POST", "/plain", {200, {}, "in clear"});
  Https.Server.SetReply("POST", "/tls", {200, {}, "still encrypted"});
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    Https.Server.SetReply("POST", "/to-plain", FakeReply::Redirect(plain + "?k=v", status));
    HttpRequest request("POST", Https.Tls.BaseUrl() + "to-plain");
    request.SetBody("the students' texts");
    try {
      HttpClient().Execute(request);
      ADD_FAILURE() << "the redirect to " << plain << " was followed";
    } catch (const EHttpTransportError& error) {
      EXPECT_THAT(error.Message(), ::testing::HasSubstr("not HTTPS (" + plain + ")"));
    }
  }
  for (const RecordedRequest& seen : Https.Server.Requests()) EXPECT_EQ(seen.Target, "/to-plain");

  Https.Server.SetReply("POST", "/to-tls", FakeReply::Redirect(Https.Tls.BaseUrl() + "tls", 307));
  HttpRequest request("POST", Https.Tls.BaseUrl() + "to-tls");
  request.SetBody("the students' texts");
  EXPECT_EQ(HttpClient().Execute(request).Body(), "still encrypted");
}

}  // namespace
