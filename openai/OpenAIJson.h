#pragma once
// The JSON converter of the OpenAI data classes. For every class, list and scalar list C
// declared in OpenAIDtos.def it has four methods:
//   CToJsonValue(const C*)        a new JSON value (null for nullptr)
//   CToJson(const C*)             compact JSON text ("null" for nullptr)
//   CFromJsonValue(const JsonValue*)  a new object, or nullptr for a value of another kind
//   CFromJson(const std::string&)     the same from text; text that is not JSON gives nullptr
// Members go out in declaration order. A member present in the JSON, even as null, is read
// through its property, so an optional scalar's HasValue becomes true and a pre-created
// object or list is replaced, also by nullptr. Wrong kinds read as the scalar fallbacks
// ("", 0, 0.0, false) or nullptr; only a number the Integer reader cannot convert raises,
// and then nothing partly built survives. Arguments are never changed or freed.

#include <memory>
#include <string>

#include "openai/OpenAIDtos.h"
#include "rest/OpenApiJson.h"

class TJsonConverter : public TCustomJsonConverter {
 public:
  using TCustomJsonConverter::TCustomJsonConverter;

#define QV_DECLARE_CONVERSIONS(Class)                                  \
  std::unique_ptr<JsonValue> Class##ToJsonValue(const Class* Value);   \
  std::string Class##ToJson(const Class* Value);                       \
  std::unique_ptr<Class> Class##FromJsonValue(const JsonValue* Value); \
  std::unique_ptr<Class> Class##FromJson(const std::string& Json);
#define QV_DATA_CLASS(Class) QV_DECLARE_CONVERSIONS(Class)
#define QV_FREE_FORM(Class) QV_DECLARE_CONVERSIONS(Class)
#define QV_OBJECT_LIST(List, Item) QV_DECLARE_CONVERSIONS(List)
#define QV_SCALAR_LIST(List, Scalar) QV_DECLARE_CONVERSIONS(List)
#include "openai/OpenAIDtos.def"
#undef QV_DECLARE_CONVERSIONS

 private:
  // A JSON array with one element per entry, each made by `WriteEntry`; null for no list.
  template <class List, class WriteEntry>
  std::unique_ptr<JsonValue> WriteList(const List* Value, WriteEntry writeEntry);
  // A new list with one entry per array element, each read by `ReadEntry`; nullptr for a
  // value that is not an array.
  template <class List, class ReadEntry>
  std::unique_ptr<List> ReadList(const JsonValue* Value, ReadEntry readEntry);
};
