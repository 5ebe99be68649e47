/*
 * Tests the JSON wrapper reached through _Json. The wrapper parses text into JsonValue trees,
 * reads typed values out of them, builds objects and arrays, and writes compact JSON. Parse is the
 * shared entry point: it asks the wrapper for a value and flags a failure when the text is not one
 * JSON value. Readers give a fallback for a null or wrong-kind value. They raise EConvertError
 * when the target type cannot hold a value. Building and writing raise argument exceptions for a
 * missing or wrong-kind container.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/Exception.h"
#include "platform/Json.h"
#include "rest/OpenApiJson.h"

namespace {

std::unique_ptr<JsonValue> Parse(const std::string& text) {
  auto value = _Json->JsonToJsonValue(text);
  // A null here means the case text itself is broken, so the text is reported. The null is still
  // returned to the caller.
  EXPECT_NE(value, nullptr) << text;
  return value;
}

TEST(JsonWrapper, StringReaderTakesStringsAndNumberTextOnly) {
  // Number text comes back as written, so 12.50 keeps its trailing zero.
  EXPECT_EQ(_Json->StringFromJsonValue(Parse("12.50").get()), "12.50");
  // Escapes are decoded, so \n becomes a real newline.
  EXPECT_EQ(_Json->StringFromJsonValue(Parse("\"a\\nb\"").get()), "a\nb");
  // Booleans, null, objects and arrays all give the empty fallback.
  for (const char* text : {"true", "false", "null", "{}", "[]"}) {
    EXPECT_EQ(_Json->StringFromJsonValue(Parse(text).get()), "") << text;
  }
  EXPECT_EQ(_Json->StringFromJsonValue(nullptr), "");
}

TEST(JsonWrapper, IntegerReaderGivesZeroForFractionsAndNonNumbers) {
  // Numbers with a dot (7.0) or a negative exponent (1e-5) give 0 rather than raising. Strings and
  // other kinds give 0 as well. The 32-bit bounds are read exactly.
  const struct {
    const char* json;
    int32_t expected;
  } cases[] = {
      {"7", 7},         {"-3", -3},       {"7.0", 0},       {"1e-5", 0},         {"\"7\"", 0},
      {"true", 0},      {"null", 0},      {"-0", 0},        {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_Json->IntegerFromJsonValue(Parse(c.json).get()), c.expected) << c.json;
  }
  EXPECT_EQ(_Json->IntegerFromJsonValue(nullptr), 0);
}

TEST(JsonWrapper, IntegerReaderRejectsExponentsAndOutOfRangeValues) {
  // These texts are not taken as floating point, so they are converted as integers. Exponents and
  // values beyond 32 bits then raise instead of falling back to 0.
  for (const char* json : {"1e5", "1E+5", "-1e-5", "2147483648", "-2147483649"}) {
    EXPECT_THROW(_Json->IntegerFromJsonValue(Parse(json).get()), EConvertError) << json;
  }
  EXPECT_EQ(_Json->Int64FromJsonValue(Parse("9223372036854775807").get()), INT64_MAX);
  // -4.5 has a dot, so the 64-bit reader gives 0.
  EXPECT_EQ(_Json->Int64FromJsonValue(Parse("-4.5").get()), 0);
  // One past INT64_MAX raises.
  EXPECT_THROW(_Json->Int64FromJsonValue(Parse("9223372036854775808").get()), EConvertError);
}

TEST(JsonWrapper, IsFloatingPointLooksForADotOrANonSignMinus) {
  for (const char* text : {"1.5", "1e-5", "-1.5", "12e-3"}) EXPECT_TRUE(_Json->IsFloatingPoint(text)) << text;
  // -1e-5 does not count as floating point, although 1e-5 does. This is why IntegerFromJsonValue
  // raises for it instead of giving 0.
  for (const char* text : {"7", "-7", "1e5", "-1e-5"}) EXPECT_FALSE(_Json->IsFloatingPoint(text)) << text;
}

TEST(JsonWrapper, DoubleWriterUsesFifteenDigitsAndMarksWholeNumbers) {
  // Values are written with fifteen significant digits. So 0.1 + 0.2 shows as 0.3, and
  // 123456789012345678 becomes 1.23456789012346E17. Plain whole numbers get .0, and the exponent
  // uses a capital E with no plus sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2, "2.0"},       {0.7, "0.7"},           {-1.5, "-1.5"},     {0, "0.0"},
      {0.1 + 0.2, "0.3"}, {123456789012345678.0, "1.23456789012346E17"},
      {1e20, "1E20"},   {1.5e-7, "1.5E-7"},     {-2.5e-10, "-2.5E-10"},
      // The exponent form starts below 1E-4 and at 15 digits before the point.
      {0.0001, "0.0001"}, {0.00001, "1E-5"},    {999999999999999.0, "999999999999999.0"},
      {1e15, "1E15"},   {0.1234567890123456789, "0.123456789012346"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_Json->JsonValueToJson(_Json->DoubleToJsonValue(c.value).get()), c.text) << c.value;
  }
  // Not representable in JSON at all.
  EXPECT_THROW(_Json->DoubleToJsonValue(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(_Json->DoubleToJsonValue(std::numeric_limits<double>::infinity()), EConvertError);
}

TEST(JsonWrapper, DoubleReaderReadsNumbersOnly) {
  EXPECT_DOUBLE_EQ(_Json->DoubleFromJsonValue(Parse("0.7").get()), 0.7);
  EXPECT_DOUBLE_EQ(_Json->DoubleFromJsonValue(Parse("-1.5E-7").get()), -1.5e-7);
  EXPECT_DOUBLE_EQ(_Json->DoubleFromJsonValue(Parse("3").get()), 3);
  // A string holding a number is not read.
  EXPECT_EQ(_Json->DoubleFromJsonValue(Parse("\"0.7\"").get()), 0);
  EXPECT_EQ(_Json->DoubleFromJsonValue(nullptr), 0);
  // 1e-400 is below the smallest double and reads as 0, while 1e400 is too large and raises.
  EXPECT_EQ(_Json->DoubleFromJsonValue(JsonValue::MakeNumber("1e-400").get()), 0);
  EXPECT_THROW(_Json->DoubleFromJsonValue(JsonValue::MakeNumber("1e400").get()), EConvertError);
}

TEST(JsonWrapper, BooleanReaderTakesOnlyTrueAndFalse) {
  EXPECT_TRUE(_Json->BooleanFromJsonValue(Parse("true").get()));
  EXPECT_FALSE(_Json->BooleanFromJsonValue(Parse("false").get()));
  EXPECT_FALSE(_Json->BooleanFromJsonValue(Parse("\"true\"").get()));
  // 1 is not true; only the JSON literals count as booleans.
  EXPECT_FALSE(_Json->BooleanFromJsonValue(Parse("1").get()));
  EXPECT_FALSE(_Json->BooleanFromJsonValue(nullptr));
}

TEST(JsonWrapper, TypeTestsTellKindsApartAndAreFalseForNoValue) {
  // One value of each kind, then a missing value. The columns of the expected table follow this
  // order.
  const auto object = Parse("{}"), array = Parse("[]"), string = Parse("\"s\""),
             number = Parse("1"), boolean = Parse("false"), null = Parse("null");
  const JsonValue* all[] = {object.get(), array.get(), string.get(), number.get(), boolean.get(),
                            null.get(), nullptr};
  // IsString is also true for a number, since number text reads as a string. Every test is false
  // for nullptr.
  const struct {
    const char* name;
    bool (TJsonWrapper::*test)(const JsonValue*);
    bool expected[7];
  } tests[] = {
      {"IsObject", &TJsonWrapper::IsObject, {true, false, false, false, false, false, false}},
      {"IsArray", &TJsonWrapper::IsArray, {false, true, false, false, false, false, false}},
      {"IsString", &TJsonWrapper::IsString, {false, false, true, true, false, false, false}},
      {"IsNumber", &TJsonWrapper::IsNumber, {false, false, false, true, false, false, false}},
      {"IsBoolean", &TJsonWrapper::IsBoolean, {false, false, false, false, true, false, false}},
      {"IsNull", &TJsonWrapper::IsNull, {false, false, false, false, false, true, false}},
  };
  for (const auto& t : tests) {
    for (int i = 0; i < 7; ++i) EXPECT_EQ((_Json->*t.test)(all[i]), t.expected[i]) << t.name << " " << i;
  }
}

TEST(JsonWrapper, ObjectsKeepOrderAndDuplicatesAndLookUpExactNamesFirstMatch) {
  auto object = _Json->CreateObject();
  _Json->ObjAddProp(object.get(), "model", _Json->StringToJsonValue("first"));
  _Json->ObjAddProp(object.get(), "Model", _Json->StringToJsonValue("capital"));
  // A repeated name is kept as a second property, in insertion order.
  _Json->ObjAddProp(object.get(), "model", _Json->StringToJsonValue("second"));
  // A nameless property and one with no value are left out of the written text. An explicit null
  // is kept.
  _Json->ObjAddProp(object.get(), "", _Json->StringToJsonValue("nameless"));
  _Json->ObjAddProp(object.get(), "none", nullptr);
  _Json->ObjAddProp(object.get(), "n", _Json->CreateNull());
  EXPECT_EQ(_Json->JsonValueToJson(object.get()),
            R"({"model":"first","Model":"capital","model":"second","n":null})");

  const JsonValue* found = nullptr;
  // Lookup matches names case-sensitively and returns the first of the duplicates.
  ASSERT_TRUE(_Json->ObjContains(object.get(), "model", found));
  EXPECT_EQ(_Json->StringFromJsonValue(found), "first");
  ASSERT_TRUE(_Json->ObjContains(object.get(), "n", found));
  EXPECT_TRUE(_Json->IsNull(found));
  EXPECT_FALSE(_Json->ObjContains(object.get(), "MODEL", found));
  // A failed lookup resets found to nullptr instead of leaving the previous hit.
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(_Json->ObjContains(nullptr, "model", found));
}

TEST(JsonWrapper, ArraysAppendAndCheckTheIndex) {
  auto array = _Json->CreateArray();
  _Json->ArrayAdd(array.get(), _Json->IntegerToJsonValue(-5));
  _Json->ArrayAdd(array.get(), _Json->BooleanToJsonValue(true));
  _Json->ArrayAdd(array.get(), _Json->CreateObject());
  EXPECT_EQ(_Json->ArrayLength(array.get()), 3);
  EXPECT_EQ(_Json->IntegerFromJsonValue(_Json->ArrayGet(array.get(), 0)), -5);
  EXPECT_TRUE(_Json->IsObject(_Json->ArrayGet(array.get(), 2)));
  // Index 3 is one past the end and -1 is below the start. Both raise rather than giving no value.
  EXPECT_THROW(_Json->ArrayGet(array.get(), 3), EArgumentOutOfRangeException);
  EXPECT_THROW(_Json->ArrayGet(array.get(), -1), EArgumentOutOfRangeException);
  _Json->ArrayAdd(array.get(), nullptr);
  // Adding no value was ignored, so the array still has three items.
  EXPECT_EQ(_Json->JsonValueToJson(array.get()), "[-5,true,{}]");
}

// Callers test the kind first; a value of the wrong kind is refused, not written through.
TEST(JsonWrapper, AddingToAValueOfTheWrongKindRaises) {
  const auto array = _Json->CreateArray();
  const auto object = _Json->CreateObject();
  EXPECT_THROW(_Json->ObjAddProp(array.get(), "a", _Json->CreateNull()), EArgumentException);
  EXPECT_THROW(_Json->ArrayAdd(object.get(), _Json->CreateNull()), EArgumentException);
  // A missing container raises as well.
  EXPECT_THROW(_Json->ArrayAdd(nullptr, _Json->CreateNull()), EArgumentException);
  // The refused adds left both containers empty.
  EXPECT_EQ(_Json->JsonValueToJson(array.get()) + _Json->JsonValueToJson(object.get()), "[]{}");
}

// A reply holding a number beyond a double is read; the number is judged only by the
// reader that asks for it.
TEST(JsonWrapper, ANumberBeyondADoubleIsJudgedOnlyByTheReaderThatNeedsIt) {
  // 1e400 is parsed even though no double can hold it.
  const auto reply = Parse(R"({"usage":{"score":1e400},"text":"ok"})");
  ASSERT_TRUE(_Json->IsObject(reply.get()));
  const JsonValue* text = nullptr;
  ASSERT_TRUE(_Json->ObjContains(reply.get(), "text", text));
  EXPECT_EQ(_Json->StringFromJsonValue(text), "ok");

  const JsonValue* usage = nullptr;
  const JsonValue* score = nullptr;
  ASSERT_TRUE(_Json->ObjContains(reply.get(), "usage", usage));
  ASSERT_TRUE(_Json->ObjContains(usage, "score", score));
  // The string reader gives the raw number text. The double and integer readers raise.
  EXPECT_EQ(_Json->StringFromJsonValue(score), "1e400");
  EXPECT_THROW(_Json->DoubleFromJsonValue(score), EConvertError);
  EXPECT_THROW(_Json->IntegerFromJsonValue(score), EConvertError);
  // Writing the tree repeats the number's text exactly as it came in.
  EXPECT_EQ(_Json->JsonValueToJson(reply.get()), R"({"usage":{"score":1e400},"text":"ok"})");
}

TEST(JsonWrapper, ParsingGivesNoValueForAnythingButOneJsonValue) {
  for (const char* text : {"", "{", "1 2", "{\"a\":}", "nul", "\"unterminated"}) {
    EXPECT_EQ(_Json->JsonToJsonValue(text), nullptr) << text;
  }
}

TEST(JsonWrapper, WriterEscapesQuotesBackslashesAndEveryControlCharacter) {
  // Control characters without a short escape are written as \u00XX so the text stays JSON.
  const std::string text = std::string("q\" b\\ /\b\t\n\f\r\x0B\x01\x1F", 15) + "\xC3\xA9";
  const std::string json = _Json->JsonValueToJson(_Json->StringToJsonValue(text).get());
  EXPECT_EQ(json, "\"q\\\" b\\\\ /\\b\\t\\n\\f\\r\\u000B\\u0001\\u001F\xC3\xA9\"");
  // Parsing the written text must give back the original bytes.
  EXPECT_EQ(_Json->StringFromJsonValue(Parse(json).get()), text);

  EXPECT_EQ(_Json->JsonValueToJson(_Json->StringToJsonValue("").get()), "\"\"");
  // Writing no value raises instead of giving empty text.
  EXPECT_THROW(_Json->JsonValueToJson(nullptr), EArgumentException);
}

}  // namespace
