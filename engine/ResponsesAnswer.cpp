#include "engine/ResponsesAnswer.h"

#include <set>
#include <string_view>

#include "platform/Text.h"

namespace {

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

// Collects the answer's lines, each followed by CR LF while collecting.
class TLineAccumulator {
 public:
  void Add(std::string_view line) {
    FText += Trim(line);
    FText += "\r\n";
  }
  std::string Result() const { return Trim(FText); }

 private:
  std::string FText;
};

bool TypeIs(const JsonValue& object, std::string_view type) {
  const auto value = ReadAsText(object.Find("type"));
  return value && SameText(*value, type);
}

// First source: a top-level "output_text", a text or an array of texts. An array with at
// least one element counts as found even when all its texts are blank.
bool PickTopLevelOutputText(const JsonValue& JO, TLineAccumulator& Acc) {
  const JsonValue* outputText = JO.Find("output_text");
  if (const auto text = ReadAsText(outputText); text && !IsBlank(*text)) {
    Acc.Add(*text);
    return true;
  }
  if (outputText == nullptr || !outputText->IsArray()) return false;
  for (std::size_t i = 0; i < outputText->Size(); ++i) {
    if (const auto text = ReadAsText(&outputText->At(i)); text && !IsBlank(*text)) Acc.Add(*text);
  }
  return outputText->Size() > 0;
}

// Second source: the "output_text" items of the top-level "output" array. Returns the
// items collected, which the walk below must not collect again.
std::set<const JsonValue*> PickOutputItems(const JsonValue& JO, TLineAccumulator& Acc) {
  std::set<const JsonValue*> collected;
  const JsonValue* output = JO.Find("output");
  if (output == nullptr || !output->IsArray()) return collected;
  for (std::size_t i = 0; i < output->Size(); ++i) {
    const JsonValue& item = output->At(i);
    if (!item.IsObject() || !TypeIs(item, "output_text")) continue;
    if (const auto text = ReadAsText(item.Find("text")); text && !IsBlank(*text)) {
      Acc.Add(*text);
      collected.insert(&item);
    }
  }
  return collected;
}

void CollectOutputTextPart(const JsonValue& part, TLineAccumulator& Acc) {
  const JsonValue* text = part.Find("text");
  if (const auto value = ReadAsText(text); value && !IsBlank(*value)) {
    Acc.Add(*value);
  } else if (text != nullptr && text->IsObject()) {
    if (const auto inner = ReadAsText(text->Find("value")); inner && !IsBlank(*inner)) Acc.Add(*inner);
  }
}

void CollectRefusalPart(const JsonValue& part, TLineAccumulator& Acc) {
  auto reason = ReadAsText(part.Find("reason"));
  if (!reason) reason = ReadAsText(part.Find("text"));
  if (reason && !IsBlank(*reason)) Acc.Add("[refusal] " + Trim(*reason));
}

// Third source: every "output_text" and "refusal" part anywhere in the reply, depth first
// in document order.
void CollectAllOutputs(const JsonValue& V, TLineAccumulator& Acc,
                       const std::set<const JsonValue*>& alreadyCollected) {
  if (V.IsObject()) {
    if (TypeIs(V, "output_text")) {
      if (!alreadyCollected.contains(&V)) CollectOutputTextPart(V, Acc);
    } else if (TypeIs(V, "refusal")) {
      CollectRefusalPart(V, Acc);
    }
    for (std::size_t i = 0; i < V.MemberCount(); ++i) {
      CollectAllOutputs(V.MemberValue(i), Acc, alreadyCollected);
    }
  } else if (V.IsArray()) {
    for (std::size_t i = 0; i < V.Size(); ++i) CollectAllOutputs(V.At(i), Acc, alreadyCollected);
  }
}

}  // namespace

std::string TakeResponsesAnswer(const JsonValue& Reply) {
  TLineAccumulator acc;
  if (!PickTopLevelOutputText(Reply, acc)) {
    const auto collected = PickOutputItems(Reply, acc);
    CollectAllOutputs(Reply, acc, collected);
  }
  return acc.Result();
}
