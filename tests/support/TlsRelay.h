#pragma once
// HTTPS in front of a local plain-HTTP server, for tests and benchmarks: accepts TLS on
// 127.0.0.1 with a throwaway self-signed certificate made for 127.0.0.1, and relays each
// TLS connection to a connection of its own to the plain server, so that a connection the
// plain server keeps or closes is kept or closed on the TLS side too. It counts the
// handshakes, and those that resumed an earlier TLS session.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/FakeApiServer.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"

class TlsRelay {
 public:
  // Writes the certificate (PEM) to `certificateFile`, for a client to trust.
  TlsRelay(int plainPort, const std::filesystem::path& certificateFile);
  ~TlsRelay();
  TlsRelay(const TlsRelay&) = delete;
  TlsRelay& operator=(const TlsRelay&) = delete;

  // "https://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  int Handshakes() const { return FHandshakes; }
  int ResumedHandshakes() const { return FResumed; }

 private:
  struct Tls;
  void Relay(UniqueFd client);

  int FPlainPort;
  std::unique_ptr<Tls> FTls;
  std::atomic<int> FHandshakes{0};
  std::atomic<int> FResumed{0};
  // Last: it serves connections from its construction on, with everything above in place.
  LoopbackListener FListener{[this](UniqueFd client) { Relay(std::move(client)); }};
};

// The fake API server behind HTTPS, with its certificate the only one the HTTP client
// trusts (SSL_CERT_FILE) while this lives.
struct FakeHttpsServer {
  FakeApiServer Server;
  ScratchDir Dir;
  TlsRelay Tls{Server.Port(), Dir / "test-ca.pem"};
  ScopedEnv TrustIt{"SSL_CERT_FILE", (Dir / "test-ca.pem").string()};
};
