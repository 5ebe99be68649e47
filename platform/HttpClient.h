#pragma once
// HTTPS client on libcurl. One HttpClient executes one request. HTTP error statuses come
// back as normal replies; transport failures raise EHttpTransportError with curl's message.
// TLS certificates are always verified, against the system's CA bundle or the one that
// SSL_CERT_FILE names. Requests, one client each, keep their connections for the next
// request to the same server (see CurlConnections.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpHeader {
  std::string Name;
  std::string Value;
};

class HttpRequest {
 public:
  HttpRequest(std::string method, std::string url);

  // Appends a header; duplicates are allowed and order is kept.
  void AddHeader(std::string name, std::string value);
  // Replaces the value of the first header of that name (ASCII case-insensitive), keeping
  // its position and taking the name as given now; appends when there is none.
  void SetHeader(std::string name, std::string value);
  // UTF-8 bytes sent as they stand; without a call the request has no body.
  void SetBody(std::string utf8);

  const std::string& Method() const { return FMethod; }
  const std::string& Url() const { return FUrl; }
  const std::vector<HttpHeader>& Headers() const { return FHeaders; }
  const std::optional<std::string>& Body() const { return FBody; }

 private:
  std::string FMethod;
  std::string FUrl;
  std::vector<HttpHeader> FHeaders;
  std::optional<std::string> FBody;
};

class HttpResponse {
 public:
  HttpResponse(int statusCode, std::vector<HttpHeader> headers, std::string body);

  int StatusCode() const { return FStatusCode; }
  const std::vector<HttpHeader>& Headers() const { return FHeaders; }
  // First header of that name (ASCII case-insensitive); "" when there is none.
  std::string Header(std::string_view name) const;
  // The body bytes exactly as received (empty when streamed into a sink).
  const std::string& Body() const { return FBody; }
  // The body decoded by the charset that Content-Type names, UTF-8 when it names none.
  // A BOM is kept; bytes the charset cannot decode become U+FFFD, so a reply is always
  // readable. Only a charset that iconv does not know raises EEncodingError.
  std::string BodyAsText() const;
  // The body as UTF-8 whatever the reply declares; invalid bytes become U+FFFD.
  std::string BodyAsUtf8() const;

 private:
  int FStatusCode;
  std::vector<HttpHeader> FHeaders;
  std::string FBody;
};

// The "charset" parameter of a Content-Type value, trimmed and unquoted; "" when none.
std::string CharsetFromContentType(std::string_view contentType);

class HttpClient {
 public:
  static constexpr int DefaultTimeoutMs = 60000;
  // A reply body held in memory may be this long; a longer one ends the request with
  // EHttpTransportError instead of taking memory without bound. Streamed bodies go to
  // their sink and are not limited here.
  static constexpr std::size_t MaxBodyBytes = std::size_t{64} * 1024 * 1024;

  void SetConnectionTimeout(int ms) { FConnectionTimeoutMs = ms; }
  void SetSendTimeout(int ms) { FSendTimeoutMs = ms; }
  void SetResponseTimeout(int ms) { FResponseTimeoutMs = ms; }

  // Follows redirects (at most 5); no automatic decompression; a neutral user agent.
  HttpResponse Execute(const HttpRequest& request);
  // As Execute, but each received chunk of the body goes to `sink` (called on this thread
  // after the chunk arrived) instead of into the response.
  HttpResponse Execute(const HttpRequest& request,
                       const std::function<void(std::string_view chunk)>& sink);

 private:
  int FConnectionTimeoutMs = DefaultTimeoutMs;
  int FSendTimeoutMs = DefaultTimeoutMs;
  int FResponseTimeoutMs = DefaultTimeoutMs;
};
