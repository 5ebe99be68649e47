#pragma once
// Our own JSON document: numbers keep their exact text, objects keep member order and
// duplicate names (lookup by exact name finds the first), and there are two compact
// writers that differ only in escaping. Parsing is done by RapidJSON's SAX reader.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JsonValue {
 public:
  enum class Kind { Object, Array, String, Number, True, False, Null };

  static std::unique_ptr<JsonValue> MakeObject();
  static std::unique_ptr<JsonValue> MakeArray();
  static std::unique_ptr<JsonValue> MakeString(std::string utf8);
  // `text` must be a valid JSON number text (else EArgumentException); it is kept exactly
  // as given.
  static std::unique_ptr<JsonValue> MakeNumber(std::string text);
  static std::unique_ptr<JsonValue> MakeBool(bool value);
  static std::unique_ptr<JsonValue> MakeNull();

  ~JsonValue();
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;

  Kind GetKind() const { return FKind; }
  bool IsObject() const { return FKind == Kind::Object; }
  bool IsArray() const { return FKind == Kind::Array; }
  bool IsString() const { return FKind == Kind::String; }
  bool IsNumber() const { return FKind == Kind::Number; }
  bool IsBool() const { return FKind == Kind::True || FKind == Kind::False; }
  bool IsNull() const { return FKind == Kind::Null; }

  // The string's value, or the number's text; empty for every other kind.
  const std::string& Text() const { return FText; }

  // Objects: members in insertion order; a name may occur more than once. Adding to a value
  // of another kind, or adding nullptr, raises EArgumentException.
  void AddMember(std::string name, std::unique_ptr<JsonValue> value);
  const JsonValue* Find(std::string_view name) const;  // first exact match, or nullptr
  std::size_t MemberCount() const { return FMembers.size(); }
  const std::string& MemberName(std::size_t i) const { return FMembers[i].first; }
  const JsonValue& MemberValue(std::size_t i) const { return *FMembers[i].second; }

  // Arrays (Append raises EArgumentException like AddMember).
  void Append(std::unique_ptr<JsonValue> value);
  std::size_t Size() const { return FElements.size(); }
  const JsonValue& At(std::size_t i) const { return *FElements[i]; }

 private:
  explicit JsonValue(Kind kind, std::string text = {});

  Kind FKind;
  std::string FText;
  std::vector<std::pair<std::string, std::unique_ptr<JsonValue>>> FMembers;
  std::vector<std::unique_ptr<JsonValue>> FElements;
};

// The whole text must be exactly one JSON value (surrounding white space allowed);
// anything else gives nullptr. Never throws; nesting depth is bounded (512); invalid UTF-8
// fails. An escaped lone surrogate reads as U+FFFD; a number keeps its text even when it
// lies beyond the range of a double (1e400), for a reader that needs a double to judge.
std::unique_ptr<JsonValue> ParseJson(std::string_view text);

enum class JsonEscaping {
  // The client library's writer: \" \\ \b \t \n \f \r; other characters below 32 as
  // \u00XX (upper-case hex); everything else, non-ASCII included, as it stands.
  Client,
  // The engine's writer: as Client, and every UTF-16 code unit above 127 as \uXXXX.
  Engine,
};

// Compact text: no blanks or line breaks outside strings; "/" is never escaped.
std::string WriteJson(const JsonValue& value, JsonEscaping escaping);
// Appends `utf8` as a quoted JSON string literal.
void AppendJsonString(std::string& out, std::string_view utf8, JsonEscaping escaping);

// The engine's "read as text" rule: a string gives its value, a number its text, true and
// false "true" and "false", null ""; an object, an array or nullptr (a missing member)
// gives no text.
std::optional<std::string> ReadAsText(const JsonValue* value);
