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

}  // namespace
