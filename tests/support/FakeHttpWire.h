#pragma once
// HTTP/1.1 on a connected socket, for the fake API server: reads the requests of one
// connection (headers in wire order, a Content-Length or chunked body) and writes scripted
// replies.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/FakeHttpMessages.h"

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : FFd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : FFd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return FFd; }
  int Release();

 private:
  int FFd = -1;
};

// Waits up to the given time; false when the server stops meanwhile.
using PauseFn = std::function<bool(std::chrono::milliseconds)>;

// Reads the requests of one connection in turn; bytes that arrive early wait for the next.
class RequestReader {
 public:
  RequestReader(int socket, int wakeFd) : FSocket(socket), FWake(wakeFd) {}

  // The next request. Gives nothing when the peer closes or stalls, the request is
  // malformed, or `wakeFd` becomes readable (the server is stopping).
  std::optional<RecordedRequest> Next();

  // The text up to `marker`, which is consumed too.
  bool ReadUntil(std::string_view marker, std::size_t limit, std::string& out);
  bool ReadExactly(std::size_t count, std::string& out);

 private:
  bool Fill();

  int FSocket;
  int FWake;
  std::string FBuffer;
  std::string FRaw;  // the bytes of the request being read
};

// Writes `reply` and returns true once it is sent; false when the peer has gone or
// `pause` said stop. The reply announces "Connection: close" unless its connection is
// kept open.
bool WriteReply(int socket, const FakeReply& reply, const PauseFn& pause);
