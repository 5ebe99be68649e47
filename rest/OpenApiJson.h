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

// The scalar kinds that the wrapper converts itself: kind, type taken, type given.
#define QV_JSON_WRAPPED_SCALARS(X)           \
  X(String, const std::string&, std::string) \
  X(Integer, int32_t, int32_t)               \
  X(Int64, int64_t, int64_t)                 \
  X(Double, double, double)                  \
  X(Boolean, bool, bool)

// The kinds a converter carries as JSON string text: kind, type taken, type given, and the
// functions that write and read that text (ISO 8601 in UTC, Base64).
#define QV_JSON_TEXT_SCALARS(X)                                                   \
  X(TDateTime, double, double, DateTimeToISO, ISOToDateTime)                      \
  X(TDate, double, double, DateToISO, ISOToDate)                                  \
  X(TBytes, const std::vector<uint8_t>&, std::vector<uint8_t>, EncodeBase64, DecodeBase64)

// <Kind>ToJsonValue makes a new value; <Kind>FromJsonValue reads a borrowed one (or none).
#define QV_JSON_DECLARE_VALUE_FORMS(Kind, In, Out, ...)             \
  virtual std::unique_ptr<JsonValue> Kind##ToJsonValue(In Value); \
  virtual Out Kind##FromJsonValue(const JsonValue* Value);

// <Kind>ToJson gives compact JSON text; <Kind>FromJson reads JSON text.
#define QV_JSON_DECLARE_TEXT_FORMS(Kind, In, Out, ...) \
  virtual std::string Kind##ToJson(In Value);          \
  virtual Out Kind##FromJson(const std::string& Json);

class TJsonWrapper {
 public:
  constexpr TJsonWrapper() = default;
  virtual ~TJsonWrapper() = default;

  // The scalar readers and writers, one pair per kind of QV_JSON_WRAPPED_SCALARS:
  //   String: an empty text gives the empty string, never null; the reader takes the text
  //     of a string or a number's digits as held, "" for anything else.
  //   Integer, Int64: 0 for anything but a number and for a number whose text
  //     IsFloatingPoint; EConvertError for a number text that is no plain integer in range.
  //   Double: written with at most 15 significant digits, ".0" added when there is neither
  //     "." nor "E"; a reader gives 0 for anything but a number.
  //   Boolean: only true and false count; the string "true" reads as false.
  // Each reader asks this wrapper's own virtual type test, so a derived wrapper changes both.
  QV_JSON_WRAPPED_SCALARS(QV_JSON_DECLARE_VALUE_FORMS)

  // Appends the member, also when the name is already present; nothing is added for an
  // empty name or no value. Callers test the kind first: a value that is no object raises
  // EArgumentException (as ArrayAdd does for one that is no array).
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

  // Compact text; none raises EArgumentException.
  virtual std::string JsonValueToJson(const JsonValue* Value);
  // nullptr when the text is not exactly one JSON value; never raises.
  virtual std::unique_ptr<JsonValue> JsonToJsonValue(const std::string& Json);

  // True when a number's text holds "." or a "-" that is not its sign (1.5, 1e-5).
  bool IsFloatingPoint(const std::string& Value) const;
};

// The one wrapper of the program; it has no state, so every thread may use it.
extern TJsonWrapper* const _Json;

// Conversions between program values and JSON values or JSON text. Date-times go through
// ISO 8601 text, byte arrays through Base64. For each kind of the two tables (String,
// Integer, Int64, Double, Boolean, TDateTime, TDate, TBytes) there are four virtual
// operations: <Kind>ToJsonValue, <Kind>FromJsonValue, <Kind>ToJson and <Kind>FromJson.
class TCustomJsonConverter {
 public:
  TCustomJsonConverter() : FJson(_Json) {}
  explicit TCustomJsonConverter(TJsonWrapper* AJson) : FJson(AJson) {}
  virtual ~TCustomJsonConverter() = default;

  // Value forms: the wrapped kinds ask FJson; the text-carried kinds make or read a JSON
  // string through this converter's own StringToJsonValue and StringFromJsonValue.
  QV_JSON_WRAPPED_SCALARS(QV_JSON_DECLARE_VALUE_FORMS)
  QV_JSON_TEXT_SCALARS(QV_JSON_DECLARE_VALUE_FORMS)

  // Text forms (<Kind>ToJson, <Kind>FromJson): the value form of the same kind, then the
  // value printed or the text parsed. A reader given text that is not JSON gets no value and
  // gives its fallback ("", 0, false, the date-time 0, no bytes).
  QV_JSON_WRAPPED_SCALARS(QV_JSON_DECLARE_TEXT_FORMS)
  QV_JSON_TEXT_SCALARS(QV_JSON_DECLARE_TEXT_FORMS)

  std::unique_ptr<JsonValue> JsonToJsonValue(const std::string& Json);
  std::string JsonValueToJson(const JsonValue* Value);

 protected:
  TJsonWrapper* FJson;  // not owned
};

#undef QV_JSON_DECLARE_VALUE_FORMS
#undef QV_JSON_DECLARE_TEXT_FORMS
