#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "platform/CurlConnections.h"
#include "platform/Encoding.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

constexpr const char* UserAgent = "Quillvane/1.7.58";
constexpr long MaxRedirects = 5;

template <typename Headers>
auto FindHeader(Headers& headers, std::string_view name) {
  auto it = headers.begin();
  while (it != headers.end() && !SameText(it->Name, name)) ++it;
  return it;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Request and reply

HttpRequest::HttpRequest(std::string method, std::string url)
    : FMethod(std::move(method)), FUrl(std::move(url)) {}

void HttpRequest::AddHeader(std::string name, std::string value) {
  FHeaders.push_back({std::move(name), std::move(value)});
}

void HttpRequest::SetHeader(std::string name, std::string value) {
  auto it = FindHeader(FHeaders, name);
  if (it == FHeaders.end()) {
    AddHeader(std::move(name), std::move(value));
    return;
  }
  it->Name = std::move(name);
  it->Value = std::move(value);
}

void HttpRequest::SetBody(std::string utf8) { FBody = std::move(utf8); }

HttpResponse::HttpResponse(int statusCode, std::vector<HttpHeader> headers, std::string body)
    : FStatusCode(statusCode), FHeaders(std::move(headers)), FBody(std::move(body)) {}

std::string HttpResponse::Header(std::string_view name) const {
  auto it = FindHeader(FHeaders, name);
  return it == FHeaders.end() ? std::string() : it->Value;
}

std::string HttpResponse::BodyAsText() const {
  const std::string charset = CharsetFromContentType(Header("Content-Type"));
  return DecodeToUtf8(FBody, charset.empty() ? "UTF-8" : charset, InvalidInput::Replace);
}

std::string HttpResponse::BodyAsUtf8() const { return SanitizeUtf8(FBody); }

std::string CharsetFromContentType(std::string_view contentType) {
  std::size_t start = 0;
  while (start <= contentType.size()) {
    std::size_t end = contentType.find(';', start);
    if (end == std::string_view::npos) end = contentType.size();
    std::string_view part = contentType.substr(start, end - start);
    start = end + 1;

    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() < 7 || !SameText(part.substr(0, 7), "charset")) continue;

    // Only the first charset parameter counts, and only in the form name=value.
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos || part.find('=', equals + 1) != std::string_view::npos)
      return {};
    std::string name = Trim(part.substr(equals + 1));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
    return name;
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Transfer on libcurl

namespace {

using Clock = std::chrono::steady_clock;
using Sink = std::function<void(std::string_view chunk)>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

template <typename Value>
void SetOption(CURL* handle, CURLoption option, Value value) {
  const CURLcode result = curl_easy_setopt(handle, option, value);
  if (result != CURLE_OK)
    throw EHttpTransportError(std::string("HTTP client set-up failed: ") +
                              curl_easy_strerror(result));
}

void Append(CurlList& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) throw std::bad_alloc();
  (void)list.release();  // `head` is the same list, grown by one entry
  list.reset(head);
}

// A line break inside a method or header would let the text write headers of its own.
void RejectLineBreaks(std::string_view what, std::string_view text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw EArgumentException("HTTP " + std::string(what) +
                             " must not contain a line break or a NUL character");
}

// The request's headers in their order; curl's own defaults that nobody asked for
// (Accept: */*, a form Content-Type, Expect: 100-continue) are switched off.
CurlList BuildHeaderList(const HttpRequest& request) {
  CurlList list;
  for (const HttpHeader& header : request.Headers()) {
    RejectLineBreaks("header", header.Name);
    RejectLineBreaks("header", header.Value);
    // "Name:" alone would remove the header; "Name;" sends it with an empty value.
    Append(list, header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value);
  }
  Append(list, "Expect:");
  for (const char* name : {"Accept", "Content-Type"}) {
    if (FindHeader(request.Headers(), name) == request.Headers().end())
      Append(list, std::string(name) + ":");
  }
  return list;
}

void SetMethodAndBody(CURL* handle, const HttpRequest& request) {
  const std::string& method = request.Method();
  const std::optional<std::string>& body = request.Body();
  RejectLineBreaks("method", method);

  if (!body && method == "GET") {
    SetOption(handle, CURLOPT_HTTPGET, 1L);
  } else if (!body && method == "HEAD") {
    SetOption(handle, CURLOPT_NOBODY, 1L);
  } else if (body || method == "POST") {
    // Given explicitly even when empty: a POST without data would otherwise read stdin.
    static const char NoData[] = "";
    SetOption(handle, CURLOPT_POSTFIELDSIZE_LARGE,
              static_cast<curl_off_t>(body ? body->size() : 0));
    SetOption(handle, CURLOPT_POSTFIELDS, body ? body->data() : NoData);
    if (method != "POST") SetOption(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    SetOption(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// The system's CA bundle, or only the one that SSL_CERT_FILE names (as OpenSSL's own
// tools do), for a server whose certificate a private CA signed. A kept handle reuses the
// CA store it built from the bundle for a day (libcurl's default cache time).
void SetTrustedCertificates(CURL* handle) {
  const std::string caFile = GetEnvironmentVariable("SSL_CERT_FILE");
  if (!caFile.empty()) {
    SetOption(handle, CURLOPT_CAINFO, caFile.c_str());
    SetOption(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
}

bool IsHttps(std::string_view url) {
  constexpr std::string_view Scheme = "https://";
  return url.size() >= Scheme.size() && SameText(url.substr(0, Scheme.size()), Scheme);
}

long RedirectCount(CURL* handle) {
  long count = 0;
  return curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &count) == CURLE_OK ? count : 0;
}

// The address the transfer was at when it stopped, without its query, which may hold data.
std::string EffectiveUrl(CURL* handle) {
  const char* url = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) return "?";
  const std::string_view text(url);
  return std::string(text.substr(0, text.find_first_of("?#")));
}

struct Timeouts {
  int ConnectionMs;
  int SendMs;
  int ResponseMs;
};

// One execution of one request. The send and response time-outs limit how long the
// transfer may go without progress (as a socket's send and receive time-outs do), not
// its whole length, so a long reply that keeps arriving is never cut off. They are
// checked from curl's progress callback, which runs at least about once a second.
class Transfer {
 public:
  Transfer(const HttpRequest& request, const Timeouts& timeouts, const Sink* sink)
      : FRequest(request), FTimeouts(timeouts), FSink(sink) {}

  HttpResponse Run() {
    // Declared before the lease, so that they outlive the handle's options pointing at them
    // while the handle is reset or closed.
    const CurlList headers = BuildHeaderList(FRequest);
    char errorText[CURL_ERROR_SIZE] = {};
    // The handle comes with the connections of earlier requests; it goes back for the
    // next request only if this one succeeds.
    CurlConnections::Lease lease = CurlConnections::Instance().Borrow();
    CURL* handle = lease.Get();
    FHandle = handle;

    SetOption(handle, CURLOPT_ERRORBUFFER, errorText);
    SetOption(handle, CURLOPT_NOSIGNAL, 1L);
    SetOption(handle, CURLOPT_URL, FRequest.Url().c_str());
    // The path goes out as built: an identifier such as ".." filled into it must not
    // remove path segments and so address another resource.
    SetOption(handle, CURLOPT_PATH_AS_IS, 1L);
    SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request sent encrypted is never sent again in clear: its body holds the prompt and
    // the students' texts.
    SetOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(FRequest.Url()) ? "https" : "http,https");
    SetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    SetTrustedCertificates(handle);
    SetOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    SetOption(handle, CURLOPT_COOKIEFILE, "");
    SetOption(handle, CURLOPT_USERAGENT, UserAgent);
    SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FTimeouts.ConnectionMs));
    SetOption(handle, CURLOPT_HTTPHEADER, headers.get());
    SetMethodAndBody(handle, FRequest);

    SetOption(handle, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    SetOption(handle, CURLOPT_HEADERDATA, this);
    SetOption(handle, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    SetOption(handle, CURLOPT_WRITEDATA, this);
    SetOption(handle, CURLOPT_PREREQFUNCTION, &Transfer::OnRequestStart);
    SetOption(handle, CURLOPT_PREREQDATA, this);
    SetOption(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    SetOption(handle, CURLOPT_XFERINFODATA, this);
    SetOption(handle, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(handle);
    if (FCallbackError) std::rethrow_exception(FCallbackError);
    if (!FTimeoutMessage.empty()) throw EHttpTransportError(FTimeoutMessage);
    if (result == CURLE_UNSUPPORTED_PROTOCOL && RedirectCount(handle) > 0 && IsHttps(FRequest.Url()))
      throw EHttpTransportError(
          "The server redirected the HTTPS request to an address that is not HTTPS (" +
          EffectiveUrl(handle) + "); it was not followed, so nothing was sent unencrypted");
    if (result != CURLE_OK)
      throw EHttpTransportError(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    lease.MarkReusable();
    return HttpResponse(static_cast<int>(status), std::move(FHeaders), std::move(FBody));
  }

 private:
  static size_t OnHeader(char* data, size_t, size_t size, void* self) {
    return static_cast<Transfer*>(self)->Guarded(size, [&] {
      static_cast<Transfer*>(self)->TakeHeaderLine(std::string_view(data, size));
    });
  }

  static size_t OnBody(char* data, size_t, size_t size, void* self) {
    return static_cast<Transfer*>(self)->Guarded(size, [&] {
      static_cast<Transfer*>(self)->TakeBody(std::string_view(data, size));
    });
  }

  static int OnRequestStart(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->FRequestStarted = true;
    static_cast<Transfer*>(self)->FLastProgress = Clock::now();
    return CURL_PREREQFUNC_OK;
  }

  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t toSend, curl_off_t sent) {
    return static_cast<Transfer*>(self)->CheckStall(toSend, sent) ? 0 : 1;
  }

  // No exception may cross libcurl's C frames: keep it, stop the transfer, rethrow later.
  template <typename Action>
  size_t Guarded(size_t size, Action action) {
    try {
      FLastProgress = Clock::now();
      action();
      return size;
    } catch (...) {
      FCallbackError = std::current_exception();
      return CURL_WRITEFUNC_ERROR;
    }
  }

  void TakeHeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      FHeaders.clear();  // a new reply begins (after an interim reply or a redirect)
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (!FHeaders.empty()) FHeaders.back().Value += " " + Trim(line);
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      FHeaders.push_back({std::string(line.substr(0, colon)), Trim(line.substr(colon + 1))});
    }
  }

  void TakeBody(std::string_view chunk) {
    if (FSink != nullptr) return (*FSink)(chunk);
    if (FBody.empty()) ReserveAnnouncedLength();
    if (chunk.size() > HttpClient::MaxBodyBytes - FBody.size()) RefuseOversizedBody();
    FBody.append(chunk);
  }

  // A reply that says how long it is gets exactly that room, instead of the slack and the
  // copies of a buffer that grows as the body comes in.
  void ReserveAnnouncedLength() {
    curl_off_t length = -1;
    if (curl_easy_getinfo(FHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return;
    if (length > static_cast<curl_off_t>(HttpClient::MaxBodyBytes)) RefuseOversizedBody();
    if (length > 0) FBody.reserve(static_cast<std::size_t>(length));
  }

  [[noreturn]] static void RefuseOversizedBody() {
    throw EHttpTransportError("The reply is larger than " +
                              std::to_string(HttpClient::MaxBodyBytes / (1024 * 1024)) +
                              " MiB; it was not read");
  }

  // True while the transfer may go on.
  bool CheckStall(curl_off_t toSend, curl_off_t sent) {
    const Clock::time_point now = Clock::now();
    if (sent != FSent) {
      FSent = sent;
      FLastProgress = now;
    }
    if (!FRequestStarted) return true;  // still connecting: the connection time-out rules
    // `toSend` is the body of the request under way (none after a redirect turned a POST
    // into a GET).
    const bool sending = sent < toSend;
    const int limitMs = sending ? FTimeouts.SendMs : FTimeouts.ResponseMs;
    if (limitMs <= 0 || now - FLastProgress <= std::chrono::milliseconds(limitMs)) return true;
    FTimeoutMessage = std::string(sending ? "Sending the request" : "Waiting for the reply") +
                      " timed out after " + std::to_string(limitMs) + " ms";
    return false;
  }

  const HttpRequest& FRequest;
  const Timeouts FTimeouts;
  const Sink* FSink;
  CURL* FHandle = nullptr;
  std::vector<HttpHeader> FHeaders;
  std::string FBody;
  std::exception_ptr FCallbackError;
  std::string FTimeoutMessage;
  bool FRequestStarted = false;
  Clock::time_point FLastProgress = Clock::now();
  curl_off_t FSent = 0;
};

}  // namespace

HttpResponse HttpClient::Execute(const HttpRequest& request) {
  return Transfer(request, {FConnectionTimeoutMs, FSendTimeoutMs, FResponseTimeoutMs}, nullptr)
      .Run();
}

HttpResponse HttpClient::Execute(const HttpRequest& request, const Sink& sink) {
  return Transfer(request, {FConnectionTimeoutMs, FSendTimeoutMs, FResponseTimeoutMs}, &sink)
      .Run();
}
