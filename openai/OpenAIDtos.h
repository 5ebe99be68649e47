#pragma once
// Data classes of the OpenAI API v1, expanded from their declarations in OpenAIDtos.def.
//
// For a property P of a data class:
//   scalar:  P() reads it; SetP(v) stores it. An optional scalar also has PHasValue(), which
//            every SetP sets to true (0, false and "" included), and SetPHasValue(b); writing
//            false makes the value count as unset again without changing it.
//   object or list: P() gives the held object or nullptr; SetP(p) hands p over: the object
//            held before is freed, unless p is that same object, in which case nothing
//            happens. Pre-created members exist from construction until replaced.
// Members are freed in reverse declaration order when their owner is destroyed.
// Object lists are vectors of owning pointers whose entries may be empty.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The scalar types a declaration names.
namespace OpenAIScalar {
using String = std::string;
using Integer = std::int32_t;
using Int64 = std::int64_t;
using Double = double;
using Boolean = bool;
}  // namespace OpenAIScalar

// Stores `Value` in `Held`, freeing what `Held` owned, unless both are the same object:
// then the object stays where it is and nothing is freed.
template <class T>
void AssignOwned(std::unique_ptr<T>& Held, std::unique_ptr<T> Value) {
  if (Value.get() == Held.get()) {
    (void)Value.release();
    return;
  }
  Held = std::move(Value);
}

// ---- Every class by name, then the lists ----

#define QV_DATA_CLASS(Class) class Class;
#define QV_FREE_FORM(Class) class Class;
#include "openai/OpenAIDtos.def"

#define QV_OBJECT_LIST(List, Item) using List = std::vector<std::unique_ptr<Item>>;
#define QV_SCALAR_LIST(List, Scalar) using List = std::vector<OpenAIScalar::Scalar>;
#include "openai/OpenAIDtos.def"

// ---- The classes ----

#define QV_DTO_NOT_COPYABLE(Class) \
  Class(const Class&) = delete;    \
  Class& operator=(const Class&) = delete;

#define QV_DTO_SCALAR(Property, Type)                             \
 public:                                                          \
  const Type& Property() const { return F##Property; }            \
                                                                  \
 private:                                                         \
  Type F##Property{};

#define QV_DTO_OBJECT(Property, Class, Initial)                                               \
 public:                                                                                      \
  const Class* Property() const { return F##Property.get(); }                                 \
  Class* Property() { return F##Property.get(); }                                             \
  void Set##Property(std::unique_ptr<Class> Value) { AssignOwned(F##Property, std::move(Value)); } \
                                                                                              \
 private:                                                                                     \
  std::unique_ptr<Class> F##Property = Initial;

#define QV_DATA_CLASS(Class) \
  class Class {              \
   public:                   \
    Class() = default;       \
    QV_DTO_NOT_COPYABLE(Class)
#define QV_END_CLASS };
#define QV_REQUIRED(Property, JsonName, Scalar)                                         \
  QV_DTO_SCALAR(Property, OpenAIScalar::Scalar)                                         \
 public:                                                                                \
  void Set##Property(OpenAIScalar::Scalar Value) { F##Property = std::move(Value); }
#define QV_OPTIONAL(Property, JsonName, Scalar)                                         \
  QV_DTO_SCALAR(Property, OpenAIScalar::Scalar)                                         \
 public:                                                                                \
  void Set##Property(OpenAIScalar::Scalar Value) {                                      \
    F##Property = std::move(Value);                                                     \
    F##Property##HasValue = true;                                                       \
  }                                                                                     \
  bool Property##HasValue() const { return F##Property##HasValue; }                     \
  void Set##Property##HasValue(bool Value) { F##Property##HasValue = Value; }           \
                                                                                        \
 private:                                                                               \
  bool F##Property##HasValue = false;
#define QV_PRECREATED(Property, JsonName, Class) \
  QV_DTO_OBJECT(Property, Class, std::make_unique<Class>())
#define QV_OPTIONAL_OBJECT(Property, JsonName, Class) QV_DTO_OBJECT(Property, Class, nullptr)
#define QV_FREE_FORM(Class) \
  class Class {             \
   public:                  \
    Class() = default;      \
    QV_DTO_NOT_COPYABLE(Class) \
  };
#include "openai/OpenAIDtos.def"

#undef QV_DTO_NOT_COPYABLE
#undef QV_DTO_SCALAR
#undef QV_DTO_OBJECT
