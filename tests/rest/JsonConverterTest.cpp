/*
 * Tests TCustomJsonConverter, which turns single values into compact JSON text and back. Its text
 * forms are built on its virtual value forms and on the type tests of its TJsonWrapper, so
 * overriding either one changes the text forms. For text that is not JSON or is of the wrong kind,
 * readers give a fallback: empty, 0 or false. Date readers, by contrast, raise for a string that
 * is no date-time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "rest/OpenApiJson.h"
#include "tests/support/ScopedEnv.h"

namespace {

TEST(JsonConverter, TextFormsWriteCompactJsonAndReadBack) {
  TCustomJsonConverter converter;
  EXPECT_EQ(converter.StringToJson("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(converter.IntegerToJson(-42), "-42");
  // The most negative 64-bit value is written in full.
  EXPECT_EQ(converter.Int64ToJson(INT64_MIN), "-9223372036854775808");
  // A whole double still gets a trailing .0.
  EXPECT_EQ(converter.DoubleToJson(2), "2.0");
  EXPECT_EQ(converter.BooleanToJson(true), "true");
  // Bytes travel as a Base64 string.
  EXPECT_EQ(converter.TBytesToJson({'a', 'b'}), "\"YWI=\"");

  EXPECT_EQ(converter.StringFromJson("\"content\""), "content");
  // An array holding a string is not a string, so the reader gives its empty fallback.
  EXPECT_EQ(converter.StringFromJson("[\"content\"]"), "");
  EXPECT_EQ(converter.IntegerFromJson("17"), 17);
  EXPECT_EQ(converter.Int64FromJson("-17"), -17);
  EXPECT_DOUBLE_EQ(converter.DoubleFromJson("0.25"), 0.25);
  EXPECT_TRUE(converter.BooleanFromJson("true"));
  // Base64 without its padding is still read.
  EXPECT_EQ(converter.TBytesFromJson("\"YWI\""), (std::vector<uint8_t>{'a', 'b'}));
}

TEST(JsonConverter, ReadersGiveTheirFallbackForTextThatIsNotJson) {
  TCustomJsonConverter converter;
  // Empty, truncated and non-JSON text each give the fallback instead of raising.
  for (const char* text : {"", "{", "not json"}) {
    EXPECT_EQ(converter.StringFromJson(text), "") << text;
    EXPECT_EQ(converter.IntegerFromJson(text), 0) << text;
    EXPECT_EQ(converter.Int64FromJson(text), 0) << text;
    EXPECT_EQ(converter.DoubleFromJson(text), 0) << text;
    EXPECT_FALSE(converter.BooleanFromJson(text)) << text;
    EXPECT_EQ(converter.TDateTimeFromJson(text), 0) << text;
    EXPECT_EQ(converter.TDateFromJson(text), 0) << text;
    EXPECT_TRUE(converter.TBytesFromJson(text).empty()) << text;
  }
}

TEST(JsonConverter, DatesTravelAsIsoTextInUtc) {
  ScopedTimeZone tz("JST-9");
  TCustomJsonConverter converter;
  // 45306 is 2024-01-15. The time is 570 minutes plus 0.25/60 of a minute, divided by 1440 minutes
  // per day.
  const double local = 45306 + (9.5 * 60 + 0.25 / 60) / 1440;  // 2024-01-15 09:30:00.250
  // Local 09:30:00.250 in Tokyo is written as 00:30:00.250 UTC with a Z.
  EXPECT_EQ(converter.TDateTimeToJson(local), "\"2024-01-15T00:30:00.250Z\"");
  // The date form writes only the local date.
  EXPECT_EQ(converter.TDateToJson(local), "\"2024-01-15\"");
  // Reading converts the UTC text back to local time.
  EXPECT_NEAR(converter.TDateTimeFromJson("\"2024-01-15T00:30:00.250Z\""), local, 1e-9);
  // Not a string: no text, which reads as 0. A string that is no date-time raises.
  EXPECT_EQ(converter.TDateTimeFromJson("true"), 0);
  try {
    converter.TDateFromJson("\"15.01.2024\"");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Value 15.01.2024 is not a valid datetime");
  }
}

// The readers ask the wrapper's own type tests, and a converter made with a wrapper of its
// own uses that one.
TEST(JsonConverter, ReadersFollowTheTypeTestsOfTheGivenWrapper) {
  class TNumbersAreNotStrings : public TJsonWrapper {
   public:
    // Only real strings count as strings here, so number text is no longer read by StringFromJson.
    bool IsString(const JsonValue* Value) override { return Value && Value->IsString(); }
    bool IsNumber(const JsonValue*) override { return false; }
    bool IsBoolean(const JsonValue*) override { return false; }
  };
  TNumbersAreNotStrings wrapper;
  TCustomJsonConverter converter(&wrapper);
  EXPECT_EQ(converter.StringFromJson("12.50"), "");
  EXPECT_EQ(converter.StringFromJson("\"s\""), "s");
  EXPECT_EQ(converter.IntegerFromJson("7"), 0);
  EXPECT_EQ(converter.Int64FromJson("7"), 0);
  EXPECT_EQ(converter.DoubleFromJson("0.5"), 0);
  EXPECT_FALSE(converter.BooleanFromJson("true"));
  // With the default wrapper, number text reads as a string.
  EXPECT_EQ(TCustomJsonConverter().StringFromJson("12.50"), "12.50");
}

// The text forms go through the converter's own virtual value forms.
TEST(JsonConverter, TextFormsUseTheOverriddenValueForms) {
  class TShoutingConverter : public TCustomJsonConverter {
   public:
    std::unique_ptr<JsonValue> StringToJsonValue(const std::string& Value) override {
      // The appended ! shows that StringToJson builds its text through this override.
      return TCustomJsonConverter::StringToJsonValue(Value + "!");
    }
    std::string StringFromJsonValue(const JsonValue* Value) override {
      return "<" + TCustomJsonConverter::StringFromJsonValue(Value) + ">";
    }
  };
  TShoutingConverter converter;
  EXPECT_EQ(converter.StringToJson("hi"), "\"hi!\"");
  EXPECT_EQ(converter.StringFromJson("\"hi\""), "<hi>");
  // The bytes writer also goes through StringToJsonValue, so the ! lands after the Base64 text.
  EXPECT_EQ(converter.TBytesToJson({'a'}), "\"YQ==!\"");
}

}  // namespace
