#pragma once
// Scripted replies and recorded requests of the fake API server, read in the terms of the
// OpenAI API.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/Json.h"
#include "tests/support/FakeHttpMessages.h"

inline FakeReply Reply(int status, std::string body) {
  FakeReply reply;
  reply.Status = status;
  reply.Body = std::move(body);
  return reply;
}

// A Responses API reply whose answer is `text` (put into the JSON as it stands), sent
// after `delay`.
inline FakeReply ResponsesReply(const std::string& text,
                                std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  FakeReply reply(200, {{"Content-Type", "application/json"}}, R"({"output_text":")" + text + R"("})");
  reply.Delay = delay;
  return reply;
}

// The "input" of a recorded request as "role: text" lines, and its model.
inline std::vector<std::string> InputOf(const RecordedRequest& request) {
  std::vector<std::string> items;
  const auto body = ParseJson(request.Body);
  if (!body || !body->Find("input")) return items;
  const JsonValue& input = *body->Find("input");
  for (std::size_t i = 0; i < input.Size(); ++i) {
    const JsonValue& part = input.At(i).Find("content")->At(0);
    items.push_back(input.At(i).Find("role")->Text() + ": " + part.Find("text")->Text());
  }
  return items;
}

inline std::string ModelOf(const RecordedRequest& request) {
  const auto body = ParseJson(request.Body);
  return body && body->Find("model") ? body->Find("model")->Text() : "<no body>";
}

// The names of the headers the API client sets, in the order they went out.
inline std::vector<std::string> OurHeaders(const RecordedRequest& sent) {
  std::vector<std::string> ours;
  for (const std::string& name : sent.HeaderNames()) {
    if (name == "Authorization" || name == "Content-Type" || name == "Accept") ours.push_back(name);
  }
  return ours;
}
