/*
 * Reads HTTP/1.1 requests from one socket and writes scripted replies. RequestReader keeps
 * unconsumed bytes in FBuffer, and every byte ReadUntil or ReadExactly consumes is also appended
 * to FRaw, which becomes the request's Raw. Fill waits in poll on both the socket and the wake
 * descriptor, and gives up on the idle limit or a stop. Next reads the head up to the blank line,
 * parses it, then reads a chunked or Content-Length body under the size caps. WriteReply builds
 * the status line and headers, adding framing when the script gives none.
 */
#include "tests/support/FakeHttpWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Text.h"

// Guards against self-assignment, then closes the descriptor held before taking the other one.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) ::close(FFd);
    FFd = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (FFd >= 0) ::close(FFd);
}

// Leaves -1 behind so the destructor closes nothing.
int UniqueFd::Release() { return std::exchange(FFd, -1); }

namespace {

// A test client that says nothing for this long is given up.
constexpr int IdleLimitMs = 10000;
// 1 << 20 is 1,048,576 bytes for a head and 1 << 28 is 268,435,456 bytes for a body.
constexpr std::size_t HeadLimit = 1 << 20;
constexpr std::size_t BodyLimit = std::size_t(1) << 28;
constexpr std::chrono::milliseconds PieceGap{50};

// At most 15 digits, so the value stays below 16^15 = 2^60 and cannot wrap a 64-bit size_t. Signs,
// blanks and "0x" are rejected, and "1A" in base 16 gives 26.
std::optional<std::size_t> ParseSize(std::string_view text, int base) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

bool ParseHead(const std::string& head, RecordedRequest& request) {
  // If the head has no CRLF, it is only the request line: npos makes substr take all of it, and
  // the header loop never runs.
  std::size_t lineStart = head.find("\r\n");
  const std::string_view requestLine = std::string_view(head).substr(0, lineStart);
  const std::size_t space1 = requestLine.find(' ');
  // The target lies between the first and the last space, and the text after the last space must
  // begin with "HTTP/1.".
  const std::size_t space2 = requestLine.rfind(' ');
  if (space1 == std::string_view::npos || space2 <= space1 ||
      !requestLine.substr(space2 + 1).starts_with("HTTP/1."))
    return false;
  request.Method = requestLine.substr(0, space1);
  request.Target = requestLine.substr(space1 + 1, space2 - space1 - 1);

  // Each pass takes one header line. Leading blanks of the value are dropped and trailing ones
  // kept, while a line without a colon, or with an empty name, fails the whole head.
  while (lineStart != std::string::npos) {
    lineStart += 2;
    const std::size_t lineEnd = head.find("\r\n", lineStart);
    const std::string_view line = std::string_view(head).substr(
        lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
    lineStart = lineEnd;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    request.Headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return true;
}

// A size line may hold up to 1024 bytes, and extensions after ';' are ignored, so "1a;x=y" gives
// 26. The running total is checked against BodyLimit before the data is read.
bool ReadChunkedBody(RequestReader& reader, std::string& body) {
  for (;;) {
    std::string sizeLine;
    if (!reader.ReadUntil("\r\n", 1024, sizeLine)) return false;
    const std::optional<std::size_t> size =
        ParseSize(Trim(std::string_view(sizeLine).substr(0, sizeLine.find(';'))), 16);
    if (!size || body.size() + *size > BodyLimit) return false;
    if (*size == 0) break;
    std::string end;
    // The limit of 2 together with the empty check demands that CRLF follow the chunk data
    // directly.
    if (!reader.ReadExactly(*size, body) || !reader.ReadUntil("\r\n", 2, end) || !end.empty())
      return false;
  }
  // The "-" start value makes the loop run once. Trailer lines are read and discarded up to the
  // empty line that ends the body.
  for (std::string trailer = "-"; !trailer.empty();) {
    if (!reader.ReadUntil("\r\n", HeadLimit, trailer)) return false;
  }
  return true;
}

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; the send timeout
    // set on accept ends a stalled send.
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Any status not listed goes out with the phrase "Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

bool HasHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& header) { return SameText(header.Name, name); });
}

// Lowercase hex with no prefix, as chunk sizes are written: 26 gives "1a".
std::string Hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

}  // namespace

bool RequestReader::ReadUntil(std::string_view marker, std::size_t limit, std::string& out) {
  std::size_t found;
  while ((found = FBuffer.find(marker)) == std::string::npos) {
    // The limit is checked only while the marker is missing, so the buffer can pass it by up to
    // one recv of 16384 bytes before the read fails.
    if (FBuffer.size() > limit || !Fill()) return false;
  }
  out = FBuffer.substr(0, found);
  FRaw.append(FBuffer, 0, found + marker.size());
  FBuffer.erase(0, found + marker.size());
  return true;
}

bool RequestReader::ReadExactly(std::size_t count, std::string& out) {
  while (FBuffer.size() < count) {
    if (!Fill()) return false;
  }
  out.append(FBuffer, 0, count);
  FRaw.append(FBuffer, 0, count);
  FBuffer.erase(0, count);
  return true;
}

bool RequestReader::Fill() {
  pollfd fds[2] = {{FSocket, POLLIN, 0}, {FWake, POLLIN, 0}};
  // A timeout, a poll error, or a readable wake pipe all end the read; the wake byte is never
  // consumed, so each reader sees it.
  if (::poll(fds, 2, IdleLimitMs) <= 0 || fds[1].revents != 0) return false;
  char chunk[16384];
  const ssize_t got = ::recv(FSocket, chunk, sizeof chunk, 0);
  // A return of 0 means the peer closed the connection.
  if (got <= 0) return false;
  FBuffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::optional<RecordedRequest> RequestReader::Next() {
  // Bytes already buffered for the next request stay in FBuffer; only the raw record starts
  // afresh.
  FRaw.clear();
  RecordedRequest request;
  std::string head;
  if (!ReadUntil("\r\n\r\n", HeadLimit, head) || !ParseHead(head, request)) return std::nullopt;

  // Transfer-Encoding is checked first, so chunked framing wins over a Content-Length; a request
  // with neither has an empty body.
  if (SameText(Trim(request.Header("Transfer-Encoding")), "chunked")) {
    if (!ReadChunkedBody(*this, request.Body)) return std::nullopt;
  } else if (request.HasHeader("Content-Length")) {
    const std::optional<std::size_t> length = ParseSize(Trim(request.Header("Content-Length")), 10);
    if (!length || *length > BodyLimit || !ReadExactly(*length, request.Body)) return std::nullopt;
  }
  request.Raw = std::move(FRaw);
  return request;
}

bool WriteReply(int socket, const FakeReply& reply, const PauseFn& pause) {
  const bool chunked = !reply.BodyPieces.empty();
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.Status) + " " + ReasonPhrase(reply.Status) + "\r\n";
  for (const HttpHeader& header : reply.Headers) head += header.Name + ": " + header.Value + "\r\n";
  // Scripted headers go first, then framing only if the script set none, then "Connection: close"
  // for Close.
  if (!HasHeader(reply.Headers, "Content-Length") && !HasHeader(reply.Headers, "Transfer-Encoding"))
    head += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
  if (reply.AfterReply == ConnectionEnd::Close) head += "Connection: close\r\n";
  head += "\r\n";

  // Without pieces, head and body are sent in one buffer.
  if (!chunked) return SendAll(socket, head + reply.Body);
  if (!SendAll(socket, head)) return false;
  bool first = true;
  for (const std::string& piece : reply.BodyPieces) {
    if (piece.empty()) continue;  // an empty chunk would end the body
    // The pause comes between pieces, never before the first. If the server stops during a pause,
    // the reply is cut off unfinished.
    if (!first && !pause(PieceGap)) return false;
    first = false;
    if (!SendAll(socket, Hex(piece.size()) + "\r\n" + piece + "\r\n")) return false;
  }
  // The zero-size chunk and the empty trailer end the body. When every piece was empty, this is
  // all that follows the head.
  return SendAll(socket, "0\r\n\r\n");
}
