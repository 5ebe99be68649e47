/*
 * Implements the wrapper's scalar conversions and tree operations on top of the platform JSON
 * values, and defines the converter members by expanding the two scalar tables. Numbers are parsed
 * and printed by locale-independent routines in the anonymous namespace, and the integer readers
 * first consult the wrapper's virtual type test and IsFloatingPoint. A converter forwards the
 * wrapped kinds and whole-text parsing and printing to its FJson. The text-carried kinds go
 * through the converter's own virtual string forms, so overriding either layer changes every kind
 * built on it.
 */
#include "rest/OpenApiJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/Exception.h"
#include "rest/OpenApiUtils.h"

namespace {

// Constant-initialized through the constexpr constructor, so _Json points to a usable object
// before any dynamic initialization runs.
constinit TJsonWrapper TheJsonWrapper;

template <class TInt>
TInt ParseInteger(const std::string& text) {
  TInt value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Rejects text with anything after the digits, and values outside TInt: "12x" stops at "x", and
  // "3000000000" for int32_t gives result_out_of_range.
  if (error != std::errc() || stop != end || text.empty()) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

// 0 for anything but a number and for a number with a fraction or a negative exponent;
// the type test is the wrapper's own, so a derived wrapper changes it here too.
template <class TInt>
TInt ReadInteger(TJsonWrapper& json, const JsonValue* value) {
  // Example: "2.5" gives 0 here rather than an error, while "-7" is parsed, since its "-" is at
  // index 0.
  if (!json.IsNumber(value) || json.IsFloatingPoint(value->Text())) return 0;
  return ParseInteger<TInt>(value->Text());
}

// Number texts are read the same whatever locale the program runs in.
double ParseDouble(const std::string& text) {
  // Made once and kept for the program's life; strtod_l reads with this "C" locale, so "1.5"
  // parses with a "." separator whatever locale the program has set.
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* stop = nullptr;
  const double value = strtod_l(text.c_str(), &stop, classic);
  // Also refuses a result that overflowed to infinity, such as "1e400", and any text with
  // characters after the number.
  if (text.empty() || stop != text.c_str() + text.size() || std::isinf(value)) {
    throw EConvertError("'" + text + "' is not a valid floating point value");
  }
  return value;
}

// General form with at most 15 significant digits; the exponent as "E", an optional "-"
// and its digits without leading zeros.
std::string FormatDouble(double value) {
  if (!std::isfinite(value)) throw EConvertError("A JSON number cannot hold NaN or infinity");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  // Example: 1e20 prints as "1e+20", whose exponent "+20" loses its sign and zeros to give "1E20";
  // 1.5e-7 prints as "1.5e-07" and becomes "1.5E-7".
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
  }
  // Keeps whole numbers recognizable as doubles: 3.0 prints as "3" and becomes "3.0".
  if (text.find_first_of(".E") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

TJsonWrapper* const _Json = &TheJsonWrapper;

std::unique_ptr<JsonValue> TJsonWrapper::StringToJsonValue(const std::string& Value) {
  return JsonValue::MakeString(Value);
}

std::string TJsonWrapper::StringFromJsonValue(const JsonValue* Value) {
  // IsString also accepts numbers, so a number reads as its digits, e.g. 42 gives "42".
  return IsString(Value) ? Value->Text() : std::string();
}

std::unique_ptr<JsonValue> TJsonWrapper::IntegerToJsonValue(int32_t Value) {
  return JsonValue::MakeNumber(std::to_string(Value));
}

int32_t TJsonWrapper::IntegerFromJsonValue(const JsonValue* Value) {
  return ReadInteger<int32_t>(*this, Value);
}

std::unique_ptr<JsonValue> TJsonWrapper::Int64ToJsonValue(int64_t Value) {
  return JsonValue::MakeNumber(std::to_string(Value));
}

int64_t TJsonWrapper::Int64FromJsonValue(const JsonValue* Value) {
  return ReadInteger<int64_t>(*this, Value);
}

std::unique_ptr<JsonValue> TJsonWrapper::DoubleToJsonValue(double Value) {
  return JsonValue::MakeNumber(FormatDouble(Value));
}

double TJsonWrapper::DoubleFromJsonValue(const JsonValue* Value) {
  return IsNumber(Value) ? ParseDouble(Value->Text()) : 0.0;
}

std::unique_ptr<JsonValue> TJsonWrapper::BooleanToJsonValue(bool Value) {
  return JsonValue::MakeBool(Value);
}

bool TJsonWrapper::BooleanFromJsonValue(const JsonValue* Value) {
  // A string "true" or the number 1 fails IsBoolean and reads as false.
  return IsBoolean(Value) && Value->GetKind() == JsonValue::Kind::True;
}

void TJsonWrapper::ObjAddProp(JsonValue* Obj, const std::string& Name,
                              std::unique_ptr<JsonValue> Value) {
  // The early return drops the value, which is freed when the parameter goes out of scope.
  if (Name.empty() || !Value) return;
  if (!IsObject(Obj)) throw EArgumentException("A member can only be added to a JSON object");
  Obj->AddMember(Name, std::move(Value));
}

bool TJsonWrapper::ObjContains(const JsonValue* Obj, const std::string& Name,
                               const JsonValue*& Value) {
  // Value is always written, nullptr when Obj is no object or lacks the name, so callers may test
  // either the result or Value.
  Value = IsObject(Obj) ? Obj->Find(Name) : nullptr;
  return Value != nullptr;
}

void TJsonWrapper::ArrayAdd(JsonValue* Arr, std::unique_ptr<JsonValue> Value) {
  if (!Value) return;
  if (!IsArray(Arr)) throw EArgumentException("An element can only be added to a JSON array");
  Arr->Append(std::move(Value));
}

const JsonValue* TJsonWrapper::ArrayGet(const JsonValue* Arr, int32_t Index) {
  const int32_t length = ArrayLength(Arr);
  // ArrayLength gives 0 for nullptr or a non-array, so every index raises then; index 3 of a
  // three-element array reports "out of range (length 3)".
  if (Index < 0 || Index >= length) {
    throw EArgumentOutOfRangeException("Array index " + std::to_string(Index) +
                                       " out of range (length " + std::to_string(length) + ")");
  }
  return &Arr->At(static_cast<std::size_t>(Index));
}

int32_t TJsonWrapper::ArrayLength(const JsonValue* Arr) {
  return IsArray(Arr) ? static_cast<int32_t>(Arr->Size()) : 0;
}

std::unique_ptr<JsonValue> TJsonWrapper::CreateObject() { return JsonValue::MakeObject(); }
std::unique_ptr<JsonValue> TJsonWrapper::CreateArray() { return JsonValue::MakeArray(); }
std::unique_ptr<JsonValue> TJsonWrapper::CreateNull() { return JsonValue::MakeNull(); }

bool TJsonWrapper::IsObject(const JsonValue* Value) { return Value && Value->IsObject(); }
bool TJsonWrapper::IsArray(const JsonValue* Value) { return Value && Value->IsArray(); }
bool TJsonWrapper::IsString(const JsonValue* Value) {
  // Numbers count as strings so that StringFromJsonValue can read their text.
  return Value && (Value->IsString() || Value->IsNumber());
}
bool TJsonWrapper::IsNumber(const JsonValue* Value) { return Value && Value->IsNumber(); }
bool TJsonWrapper::IsBoolean(const JsonValue* Value) { return Value && Value->IsBool(); }
bool TJsonWrapper::IsNull(const JsonValue* Value) { return Value && Value->IsNull(); }

std::string TJsonWrapper::JsonValueToJson(const JsonValue* Value) {
  if (!Value) throw EArgumentException("No JSON value to write");
  return WriteJson(*Value, JsonEscaping::Client);
}

std::unique_ptr<JsonValue> TJsonWrapper::JsonToJsonValue(const std::string& Json) {
  return ParseJson(Json);
}

bool TJsonWrapper::IsFloatingPoint(const std::string& Value) const {
  const std::size_t minus = Value.find('-');
  // "1.5" and "1e-5" (a "-" at index 2) count as floating point; "-3" does not, because its "-" is
  // at index 0.
  return Value.find('.') != std::string::npos || (minus != std::string::npos && minus >= 2);
}

// ---- TCustomJsonConverter ----

// The wrapped kinds ask the wrapper.
#define QV_DEFINE_WRAPPED_VALUE_FORMS(Kind, In, Out)                                 \
  std::unique_ptr<JsonValue> TCustomJsonConverter::Kind##ToJsonValue(In Value) {   \
    return FJson->Kind##ToJsonValue(Value);                                        \
  }                                                                                \
  Out TCustomJsonConverter::Kind##FromJsonValue(const JsonValue* Value) {          \
    return FJson->Kind##FromJsonValue(Value);                                      \
  }
// Each wrapped kind forwards to FJson, so a converter given a derived wrapper uses that wrapper's
// conversions and type tests.
QV_JSON_WRAPPED_SCALARS(QV_DEFINE_WRAPPED_VALUE_FORMS)
#undef QV_DEFINE_WRAPPED_VALUE_FORMS

// The text-carried kinds go through this converter's own string forms, so a derived
// converter that changes those changes these too.
#define QV_DEFINE_TEXT_CARRIED_VALUE_FORMS(Kind, In, Out, ToText, FromText)          \
  std::unique_ptr<JsonValue> TCustomJsonConverter::Kind##ToJsonValue(In Value) {   \
    return StringToJsonValue(ToText(Value));                                       \
  }                                                                                \
  Out TCustomJsonConverter::Kind##FromJsonValue(const JsonValue* Value) {          \
    return FromText(StringFromJsonValue(Value));                                   \
  }
QV_JSON_TEXT_SCALARS(QV_DEFINE_TEXT_CARRIED_VALUE_FORMS)
#undef QV_DEFINE_TEXT_CARRIED_VALUE_FORMS

// A writer prints the value its value form made; a reader reads what the text parsed to
// (none for text that is not JSON). The temporary value is freed at the end of the
// statement, also when printing or reading raises.
#define QV_DEFINE_TEXT_FORMS(Kind, In, Out, ...)                    \
  std::string TCustomJsonConverter::Kind##ToJson(In Value) {        \
    return JsonValueToJson(Kind##ToJsonValue(Value).get());         \
  }                                                                 \
  Out TCustomJsonConverter::Kind##FromJson(const std::string& Json) { \
    return Kind##FromJsonValue(JsonToJsonValue(Json).get());        \
  }
QV_JSON_WRAPPED_SCALARS(QV_DEFINE_TEXT_FORMS)
QV_JSON_TEXT_SCALARS(QV_DEFINE_TEXT_FORMS)
#undef QV_DEFINE_TEXT_FORMS

std::unique_ptr<JsonValue> TCustomJsonConverter::JsonToJsonValue(const std::string& Json) {
  // The text forms parse through here, so they use the converter's wrapper rather than _Json.
  return FJson->JsonToJsonValue(Json);
}

std::string TCustomJsonConverter::JsonValueToJson(const JsonValue* Value) {
  return FJson->JsonValueToJson(Value);
}
