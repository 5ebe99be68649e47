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
#include <variant>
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

  Kind GetKind() const { return static_cast<Kind>(FData.index()); }
  bool IsObject() const { return GetKind() == Kind::Object; }
  bool IsArray() const { return GetKind() == Kind::Array; }
  bool IsString() const { return GetKind() == Kind::String; }
  bool IsNumber() const { return GetKind() == Kind::Number; }
  bool IsBool() const { return GetKind() == Kind::True || GetKind() == Kind::False; }
  bool IsNull() const { return GetKind() == Kind::Null; }

  // The string's value, or the number's text; empty for every other kind.
  const std::string& Text() const;

  // Objects: members in insertion order; a name may occur more than once. Adding to a value
  // of another kind, or adding nullptr, raises EArgumentException.
  void AddMember(std::string name, std::unique_ptr<JsonValue> value);
  const JsonValue* Find(std::string_view name) const;  // first exact match, or nullptr
  std::size_t MemberCount() const;  // 0 for every other kind
  const std::string& MemberName(std::size_t i) const { return Members()[i].first; }
  const JsonValue& MemberValue(std::size_t i) const { return *Members()[i].second; }

  // Arrays (Append raises EArgumentException like AddMember).
  void Append(std::unique_ptr<JsonValue> value);
  std::size_t Size() const;  // 0 for every other kind
  const JsonValue& At(std::size_t i) const { return *Elements()[i]; }

 private:
  using Member = std::pair<std::string, std::unique_ptr<JsonValue>>;
  struct StringText { std::string Value; };
  struct NumberText { std::string Value; };
  struct TrueTag {};
  struct FalseTag {};
  struct NullTag {};
  // One alternative per kind, in the order of Kind: the variant's index is the kind, and a
  // node takes no more room than its largest alternative (a reply may hold millions).
  using Data = std::variant<std::vector<Member>, std::vector<std::unique_ptr<JsonValue>>,
                            StringText, NumberText, TrueTag, FalseTag, NullTag>;

  // Builds the alternative in place (moving a whole variant in trips up g++'s
  // uninitialised-use analysis).
  template <class Alternative, class... Args>
  explicit JsonValue(std::in_place_type_t<Alternative> kind, Args&&... args)
      : FData(kind, std::forward<Args>(args)...) {}
  template <class Alternative, class... Args>
  static std::unique_ptr<JsonValue> New(Args&&... args) {
    return std::unique_ptr<JsonValue>(
        new JsonValue(std::in_place_type<Alternative>, std::forward<Args>(args)...));
  }
  const std::vector<Member>& Members() const { return std::get<std::vector<Member>>(FData); }
  const std::vector<std::unique_ptr<JsonValue>>& Elements() const {
    return std::get<std::vector<std::unique_ptr<JsonValue>>>(FData);
  }

  Data FData;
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
