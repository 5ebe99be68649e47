/*
 * Builds redirect replies and looks up headers of a recorded request, matching names with SameText
 * and keeping wire order.
 */
#include "tests/support/FakeHttpMessages.h"

#include <algorithm>

#include "platform/Text.h"

// The body stays empty, so WriteReply announces a Content-Length of 0.
FakeReply FakeReply::Redirect(std::string location, int status) {
  FakeReply reply;
  reply.Status = status;
  reply.Headers.push_back({"Location", std::move(location)});
  return reply;
}

// With duplicate headers, the first in wire order wins.
std::string RecordedRequest::Header(std::string_view name) const {
  auto it = std::find_if(Headers.begin(), Headers.end(),
                         [&](const HttpHeader& header) { return SameText(header.Name, name); });
  return it == Headers.end() ? std::string() : it->Value;
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(Headers.begin(), Headers.end(),
                     [&](const HttpHeader& header) { return SameText(header.Name, name); });
}

// Duplicates are listed as often as they arrived.
std::vector<std::string> RecordedRequest::HeaderNames() const {
  std::vector<std::string> names;
  for (const HttpHeader& header : Headers) names.push_back(header.Name);
  return names;
}
