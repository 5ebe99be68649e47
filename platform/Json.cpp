/*
 * Turns JSON text into a JsonValue tree and writes such trees back as compact text. ParseJson
 * rejects texts the reader would misread, then runs RapidJSON's iterative reader over the text
 * that JsonReaderInput holds, with numbers delivered as strings. TreeBuilder turns each reader
 * event into a node and keeps unfinished containers on a stack until they close. WriteJson walks
 * the tree recursively through AppendValue. Strings go through AppendJsonString, which sends
 * everything but plain ASCII to AppendCharacter for escaping or re-encoding.
 */
#include "platform/Json.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <limits>

#include "platform/Exception.h"
#include "platform/JsonReaderInput.h"
#include "platform/Text.h"

namespace {

// Deeper documents are refused. The reader itself is iterative; the bound keeps the
// tree's recursive destructor and writer safe.
constexpr std::size_t kMaxDepth = 512;

// Builds the tree from the reader's events. Every open container waits on a stack with the
// member name it will be stored under in its parent.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  using SizeType = rapidjson::SizeType;

  // Only a reference is kept, so the input must outlive the builder; it is asked for each number's
  // replacement text as numbers arrive.
  explicit TreeBuilder(const JsonReaderInput& input) : FInput(input) {}

  std::unique_ptr<JsonValue> TakeRoot() { return std::move(FRoot); }

  // Numbers arrive only as RawNumber (numbers are parsed as strings); anything else is
  // a reader event this builder does not expect.
  bool Default() { return false; }

  bool Null() { return Add(JsonValue::MakeNull()); }
  bool Bool(bool value) { return Add(JsonValue::MakeBool(value)); }
  // A number the reader could not take arrives as a stand-in; the tree holds it as written.
  bool RawNumber(const char* text, SizeType length, bool) {
    // Numbers are counted from zero in reading order, and the count advances on every number, so
    // the index stays aligned with the input's numbering even when most numbers have no
    // replacement.
    const std::string* replaced = FInput.ReplacedNumber(FNumbers++);
    return Add(JsonValue::MakeNumber(replaced != nullptr ? *replaced : std::string(text, length)));
  }
  bool String(const char* text, SizeType length, bool) {
    return Add(JsonValue::MakeString(std::string(text, length)));
  }
  // The name is only remembered here; the value event that follows consumes it in Add, or Open
  // carries it onto the stack for a container.
  bool Key(const char* text, SizeType length, bool) {
    FKey.assign(text, length);
    return true;
  }

  bool StartObject() { return Open(JsonValue::MakeObject()); }
  bool EndObject(SizeType) { return Close(); }
  bool StartArray() { return Open(JsonValue::MakeArray()); }
  bool EndArray(SizeType) { return Close(); }

 private:
  struct OpenContainer {
    std::string name;
    std::unique_ptr<JsonValue> value;
  };

  // Refusing at 512 open containers makes the reader fail, so ParseJson returns nullptr for a
  // document that opens a 513th level. The pending key moves with the container because the
  // container's own members will overwrite FKey.
  bool Open(std::unique_ptr<JsonValue> container) {
    if (FOpen.size() >= kMaxDepth) return false;
    FOpen.push_back({std::move(FKey), std::move(container)});
    FKey.clear();
    return true;
  }

  // The reader pairs every end with a start, so the stack is never empty here. The saved name goes
  // back into FKey so that Add files the finished container under it in its parent.
  bool Close() {
    OpenContainer done = std::move(FOpen.back());
    FOpen.pop_back();
    FKey = std::move(done.name);
    return Add(std::move(done.value));
  }

  // With nothing open the value becomes the root. An array parent appends it; an object parent
  // takes FKey as the member name and then clears it for the next member.
  bool Add(std::unique_ptr<JsonValue> value) {
    if (FOpen.empty()) {
      FRoot = std::move(value);
    } else if (JsonValue& parent = *FOpen.back().value; parent.IsArray()) {
      parent.Append(std::move(value));
    } else {
      parent.AddMember(std::move(FKey), std::move(value));
      FKey.clear();
    }
    return true;
  }

  const JsonReaderInput& FInput;
  std::size_t FNumbers = 0;  // numbers read so far
  std::vector<OpenContainer> FOpen;
  std::string FKey;
  std::unique_ptr<JsonValue> FRoot;
};

void AppendUnitEscape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

void AppendCharacter(std::string& out, char32_t c, JsonEscaping escaping) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  if (c < 0x20) {
    AppendUnitEscape(out, c);
  } else if (c < 0x80 || escaping == JsonEscaping::Client) {
    AppendUtf8(out, c);
  } else if (c <= 0xFFFF) {
    AppendUnitEscape(out, c);
  } else {
    AppendUnitEscape(out, 0xD800 + ((c - 0x10000) >> 10));
    AppendUnitEscape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

void AppendValue(std::string& out, const JsonValue& value, JsonEscaping escaping) {
  switch (value.GetKind()) {
    case JsonValue::Kind::Object:
      out.push_back('{');
      for (std::size_t i = 0; i < value.MemberCount(); ++i) {
        if (i > 0) out.push_back(',');
        AppendJsonString(out, value.MemberName(i), escaping);
        out.push_back(':');
        AppendValue(out, value.MemberValue(i), escaping);
      }
      out.push_back('}');
      return;
    case JsonValue::Kind::Array:
      out.push_back('[');
      for (std::size_t i = 0; i < value.Size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendValue(out, value.At(i), escaping);
      }
      out.push_back(']');
      return;
    case JsonValue::Kind::String: AppendJsonString(out, value.Text(), escaping); return;
    // The text is copied unchecked here because MakeNumber accepted only valid JSON number text.
    case JsonValue::Kind::Number: out += value.Text(); return;
    case JsonValue::Kind::True: out += "true"; return;
    case JsonValue::Kind::False: out += "false"; return;
    case JsonValue::Kind::Null: out += "null"; return;
  }
}

}  // namespace

JsonValue::~JsonValue() = default;

std::unique_ptr<JsonValue> JsonValue::MakeObject() {
  // New builds the alternative in place, and the variant's index then equals the Kind value that
  // GetKind reports.
  return New<std::vector<Member>>();
}

std::unique_ptr<JsonValue> JsonValue::MakeArray() {
  return New<std::vector<std::unique_ptr<JsonValue>>>();
}

std::unique_ptr<JsonValue> JsonValue::MakeString(std::string utf8) {
  return New<StringText>(std::move(utf8));
}

std::unique_ptr<JsonValue> JsonValue::MakeNumber(std::string text) {
  // The writer copies a number's text as it stands, so a bad text would make bad JSON.
  if (!IsJsonNumberText(text)) throw EArgumentException("Invalid JSON number: " + text);
  return New<NumberText>(std::move(text));
}

std::unique_ptr<JsonValue> JsonValue::MakeBool(bool value) {
  return value ? New<TrueTag>() : New<FalseTag>();
}

std::unique_ptr<JsonValue> JsonValue::MakeNull() {
  return New<NullTag>();
}

const std::string& JsonValue::Text() const {
  if (const auto* string = std::get_if<StringText>(&FData)) return string->Value;
  if (const auto* number = std::get_if<NumberText>(&FData)) return number->Value;
  // A static empty string lets the reference returned for other kinds stay valid after the call.
  static const std::string kNoText;
  return kNoText;
}

void JsonValue::AddMember(std::string name, std::unique_ptr<JsonValue> value) {
  auto* members = std::get_if<std::vector<Member>>(&FData);
  if (members == nullptr) throw EArgumentException("JSON value is not an object");
  if (!value) throw EArgumentException("JSON member value is missing");
  members->emplace_back(std::move(name), std::move(value));
}

// A linear scan in insertion order, so with duplicate names the first wins; a non-object has no
// members and yields nullptr.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (std::size_t i = 0; i < MemberCount(); ++i) {
    if (MemberName(i) == name) return &MemberValue(i);
  }
  return nullptr;
}

std::size_t JsonValue::MemberCount() const {
  const auto* members = std::get_if<std::vector<Member>>(&FData);
  return members == nullptr ? 0 : members->size();
}

void JsonValue::Append(std::unique_ptr<JsonValue> value) {
  auto* elements = std::get_if<std::vector<std::unique_ptr<JsonValue>>>(&FData);
  if (elements == nullptr) throw EArgumentException("JSON value is not an array");
  if (!value) throw EArgumentException("JSON array element is missing");
  elements->push_back(std::move(value));
}

std::size_t JsonValue::Size() const {
  const auto* elements = std::get_if<std::vector<std::unique_ptr<JsonValue>>>(&FData);
  return elements == nullptr ? 0 : elements->size();
}

std::unique_ptr<JsonValue> ParseJson(std::string_view text) {
  // A NUL byte is never valid JSON, but the reader takes it for the end of the text, so
  // "1\0x" would otherwise pass as the value 1. Lengths beyond 32 bits the reader cannot count.
  if (text.find('\0') != std::string_view::npos) return nullptr;
  if (text.size() > std::numeric_limits<rapidjson::SizeType>::max()) return nullptr;

  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseIterativeFlag;
  const JsonReaderInput input(text);
  // The reader parses the text held by JsonReaderInput rather than the caller's text, so number
  // positions match what ReplacedNumber was built from.
  rapidjson::MemoryStream stream(input.Text().data(), input.Text().size());
  TreeBuilder builder(input);
  rapidjson::Reader reader;
  // Any handler returning false, including Default for an unexpected event or Open at the depth
  // limit, ends the parse as an error, and that error gives nullptr.
  if (reader.Parse<kFlags>(stream, builder).IsError()) return nullptr;
  return builder.TakeRoot();
}

std::string WriteJson(const JsonValue& value, JsonEscaping escaping) {
  std::string out;
  AppendValue(out, value, escaping);
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8, JsonEscaping escaping) {
  // Reserves only for the no-escape case; escapes and multibyte characters may still grow the
  // string.
  out.reserve(out.size() + utf8.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char c = utf8[pos];
    // Plain ASCII is copied straight; everything else is decoded (an invalid sequence
    // becomes U+FFFD, so the output is always UTF-8).
    if (c >= 0x20 && c != '"' && c != '\\') {
      out.push_back(c);
      ++pos;
    } else {
      // DecodeUtf8 has to move pos past the sequence it reads, or this loop would never end.
      AppendCharacter(out, DecodeUtf8(utf8, pos), escaping);
    }
  }
  out.push_back('"');
}

std::optional<std::string> ReadAsText(const JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->GetKind()) {
    case JsonValue::Kind::String:
    // A number yields its text exactly as written, so 1e400 stays "1e400" rather than becoming a
    // converted double.
    case JsonValue::Kind::Number: return value->Text();
    case JsonValue::Kind::True: return "true";
    case JsonValue::Kind::False: return "false";
    // Null gives an empty string, which differs from the nullopt returned for a missing member, an
    // object or an array.
    case JsonValue::Kind::Null: return std::string();
    case JsonValue::Kind::Object:
    case JsonValue::Kind::Array: break;
  }
  return std::nullopt;
}
