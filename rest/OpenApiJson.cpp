#include "rest/OpenApiJson.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/Exception.h"
#include "rest/OpenApiUtils.h"

namespace {

constinit TJsonWrapper TheJsonWrapper;

template <class TInt>
TInt ParseInteger(const std::string& text) {
  TInt value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

// Number texts are read the same whatever locale the program runs in.
double ParseDouble(const std::string& text) {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* stop = nullptr;
  errno = 0;
  const double value = strtod_l(text.c_str(), &stop, classic);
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
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
  }
  if (text.find_first_of(".E") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

TJsonWrapper* const _Json = &TheJsonWrapper;

std::unique_ptr<JsonValue> TJsonWrapper::StringToJsonValue(const std::string& Value) {
  return JsonValue::MakeString(Value);
}

std::string TJsonWrapper::StringFromJsonValue(const JsonValue* Value) {
  return IsString(Value) ? Value->Text() : std::string();
}

std::unique_ptr<JsonValue> TJsonWrapper::IntegerToJsonValue(int32_t Value) {
  return JsonValue::MakeNumber(std::to_string(Value));
}

int32_t TJsonWrapper::IntegerFromJsonValue(const JsonValue* Value) {
  if (!IsNumber(Value) || IsFloatingPoint(Value->Text())) return 0;
  return ParseInteger<int32_t>(Value->Text());
}

std::unique_ptr<JsonValue> TJsonWrapper::Int64ToJsonValue(int64_t Value) {
  return JsonValue::MakeNumber(std::to_string(Value));
}

int64_t TJsonWrapper::Int64FromJsonValue(const JsonValue* Value) {
  if (!IsNumber(Value) || IsFloatingPoint(Value->Text())) return 0;
  return ParseInteger<int64_t>(Value->Text());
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
  return IsBoolean(Value) && Value->GetKind() == JsonValue::Kind::True;
}

void TJsonWrapper::ObjAddProp(JsonValue* Obj, const std::string& Name,
                              std::unique_ptr<JsonValue> Value) {
  if (Name.empty() || !Value) return;
  if (!IsObject(Obj)) throw EArgumentException("A member can only be added to a JSON object");
  Obj->AddMember(Name, std::move(Value));
}

bool TJsonWrapper::ObjContains(const JsonValue* Obj, const std::string& Name,
                               const JsonValue*& Value) {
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
  return Value.find('.') != std::string::npos || (minus != std::string::npos && minus >= 2);
}

// ---- TCustomJsonConverter: the value forms ----

std::unique_ptr<JsonValue> TCustomJsonConverter::StringToJsonValue(const std::string& Value) {
  return FJson->StringToJsonValue(Value);
}
std::string TCustomJsonConverter::StringFromJsonValue(const JsonValue* Value) {
  return FJson->StringFromJsonValue(Value);
}
std::unique_ptr<JsonValue> TCustomJsonConverter::IntegerToJsonValue(int32_t Value) {
  return FJson->IntegerToJsonValue(Value);
}
int32_t TCustomJsonConverter::IntegerFromJsonValue(const JsonValue* Value) {
  return FJson->IntegerFromJsonValue(Value);
}
std::unique_ptr<JsonValue> TCustomJsonConverter::Int64ToJsonValue(int64_t Value) {
  return FJson->Int64ToJsonValue(Value);
}
int64_t TCustomJsonConverter::Int64FromJsonValue(const JsonValue* Value) {
  return FJson->Int64FromJsonValue(Value);
}
std::unique_ptr<JsonValue> TCustomJsonConverter::DoubleToJsonValue(double Value) {
  return FJson->DoubleToJsonValue(Value);
}
double TCustomJsonConverter::DoubleFromJsonValue(const JsonValue* Value) {
  return FJson->DoubleFromJsonValue(Value);
}
std::unique_ptr<JsonValue> TCustomJsonConverter::BooleanToJsonValue(bool Value) {
  return FJson->BooleanToJsonValue(Value);
}
bool TCustomJsonConverter::BooleanFromJsonValue(const JsonValue* Value) {
  return FJson->BooleanFromJsonValue(Value);
}
std::unique_ptr<JsonValue> TCustomJsonConverter::TDateTimeToJsonValue(double Value) {
  return StringToJsonValue(DateTimeToISO(Value));
}
double TCustomJsonConverter::TDateTimeFromJsonValue(const JsonValue* Value) {
  return ISOToDateTime(StringFromJsonValue(Value));
}
std::unique_ptr<JsonValue> TCustomJsonConverter::TDateToJsonValue(double Value) {
  return StringToJsonValue(DateToISO(Value));
}
double TCustomJsonConverter::TDateFromJsonValue(const JsonValue* Value) {
  return ISOToDate(StringFromJsonValue(Value));
}
std::unique_ptr<JsonValue> TCustomJsonConverter::TBytesToJsonValue(const std::vector<uint8_t>& Value) {
  return StringToJsonValue(EncodeBase64(Value));
}
std::vector<uint8_t> TCustomJsonConverter::TBytesFromJsonValue(const JsonValue* Value) {
  return DecodeBase64(StringFromJsonValue(Value));
}

// ---- the text forms: a writer prints the value it made, a reader reads what it parsed;
// the temporary value is freed at the end of the statement, also when the step raises ----

std::string TCustomJsonConverter::StringToJson(const std::string& Value) {
  return JsonValueToJson(StringToJsonValue(Value).get());
}
std::string TCustomJsonConverter::StringFromJson(const std::string& Json) {
  return StringFromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::IntegerToJson(int32_t Value) {
  return JsonValueToJson(IntegerToJsonValue(Value).get());
}
int32_t TCustomJsonConverter::IntegerFromJson(const std::string& Json) {
  return IntegerFromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::Int64ToJson(int64_t Value) {
  return JsonValueToJson(Int64ToJsonValue(Value).get());
}
int64_t TCustomJsonConverter::Int64FromJson(const std::string& Json) {
  return Int64FromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::DoubleToJson(double Value) {
  return JsonValueToJson(DoubleToJsonValue(Value).get());
}
double TCustomJsonConverter::DoubleFromJson(const std::string& Json) {
  return DoubleFromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::BooleanToJson(bool Value) {
  return JsonValueToJson(BooleanToJsonValue(Value).get());
}
bool TCustomJsonConverter::BooleanFromJson(const std::string& Json) {
  return BooleanFromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::TDateTimeToJson(double Value) {
  return JsonValueToJson(TDateTimeToJsonValue(Value).get());
}
double TCustomJsonConverter::TDateTimeFromJson(const std::string& Json) {
  return TDateTimeFromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::TDateToJson(double Value) {
  return JsonValueToJson(TDateToJsonValue(Value).get());
}
double TCustomJsonConverter::TDateFromJson(const std::string& Json) {
  return TDateFromJsonValue(JsonToJsonValue(Json).get());
}
std::string TCustomJsonConverter::TBytesToJson(const std::vector<uint8_t>& Value) {
  return JsonValueToJson(TBytesToJsonValue(Value).get());
}
std::vector<uint8_t> TCustomJsonConverter::TBytesFromJson(const std::string& Json) {
  return TBytesFromJsonValue(JsonToJsonValue(Json).get());
}

std::unique_ptr<JsonValue> TCustomJsonConverter::JsonToJsonValue(const std::string& Json) {
  return FJson->JsonToJsonValue(Json);
}

std::string TCustomJsonConverter::JsonValueToJson(const JsonValue* Value) {
  return FJson->JsonValueToJson(Value);
}
