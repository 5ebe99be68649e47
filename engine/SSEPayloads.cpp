// What the two readers make of one event payload.

#include <memory>
#include <optional>
#include <utility>

#include "engine/SSEReader.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view DoneMarker = "[DONE]";

// The member `name` of `object`; nullptr when either is missing.
const JsonValue* MemberOf(const JsonValue* object, std::string_view name) {
  return object != nullptr && object->IsObject() ? object->Find(name) : nullptr;
}

// The member `name` of `object` when it is an object itself.
const JsonValue* ObjectMemberOf(const JsonValue* object, std::string_view name) {
  const JsonValue* member = MemberOf(object, name);
  return member != nullptr && member->IsObject() ? member : nullptr;
}

// The member "text" of `object`, read as text, when it is not empty.
std::optional<std::string> PresentText(const JsonValue* object) {
  auto text = ReadAsText(MemberOf(object, "text"));
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::unique_ptr<JsonValue> TSSEReaderBase::EventOf(const std::string& P) {
  if (P == DoneMarker) {
    EndAnswer();
    return nullptr;
  }
  auto event = ParseJson(P);
  return event && event->IsObject() ? std::move(event) : nullptr;
}

void TSSEReader5::HandlePayload(const std::string& P) {
  const auto event = EventOf(P);
  if (!event) return;
  const std::string type = ReadAsText(event->Find("type")).value_or("");

  if (SameText(type, "response.delta")) {
    if (auto text = PresentText(ObjectMemberOf(event.get(), "delta"))) GiveFragment(*text);
  } else if (SameText(type, "output_text.delta")) {
    if (auto text = PresentText(event.get())) GiveFragment(*text);
  } else if (SameText(type, "response.output_text.delta")) {
    // How the service itself streams the answer: the fragment is the string "delta".
    const JsonValue* delta = event->Find("delta");
    if (delta != nullptr && delta->IsString() && !delta->Text().empty()) GiveFragment(delta->Text());
  } else if (SameText(type, "response.completed")) {
    EndAnswer();
  } else if (SameText(type, "error")) {
    // An empty message is passed on too; an event without one still ends the answer.
    if (auto message = ReadAsText(MemberOf(ObjectMemberOf(event.get(), "error"), "message")))
      GiveFragment("[error] " + *message);
    EndAnswer();
  } else if (auto text = PresentText(ObjectMemberOf(event.get(), "output_text"))) {
    GiveFragment(*text);
  }
}

void TSSEReader::HandlePayload(const std::string& P) {
  const auto event = EventOf(P);
  if (!event) return;
  const JsonValue* choices = event->Find("choices");
  if (choices == nullptr || !choices->IsArray() || choices->Size() == 0) return;
  // A null "content" reads as the empty text and is passed on as an empty fragment.
  if (auto content = ReadAsText(MemberOf(ObjectMemberOf(&choices->At(0), "delta"), "content")))
    GiveFragment(*content);
}
