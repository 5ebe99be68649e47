#pragma once
// Objects of any declared class with every property set: Filled<C>(sampler). Every scalar
// and list entry gets a value of its own, so that a member written under another property's
// name or read into another field shows when the object is written and read back. An object
// list gets one filled entry and one empty entry; a scalar list two values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "openai/OpenAIDtos.h"

template <class T>
struct Tag {};

class Sampler {
 public:
  std::string Next(Tag<std::string>, const char* property) {
    return std::string(property) + " \"é\"\t" + std::to_string(++FCount);
  }
  // Odd counts give positive values, even ones negative: 1001, -2, 3001, ...
  int32_t Next(Tag<int32_t>, const char*) {
    const int32_t n = ++FCount;
    return n % 2 ? n * 1000 + 1 : -n;
  }
  int64_t Next(Tag<int64_t>, const char* property) { return Next(Tag<int32_t>{}, property); }
  // Never a whole number: 1.125, -2.125, ...
  double Next(Tag<double>, const char*) {
    const int n = ++FCount;
    return (n % 2 ? 1 : -1) * (n + 0.125);
  }
  // The initial value is false, so true shows that the property was read.
  bool Next(Tag<bool>, const char*) {
    ++FCount;
    return true;
  }

 private:
  int FCount = 0;
};

#define QV_DATA_CLASS(Class) inline void Fill(Class& value, Sampler& sampler);
#define QV_FREE_FORM(Class) \
  inline void Fill(Class&, Sampler&) {}
#include "openai/OpenAIDtos.def"
template <class Item>
void Fill(std::vector<std::unique_ptr<Item>>& list, Sampler& sampler);
template <class Scalar>
void Fill(std::vector<Scalar>& list, Sampler& sampler);

template <class T>
std::unique_ptr<T> Filled(Sampler& sampler) {
  auto value = std::make_unique<T>();
  Fill(*value, sampler);
  return value;
}

template <class Item>
void Fill(std::vector<std::unique_ptr<Item>>& list, Sampler& sampler) {
  list.push_back(Filled<Item>(sampler));
  list.push_back(nullptr);
}

template <class Scalar>
void Fill(std::vector<Scalar>& list, Sampler& sampler) {
  list.push_back(sampler.Next(Tag<Scalar>{}, "entry"));
  list.push_back(sampler.Next(Tag<Scalar>{}, "entry"));
}

#define QV_DATA_CLASS(Class) \
  inline void Fill(Class& value, Sampler& sampler) {
#define QV_REQUIRED(Property, JsonName, Scalar) \
  value.Set##Property(sampler.Next(Tag<OpenAIScalar::Scalar>{}, #Property));
#define QV_OPTIONAL(Property, JsonName, Scalar) QV_REQUIRED(Property, JsonName, Scalar)
#define QV_PRECREATED(Property, JsonName, Class) value.Set##Property(Filled<Class>(sampler));
#define QV_OPTIONAL_OBJECT(Property, JsonName, Class) QV_PRECREATED(Property, JsonName, Class)
#define QV_END_CLASS }
#include "openai/OpenAIDtos.def"
