#pragma once
// The JSON layer of the REST runtime: a stateless wrapper over JSON values and the scalar
// converters that data-class converters derive from.
//
// Ownership: a value the wrapper makes is returned as std::unique_ptr and belongs to the
// caller until it is added to an object or array (ObjAddProp, ArrayAdd take it over).
// Values handed in for reading are borrowed (const JsonValue*); nullptr means no value,
// which is not the JSON null.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Json.h"

class TJsonWrapper {
 public:
  constexpr TJsonWrapper() = default;
  virtual ~TJsonWrapper() = default;

  // An empty text gives the empty string, never null.
  virtual std::unique_ptr<JsonValue> StringToJsonValue(const std::string& Value);
  // The text of a string, or a number's digits as held; "" for anything else.
  virtual std::string StringFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> IntegerToJsonValue(int32_t Value);
  // 0 for anything but a number and for a number with a fraction; EConvertError for a
  // number text that is no plain integer in range.
  virtual int32_t IntegerFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> Int64ToJsonValue(int64_t Value);
  virtual int64_t Int64FromJsonValue(const JsonValue* Value);
  // At most 15 significant digits; ".0" is added when there is neither "." nor "E".
  virtual std::unique_ptr<JsonValue> DoubleToJsonValue(double Value);
  virtual double DoubleFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> BooleanToJsonValue(bool Value);
  // Only true and false count; the string "true" is false.
  virtual bool BooleanFromJsonValue(const JsonValue* Value);

  // Appends the member, also when the name is already present; nothing is added for an
  // empty name or no value.
  virtual void ObjAddProp(JsonValue* Obj, const std::string& Name, std::unique_ptr<JsonValue> Value);
  // The first member of exactly that name (letter case counts).
  virtual bool ObjContains(const JsonValue* Obj, const std::string& Name, const JsonValue*& Value);
  virtual void ArrayAdd(JsonValue* Arr, std::unique_ptr<JsonValue> Value);
  // An index outside the array raises EArgumentOutOfRangeException.
  virtual const JsonValue* ArrayGet(const JsonValue* Arr, int32_t Index);
  virtual int32_t ArrayLength(const JsonValue* Arr);
  virtual std::unique_ptr<JsonValue> CreateObject();
  virtual std::unique_ptr<JsonValue> CreateArray();
  virtual std::unique_ptr<JsonValue> CreateNull();

  virtual bool IsObject(const JsonValue* Value);
  virtual bool IsArray(const JsonValue* Value);
  virtual bool IsString(const JsonValue* Value);  // true for numbers too
  virtual bool IsNumber(const JsonValue* Value);
  virtual bool IsBoolean(const JsonValue* Value);
  virtual bool IsNull(const JsonValue* Value);

  // Compact text.
  virtual std::string JsonValueToJson(const JsonValue* Value);
  // nullptr when the text is not exactly one JSON value; never raises.
  virtual std::unique_ptr<JsonValue> JsonToJsonValue(const std::string& Json);

  // True when a number's text holds "." or a "-" that is not its sign (1.5, 1e-5).
  bool IsFloatingPoint(const std::string& Value) const;
};

// The one wrapper of the program; it has no state, so every thread may use it.
extern TJsonWrapper* const _Json;

// Conversions between program values and JSON values or JSON text. Date-times go through
// ISO 8601 text, byte arrays through Base64.
class TCustomJsonConverter {
 public:
  TCustomJsonConverter() : FJson(_Json) {}
  explicit TCustomJsonConverter(TJsonWrapper* AJson) : FJson(AJson) {}
  virtual ~TCustomJsonConverter() = default;

  virtual std::unique_ptr<JsonValue> StringToJsonValue(const std::string& Value);
  virtual std::string StringFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> IntegerToJsonValue(int32_t Value);
  virtual int32_t IntegerFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> Int64ToJsonValue(int64_t Value);
  virtual int64_t Int64FromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> DoubleToJsonValue(double Value);
  virtual double DoubleFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> BooleanToJsonValue(bool Value);
  virtual bool BooleanFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> TDateTimeToJsonValue(double Value);
  virtual double TDateTimeFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> TDateToJsonValue(double Value);
  virtual double TDateFromJsonValue(const JsonValue* Value);
  virtual std::unique_ptr<JsonValue> TBytesToJsonValue(const std::vector<uint8_t>& Value);
  virtual std::vector<uint8_t> TBytesFromJsonValue(const JsonValue* Value);

  // The same conversions to and from JSON text. A reader given text that is not JSON gets
  // no value and gives its fallback ("", 0, false, the date-time 0, no bytes).
  virtual std::string StringToJson(const std::string& Value);
  virtual std::string StringFromJson(const std::string& Json);
  virtual std::string IntegerToJson(int32_t Value);
  virtual int32_t IntegerFromJson(const std::string& Json);
  virtual std::string Int64ToJson(int64_t Value);
  virtual int64_t Int64FromJson(const std::string& Json);
  virtual std::string DoubleToJson(double Value);
  virtual double DoubleFromJson(const std::string& Json);
  virtual std::string BooleanToJson(bool Value);
  virtual bool BooleanFromJson(const std::string& Json);
  virtual std::string TDateTimeToJson(double Value);
  virtual double TDateTimeFromJson(const std::string& Json);
  virtual std::string TDateToJson(double Value);
  virtual double TDateFromJson(const std::string& Json);
  virtual std::string TBytesToJson(const std::vector<uint8_t>& Value);
  virtual std::vector<uint8_t> TBytesFromJson(const std::string& Json);

  std::unique_ptr<JsonValue> JsonToJsonValue(const std::string& Json);
  std::string JsonValueToJson(const JsonValue* Value);

 protected:
  TJsonWrapper* FJson;  // not owned
};
