#include "tests/support/TlsRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <csignal>

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace {

// Lets a unique_ptr release OpenSSL objects through their own free functions.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Context = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using Session = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;
using File = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS relay: ") + what + " failed");
}

void AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  // Issuer and subject are the same certificate, as it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  Require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "certificate extension");
}

// A self-signed certificate for 127.0.0.1, valid for a day, that is its own CA.
Certificate MakeCertificate(EVP_PKEY* key) {
  Certificate certificate(X509_new());
  Require(certificate != nullptr, "certificate");
  X509* c = certificate.get();
  // Version value 2 means X.509 v3, which extensions require. Validity runs from a minute before
  // now to a day after.
  Require(X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), 1) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(c), -60) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(c), 24 * 60 * 60) != nullptr &&
              X509_set_pubkey(c, key) == 1,
          "certificate fields");
  X509_NAME* name = X509_get_subject_name(c);
  Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                     0) == 1 &&
              X509_set_issuer_name(c, name) == 1,
          "certificate name");
  // CA:TRUE lets a client trust this certificate as its own root, and the IP subject name matches
  // a connection to 127.0.0.1.
  AddExtension(c, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(c, NID_subject_alt_name, "IP:127.0.0.1");
  Require(X509_sign(c, key, EVP_sha256()) > 0, "certificate signature");
  return certificate;
}

// Returns an empty UniqueFd when the socket or the connect fails, which Relay treats as failure.
UniqueFd ConnectLoopback(int port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (socket.Get() < 0 ||
      ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return {};
  const int on = 1;
  ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

// Loops until every byte is written; any SSL_write result of 0 or less gives false.
bool WriteAll(SSL* ssl, std::string_view bytes) {
  while (!bytes.empty()) {
    const int written = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

struct TlsRelay::Tls {
  Context Ctx;
};

TlsRelay::TlsRelay(int plainPort, const std::filesystem::path& certificateFile)
    : FPlainPort(plainPort), FTls(std::make_unique<Tls>()) {
  Key key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "key generation");
  const Certificate certificate = MakeCertificate(key.get());

  File file(BIO_new_file(certificateFile.c_str(), "w"));
  Require(file && PEM_write_bio_X509(file.get(), certificate.get()) == 1, "writing the certificate");
  // Closing the file here flushes the PEM before the constructor goes on.
  file.reset();

  FTls->Ctx.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* ctx = FTls->Ctx.get();
  Require(ctx != nullptr && SSL_CTX_use_certificate(ctx, certificate.get()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx, key.get()) == 1,
          "server context");
}

// Stopping first joins every Relay thread while FTls and the counters still exist.
TlsRelay::~TlsRelay() { FListener.Stop(); }

std::string TlsRelay::BaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(FListener.Port()) + "/";
}

void TlsRelay::Relay(UniqueFd client) {
  // OpenSSL writes to the socket with write(), which raises SIGPIPE once the client has
  // gone (it does, when it refuses the certificate); blocked here, the write just fails.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  Session ssl(SSL_new(FTls->Ctx.get()));
  // A failed handshake, such as a client refusing the certificate, ends the connection quietly;
  // clearing the error queue keeps its errors from lingering on this thread.
  if (!ssl || SSL_set_fd(ssl.get(), client.Get()) != 1 || SSL_accept(ssl.get()) != 1) {
    ERR_clear_error();
    return;
  }
  ++FHandshakes;
  if (SSL_session_reused(ssl.get()) == 1) ++FResumed;
  const UniqueFd plain = ConnectLoopback(FPlainPort);
  if (plain.Get() < 0) return;

  char buffer[16384];
  for (;;) {
    // Data OpenSSL has already decrypted does not make the socket readable, so poll only when
    // nothing is pending; otherwise go straight to SSL_read.
    if (SSL_pending(ssl.get()) == 0) {
      pollfd fds[3] = {{client.Get(), POLLIN, 0},
                       {plain.Get(), POLLIN, 0},
                       {FListener.WakeFd(), POLLIN, 0}};
      // A readable wake fd means the listener is stopping, and the relay ends.
      if (::poll(fds, 3, -1) <= 0 || fds[2].revents != 0) break;
      // Data from the plain server is forwarded first; when only the client is readable, control
      // falls through to SSL_read.
      if (fds[1].revents != 0) {
        const ssize_t got = ::recv(plain.Get(), buffer, sizeof buffer, 0);
        if (got <= 0 || !WriteAll(ssl.get(), std::string_view(buffer, static_cast<std::size_t>(got))))
          break;
        continue;
      }
    }
    const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
    // SSL_read gives 0 or less once the client closes or fails, which ends the relay like a failed
    // send to the plain server.
    if (got <= 0 || !SendAll(plain.Get(), std::string_view(buffer, static_cast<std::size_t>(got))))
      break;
  }
  // Sends close_notify; both sockets close on return, so the plain server sees the connection end
  // too.
  SSL_shutdown(ssl.get());
  ERR_clear_error();
}
