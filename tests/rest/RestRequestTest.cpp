/*
 * Tests the request helpers PercentEncode and AppendQueryParam. It also tests how
 * TRecordingRequest stores URL parameters, query parameters, headers and body, and assembles them
 * in BuildUrl. Entries are matched without regard to case. Setting one again replaces it in place,
 * and an empty value removes it. BuildUrl fills each {name} placeholder through the request's own
 * encoder, then adds the query after a question mark.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rest/OpenApiRest.h"
#include "rest/OpenApiUtils.h"
#include "tests/rest/RestTestDoubles.h"

namespace {

using Entries = std::vector<TNameValueList::TEntry>;

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByteInUpperCaseHex) {
  // Letters, digits and -._~!'()* stay unchanged. Every other byte becomes % and two upper-case
  // hex digits, including each byte of a UTF-8 sequence, NUL and DEL.
  const struct {
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~!'()*", "AZaz09-._~!'()*"},
      {"a b", "a%20b"},
      {"/", "%2F"},
      {"\xC3\xA9", "%C3%A9"},      // e with acute accent
      {"\xC3\xBC", "%C3%BC"},      // u with diaeresis
      {"{}?&=+%#", "%7B%7D%3F%26%3D%2B%25%23"},
      {std::string("\0\x7F", 2), "%00%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
}

TEST(AppendQueryParam, JoinsEncodedPairsWithAmpersand) {
  std::string query;
  AppendQueryParam(query, "a", "1");
  EXPECT_EQ(query, "a=1");
  // Spaces in both the name and the value are encoded.
  AppendQueryParam(query, "b c", "x y");
  EXPECT_EQ(query, "a=1&b%20c=x%20y");
  EXPECT_EQ(BoolToParam(true), "true");
  EXPECT_EQ(BoolToParam(false), "false");
}

TEST(RestRequest, BuildUrlFillsPlaceholdersIgnoringCaseAndAppendsQuery) {
  // Placeholders match names ignoring case, and unmatched placeholders stay. Values are encoded,
  // so a value such as {b} cannot form a new placeholder. The query is appended with ? even when
  // the URL already has one.
  const struct {
    std::string name, url;
    Entries urlParams, queryParams;
    std::string expected;
  } cases[] = {
      {"encoded value", "/files/{file_id}/content", {{"file_id", "my file"}}, {},
       "/files/my%20file/content"},
      {"twice", "/{id}/x/{id}", {{"id", "7"}}, {}, "/7/x/7"},
      {"capital placeholder", "/{FILE_ID}", {{"file_id", "a"}}, {}, "/a"},
      {"missing parameter", "/{file_id}/{other}", {{"file_id", "a"}}, {}, "/a/{other}"},
      {"parameter without placeholder", "/x", {{"file_id", "a"}}, {}, "/x"},
      {"no new placeholder from a value", "/{a}{b}", {{"a", "{b}"}, {"b", "B"}}, {},
       "/%7Bb%7DB"},
      {"query", "/x", {}, {{"a", "1"}, {"b", "x y"}}, "/x?a=1&b=x%20y"},
      {"query after existing question mark", "/x?k=v", {}, {{"a", "1"}}, "/x?k=v?a=1"},
      {"no query no question mark", "/x", {}, {}, "/x"},
  };
  for (const auto& c : cases) {
    TRecordingRequest request;
    request.SetUrl(c.url);
    for (const auto& [name, value] : c.urlParams) request.AddUrlParam(name, value);
    for (const auto& [name, value] : c.queryParams) request.AddQueryParam(name, value);
    EXPECT_EQ(request.BuildUrl(), c.expected) << c.name;
  }
}

TEST(RestRequest, EmptyUrlParamRemovesItSoThePlaceholderStays) {
  TRecordingRequest request;
  request.SetUrl("/files/{file_id}");
  request.AddUrlParam("file_id", "a");
  // The empty value removes the entry set under the other spelling, so nothing fills the
  // placeholder.
  request.AddUrlParam("FILE_ID", "");
  EXPECT_EQ(request.BuildUrl(), "/files/{file_id}");
}

TEST(RestRequest, SettingAnEntryAgainReplacesItInPlaceWithTheNameAsLastGiven) {
  TRecordingRequest request;
  request.AddQueryParam("stream", "true");
  request.AddQueryParam("n", "2");
  // Stream replaces stream at its first position and takes the new spelling.
  request.AddQueryParam("Stream", "false");
  EXPECT_EQ(request.QueryParams(), (Entries{{"Stream", "false"}, {"n", "2"}}));

  request.AddHeader("Authorization", "Bearer k");
  request.AddHeader("Accept", "application/json");
  request.AddHeader("authorization", "Bearer other");
  // An empty value for an absent name adds nothing.
  request.AddHeader("X-Absent", "");
  EXPECT_EQ(request.Headers(),
            (Entries{{"authorization", "Bearer other"}, {"Accept", "application/json"}}));
  // An empty value under any spelling removes the header.
  request.AddHeader("AUTHORIZATION", "");
  EXPECT_EQ(request.Headers(), (Entries{{"Accept", "application/json"}}));
}

TEST(RestRequest, ValueMayHoldEqualsSign) {
  TRecordingRequest request;
  request.AddQueryParam("filter", "a=b");
  request.AddQueryParam("FILTER", "c=d");
  EXPECT_EQ(request.QueryParams(), (Entries{{"FILTER", "c=d"}}));
  // The equals sign stays in the stored value and is encoded as %3D. With no URL set, the result
  // is just ? and the query.
  EXPECT_EQ(request.BuildUrl(), "?FILTER=c%3Dd");
}

TEST(RestRequest, LastBodyWinsAndEmptyBodyMeansNone) {
  TRecordingRequest request;
  request.AddBody("{\"a\":1}");
  request.AddBody("{\"b\":2}");
  EXPECT_EQ(request.Body(), "{\"b\":2}");
  // An empty body replaces the previous one, leaving none.
  request.AddBody("");
  EXPECT_EQ(request.Body(), "");
}

// A derived request may change how URL parameter values are encoded.
TEST(RestRequest, BuildUrlEncodesUrlParamsWithTheRequestsOwnEncoder) {
  class TRawRequest : public TRecordingRequest {
   public:
    // Only URL parameter values go through this override. Query values still get the plain
    // encoding, as the expected text shows.
    std::string PercentEncode(const std::string& Value) override { return "<" + Value + ">"; }
  };
  TRawRequest request;
  request.SetUrl("/{id}");
  request.AddUrlParam("id", "a b");
  request.AddQueryParam("q", "a b");
  EXPECT_EQ(request.BuildUrl(), "/<a b>?q=a%20b");
}

}  // namespace
