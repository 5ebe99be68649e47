#pragma once
// Test-side views of the declarations in OpenAIDtos.def, so that a test can run over every
// declared class, list and scalar list by type:
//   ConverterOf<C>   the four converter methods of C, reachable from a template
//   Write<C>         the compact JSON text of an object
//   ReadBack<C>      reads JSON text into a C and writes it back ("none" when nothing is read)

#include <memory>
#include <string>

#include "openai/OpenAIJson.h"

template <class T>
struct ConverterOf;

#define QV_CONVERTER_OF(Class)                                                          \
  template <>                                                                           \
  struct ConverterOf<Class> {                                                           \
    static std::unique_ptr<JsonValue> ToJsonValue(TJsonConverter& c, const Class* v) { \
      return c.Class##ToJsonValue(v);                                                   \
    }                                                                                   \
    static std::string ToJson(TJsonConverter& c, const Class* v) {                      \
      return c.Class##ToJson(v);                                                        \
    }                                                                                   \
    static std::unique_ptr<Class> FromJsonValue(TJsonConverter& c, const JsonValue* v) { \
      return c.Class##FromJsonValue(v);                                                 \
    }                                                                                   \
    static std::unique_ptr<Class> FromJson(TJsonConverter& c, const std::string& json) { \
      return c.Class##FromJson(json);                                                   \
    }                                                                                   \
  };
#define QV_DATA_CLASS(Class) QV_CONVERTER_OF(Class)
#define QV_FREE_FORM(Class) QV_CONVERTER_OF(Class)
#define QV_OBJECT_LIST(List, Item) QV_CONVERTER_OF(List)
#define QV_SCALAR_LIST(List, Scalar) QV_CONVERTER_OF(List)
#include "openai/OpenAIDtos.def"
#undef QV_CONVERTER_OF

template <class C>
std::string ReadBack(const std::string& json) {
  TJsonConverter converter;
  const std::unique_ptr<C> read = ConverterOf<C>::FromJson(converter, json);
  return read ? ConverterOf<C>::ToJson(converter, read.get()) : "none";
}

template <class C>
std::string Write(const C& value) {
  TJsonConverter converter;
  return ConverterOf<C>::ToJson(converter, &value);
}
