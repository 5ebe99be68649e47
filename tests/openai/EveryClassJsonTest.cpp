// Runs over every class, list and scalar list declared in OpenAIDtos.def. What a new object
// must be written as is derived here from the rules of the data model, not taken from the
// converter: required scalars with their initial values, pre-created members as new objects
// of their own class, optional members absent.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/openai/DeclaredClasses.h"
#include "tests/openai/FilledObjects.h"

namespace {

// ---- The JSON of a new object ----

namespace InitialJson {
// The QV_REQUIRED macros use the Scalar argument from the .def to pick a name here. Each scalar
// kind therefore needs an entry, holding the exact text the converter is expected to write, so a
// double zero is 0.0 rather than 0.
constexpr const char* String = "\"\"";
constexpr const char* Integer = "0";
constexpr const char* Int64 = "0";
constexpr const char* Double = "0.0";
constexpr const char* Boolean = "false";
}  // namespace InitialJson

// A comma is added only before the second member onward. For example, ("a","0") then ("b","[]")
// builds "a":0,"b":[] without braces.
void AppendMember(std::string& members, const char* name, const std::string& value) {
  if (!members.empty()) members += ',';
  members += '"';
  members += name;
  members += "\":";
  members += value;
}

// These only declare NewJson for every data class, so one class's definition below can call
// NewJson for a pre-created class that the .def declares later. Free-form classes are defined
// right away as {}.
#define QV_DATA_CLASS(Class) std::string NewJson(Tag<Class>);
#define QV_FREE_FORM(Class) \
  [[maybe_unused]] std::string NewJson(Tag<Class>) { return "{}"; }
#include "openai/OpenAIDtos.def"
#include "tests/support/NamedCase.h"

// A pre-created list member whose type is a std::vector is written as an empty array.
template <class Entry>
std::string NewJson(Tag<std::vector<Entry>>) {
  return "[]";
}

// A class with a required String named "r" and a pre-created list named "l" gives {"r":"","l":[]}.
// Pre-created objects recurse into their own class's NewJson.
#define QV_DATA_CLASS(Class)        \
  std::string NewJson(Tag<Class>) { \
    std::string members;
#define QV_REQUIRED(Property, JsonName, Scalar) \
  AppendMember(members, JsonName, InitialJson::Scalar);
#define QV_PRECREATED(Property, JsonName, Class) \
  AppendMember(members, JsonName, NewJson(Tag<Class>{}));
#define QV_END_CLASS          \
  return "{" + members + "}"; \
  }
#include "openai/OpenAIDtos.def"

// The same with every pre-created member unassigned: those are written as null.
#define QV_DATA_CLASS(Class)                                    \
  [[maybe_unused]] std::string JsonWithoutObjects(Tag<Class>) { \
    std::string members;
#define QV_REQUIRED(Property, JsonName, Scalar) \
  AppendMember(members, JsonName, InitialJson::Scalar);
// The required members stay as they are; only the pre-created ones change to null, in the same
// order.
#define QV_PRECREATED(Property, JsonName, Class) AppendMember(members, JsonName, "null");
#define QV_END_CLASS          \
  return "{" + members + "}"; \
  }
#include "openai/OpenAIDtos.def"

// UnassignObjects is defined only for data classes. For lists and free-form classes, the check in
// ANewObjectGivesItsInitialMembers finds no overload and skips that part.
#define QV_DATA_CLASS(Class) \
  [[maybe_unused]] void UnassignObjects([[maybe_unused]] Class& value) {
#define QV_PRECREATED(Property, JsonName, Class) value.Set##Property(nullptr);
#define QV_END_CLASS }
#include "openai/OpenAIDtos.def"

// The JSON names of a class's properties in declaration order.
#define QV_DATA_CLASS(Class)                                          \
  [[maybe_unused]] std::vector<std::string> MemberNames(Tag<Class>) { \
    return {
// Optional members are listed too, since the round trip compares these names against a tree
// written from the Filled object.
#define QV_REQUIRED(Property, JsonName, Scalar) JsonName,
#define QV_OPTIONAL(Property, JsonName, Scalar) JsonName,
#define QV_PRECREATED(Property, JsonName, Class) JsonName,
#define QV_OPTIONAL_OBJECT(Property, JsonName, Class) JsonName,
#define QV_END_CLASS \
  };                 \
  }
#include "openai/OpenAIDtos.def"

// ---- The checks, per class ----

template <class C>
constexpr bool IsList = requires { typename C::value_type; };

template <class C>
void ANewObjectGivesItsInitialMembers() {
  TJsonConverter converter;
  // C{} value-initializes the object, which is the same state a test in DataModelTest checks as
  // new.
  const C value{};
  const std::string expected = NewJson(Tag<C>{});
  EXPECT_EQ(ConverterOf<C>::ToJson(converter, &value), expected);
  // Reading the expected text and writing it again must give the same text, so reading neither
  // drops nor adds members.
  EXPECT_EQ(ReadBack<C>(expected), expected);

  if constexpr (requires(C& c) { UnassignObjects(c); }) {
    C unassigned;
    UnassignObjects(unassigned);
    const std::string withNulls = JsonWithoutObjects(Tag<C>{});
    EXPECT_EQ(ConverterOf<C>::ToJson(converter, &unassigned), withNulls);
    EXPECT_EQ(ReadBack<C>(withNulls), withNulls);
  }
}

template <class C>
void EveryPropertySetSurvivesARoundTrip() {
  TJsonConverter converter;
  Sampler sampler;
  const std::unique_ptr<C> value = Filled<C>(sampler);
  const std::string text = ConverterOf<C>::ToJson(converter, value.get());

  // Text and tree are two separate read paths, and each must write back exactly the text the
  // filled object produced.
  const auto read = ConverterOf<C>::FromJson(converter, text);
  ASSERT_NE(read, nullptr) << text;
  EXPECT_EQ(ConverterOf<C>::ToJson(converter, read.get()), text);

  const std::unique_ptr<JsonValue> tree = ConverterOf<C>::ToJsonValue(converter, value.get());
  const auto readFromTree = ConverterOf<C>::FromJsonValue(converter, tree.get());
  ASSERT_NE(readFromTree, nullptr);
  EXPECT_EQ(ConverterOf<C>::ToJson(converter, readFromTree.get()), text);

  // Only data classes have MemberNames, so member order is checked just for them.
  if constexpr (requires { MemberNames(Tag<C>{}); }) {
    std::vector<std::string> written;
    for (std::size_t i = 0; i < tree->MemberCount(); ++i) written.push_back(tree->MemberName(i));
    EXPECT_EQ(written, MemberNames(Tag<C>{})) << text;
  }
}

template <class C>
void NoneAndOtherKindsGiveNullAndNoObject() {
  TJsonConverter converter;
  // Writing no object gives the text null, yet reading the text null below gives no object.
  EXPECT_EQ(ConverterOf<C>::ToJson(converter, nullptr), "null");
  EXPECT_EQ(ConverterOf<C>::FromJsonValue(converter, nullptr), nullptr);
  // A list given an object, or a class given an array, must also give no object; for a list the
  // wrong kind is {}.
  const char* otherContainer = IsList<C> ? "{}" : "[]";
  // The empty string and the truncated "{" cover malformed text, and the rest are JSON values of
  // another kind.
  for (const char* json : {"", "{", "null", "7", "\"x\"", "true", otherContainer}) {
    EXPECT_EQ(ConverterOf<C>::FromJson(converter, json), nullptr) << json;
  }
}

// Each case pairs a class name with the three checks instantiated for that class.
struct DeclaredClass : TNamedCase {
  void (*newObject)();
  void (*roundTrip)();
  void (*noneAndOtherKinds)();
};

#define QV_CASE(Class)                                            \
  DeclaredClass{#Class, &ANewObjectGivesItsInitialMembers<Class>, \
                &EveryPropertySetSurvivesARoundTrip<Class>,       \
                &NoneAndOtherKindsGiveNullAndNoObject<Class>},
// There is one entry per declaration in the .def, of any kind, named by the class's own identifier
// through #Class.
const DeclaredClass kDeclaredClasses[] = {
#define QV_DATA_CLASS(Class) QV_CASE(Class)
#define QV_FREE_FORM(Class) QV_CASE(Class)
#define QV_OBJECT_LIST(List, Item) QV_CASE(List)
#define QV_SCALAR_LIST(List, Scalar) QV_CASE(List)
#include "openai/OpenAIDtos.def"
};
#undef QV_CASE

class EveryDeclaredClass : public ::testing::TestWithParam<DeclaredClass> {};

TEST_P(EveryDeclaredClass, ANewObjectGivesItsInitialMembersAndUnassignedOnesNull) {
  GetParam().newObject();
}
TEST_P(EveryDeclaredClass, EveryPropertySetSurvivesARoundTrip) { GetParam().roundTrip(); }
TEST_P(EveryDeclaredClass, NoneAndOtherKindsGiveNullAndNoObject) { GetParam().noneAndOtherKinds(); }

INSTANTIATE_TEST_SUITE_P(Declarations, EveryDeclaredClass, ::testing::ValuesIn(kDeclaredClasses),
                         CaseName);

}  // namespace
