#include "openai/OpenAIJson.h"

#include <cstdint>

namespace {

// An entry of an object list is handed to its writer as a plain pointer (nullptr for an
// empty entry); a scalar entry as it is.
template <class T>
const T* Entry(const std::unique_ptr<T>& Value) {
  return Value.get();
}
template <class T>
const T& Entry(const T& Value) {
  return Value;
}

}  // namespace

template <class List, class WriteEntry>
std::unique_ptr<JsonValue> TJsonConverter::WriteList(const List* Value, WriteEntry writeEntry) {
  if (Value == nullptr) return FJson->CreateNull();
  std::unique_ptr<JsonValue> result = FJson->CreateArray();
  for (const auto& entry : *Value) FJson->ArrayAdd(result.get(), writeEntry(Entry(entry)));
  return result;
}

template <class List, class ReadEntry>
std::unique_ptr<List> TJsonConverter::ReadList(const JsonValue* Value, ReadEntry readEntry) {
  if (!FJson->IsArray(Value)) return nullptr;
  auto result = std::make_unique<List>();
  const int32_t length = FJson->ArrayLength(Value);
  result->reserve(static_cast<std::size_t>(length));
  for (int32_t i = 0; i < length; ++i) result->push_back(readEntry(FJson->ArrayGet(Value, i)));
  return result;
}

// ---- Writers: <C>ToJsonValue ----
// A data class's object is built member by member; if a member's writer raises, the object
// built so far is freed with `result`.

#define QV_DATA_CLASS(Class)                                                           \
  std::unique_ptr<JsonValue> TJsonConverter::Class##ToJsonValue(const Class* Value) { \
    if (Value == nullptr) return FJson->CreateNull();                                  \
    std::unique_ptr<JsonValue> result = FJson->CreateObject();
#define QV_WRITE_MEMBER(Property, JsonName, Type) \
  FJson->ObjAddProp(result.get(), JsonName, Type##ToJsonValue(Value->Property()));
#define QV_REQUIRED(Property, JsonName, Scalar) QV_WRITE_MEMBER(Property, JsonName, Scalar)
#define QV_OPTIONAL(Property, JsonName, Scalar) \
  if (Value->Property##HasValue()) QV_WRITE_MEMBER(Property, JsonName, Scalar)
#define QV_PRECREATED(Property, JsonName, Class) QV_WRITE_MEMBER(Property, JsonName, Class)
#define QV_OPTIONAL_OBJECT(Property, JsonName, Class) \
  if (Value->Property() != nullptr) QV_WRITE_MEMBER(Property, JsonName, Class)
#define QV_END_CLASS \
  return result;     \
  }
#define QV_FREE_FORM(Class)                                                            \
  std::unique_ptr<JsonValue> TJsonConverter::Class##ToJsonValue(const Class* Value) { \
    return Value == nullptr ? FJson->CreateNull() : FJson->CreateObject();             \
  }
#define QV_OBJECT_LIST(List, Item)                                                   \
  std::unique_ptr<JsonValue> TJsonConverter::List##ToJsonValue(const List* Value) { \
    return WriteList(Value, [this](const Item* entry) { return Item##ToJsonValue(entry); }); \
  }
#define QV_SCALAR_LIST(List, Scalar)                                                 \
  std::unique_ptr<JsonValue> TJsonConverter::List##ToJsonValue(const List* Value) { \
    return WriteList(Value, [this](const OpenAIScalar::Scalar& entry) {             \
      return Scalar##ToJsonValue(entry);                                             \
    });                                                                              \
  }
#include "openai/OpenAIDtos.def"
#undef QV_WRITE_MEMBER

// ---- Readers: <C>FromJsonValue ----
// Every member present is read and stored through its property, whatever its kind; an
// absent one leaves the property as constructed. If a reader raises, `result` frees the
// object with everything stored in it.

#define QV_DATA_CLASS(Class)                                                            \
  std::unique_ptr<Class> TJsonConverter::Class##FromJsonValue(const JsonValue* Value) { \
    if (!FJson->IsObject(Value)) return nullptr;                                        \
    auto result = std::make_unique<Class>();                                            \
    const JsonValue* member = nullptr;
#define QV_READ_MEMBER(Property, JsonName, Type) \
  if (FJson->ObjContains(Value, JsonName, member)) result->Set##Property(Type##FromJsonValue(member));
#define QV_REQUIRED(Property, JsonName, Scalar) QV_READ_MEMBER(Property, JsonName, Scalar)
#define QV_OPTIONAL(Property, JsonName, Scalar) QV_READ_MEMBER(Property, JsonName, Scalar)
#define QV_PRECREATED(Property, JsonName, Class) QV_READ_MEMBER(Property, JsonName, Class)
#define QV_OPTIONAL_OBJECT(Property, JsonName, Class) QV_READ_MEMBER(Property, JsonName, Class)
#define QV_END_CLASS \
  return result;     \
  }
#define QV_FREE_FORM(Class)                                                             \
  std::unique_ptr<Class> TJsonConverter::Class##FromJsonValue(const JsonValue* Value) { \
    return FJson->IsObject(Value) ? std::make_unique<Class>() : nullptr;                \
  }
#define QV_OBJECT_LIST(List, Item)                                                    \
  std::unique_ptr<List> TJsonConverter::List##FromJsonValue(const JsonValue* Value) { \
    return ReadList<List>(Value, [this](const JsonValue* entry) { return Item##FromJsonValue(entry); }); \
  }
#define QV_SCALAR_LIST(List, Scalar) QV_OBJECT_LIST(List, Scalar)
#include "openai/OpenAIDtos.def"
#undef QV_READ_MEMBER

// ---- Text forms: <C>ToJson, <C>FromJson ----
// The temporary JSON value lives to the end of the statement, so it is freed also when
// printing or reading raises.

#define QV_TEXT_FORMS(Class)                                                      \
  std::string TJsonConverter::Class##ToJson(const Class* Value) {                 \
    return JsonValueToJson(Class##ToJsonValue(Value).get());                      \
  }                                                                               \
  std::unique_ptr<Class> TJsonConverter::Class##FromJson(const std::string& Json) { \
    return Class##FromJsonValue(JsonToJsonValue(Json).get());                     \
  }
#define QV_DATA_CLASS(Class) QV_TEXT_FORMS(Class)
#define QV_FREE_FORM(Class) QV_TEXT_FORMS(Class)
#define QV_OBJECT_LIST(List, Item) QV_TEXT_FORMS(List)
#define QV_SCALAR_LIST(List, Scalar) QV_TEXT_FORMS(List)
#include "openai/OpenAIDtos.def"
#undef QV_TEXT_FORMS
