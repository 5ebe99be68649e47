#pragma once
// What the fake API server answers and what it records, in the terms of the wire.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HttpClient.h"

// What becomes of the connection once a request has been read.
enum class ConnectionEnd {
  KeepAlive,       // the reply is sent and the connection waits for the next request
  Close,           // the reply says "Connection: close", and the connection is closed after it
  CloseSilently,   // closed after the reply without saying so (a server ending an idle connection)
  DropUnanswered,  // closed at once, the request unanswered
};

// One scripted reply. With BodyPieces the body is sent chunked, one piece per chunk with
// a short pause between them (Body is then ignored); otherwise Body goes out whole with
// a Content-Length. A scripted Content-Length or Transfer-Encoding header is sent as is.
struct FakeReply {
  FakeReply() = default;
  FakeReply(int status, std::vector<HttpHeader> headers = {}, std::string body = {})
      : Status(status), Headers(std::move(headers)), Body(std::move(body)) {}

  int Status = 200;
  std::vector<HttpHeader> Headers;
  std::string Body;
  std::chrono::milliseconds Delay{0};  // wait before answering at all
  std::vector<std::string> BodyPieces;
  ConnectionEnd AfterReply = ConnectionEnd::KeepAlive;

  static FakeReply Redirect(std::string location, int status = 302);
};

// One request as it arrived.
struct RecordedRequest {
  std::string Method;
  std::string Target;                // path with query, as sent
  std::vector<HttpHeader> Headers;   // in wire order; a value keeps its trailing blanks
  std::string Body;                  // decoded when it came chunked
  std::string Raw;                   // the bytes of this request as they arrived

  // The value of the first header of that name (ASCII case-insensitive); "" when none.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  std::vector<std::string> HeaderNames() const;
};
