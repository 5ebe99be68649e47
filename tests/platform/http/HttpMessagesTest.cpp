// Requests and replies as values: header lists, header lookup, charset and body decoding.

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/HttpClient.h"

namespace {

// Flattens headers to "Name: Value" strings, so one assertion can compare a whole list with its
// order, duplicates and letter case.
std::vector<std::string> Lines(const std::vector<HttpHeader>& headers) {
  std::vector<std::string> lines;
  for (const HttpHeader& header : headers) lines.push_back(header.Name + ": " + header.Value);
  return lines;
}

TEST(HttpRequestTest, AddHeaderKeepsOrderAndDuplicates) {
  HttpRequest request("GET", "http://example.invalid/");
  request.AddHeader("B", "1");
  request.AddHeader("A", "2");
  // This name differs from "B" only by case, yet it is appended as a third entry rather than
  // merged, so AddHeader never looks at the names already present.
  request.AddHeader("b", "3");
  EXPECT_EQ(Lines(request.Headers()), (std::vector<std::string>{"B: 1", "A: 2", "b: 3"}));
}

TEST(HttpRequestTest, SetHeaderReplacesFirstOfAnyCaseInPlaceWithTheNewName) {
  HttpRequest request("POST", "http://example.invalid/");
  request.SetHeader("content-type", "text/plain");
  request.SetHeader("Accept", "application/json");
  request.AddHeader("Content-Type", "second");
  // This matches the first "content-type" case-insensitively and rewrites that entry where it
  // stands, taking the new spelling. The later "Content-Type: second" added by AddHeader is left
  // untouched.
  request.SetHeader("CONTENT-TYPE", "application/json");
  // A name not yet present is appended at the end.
  request.SetHeader("Authorization", "Bearer k");
  EXPECT_EQ(Lines(request.Headers()),
            (std::vector<std::string>{"CONTENT-TYPE: application/json",
                                      "Accept: application/json", "Content-Type: second",
                                      "Authorization: Bearer k"}));
}

TEST(HttpRequestTest, BodyIsAbsentUntilSetEvenWhenEmpty) {
  HttpRequest request("POST", "http://example.invalid/");
  // Body() is an optional, so "no body" and "empty body" stay distinct.
  EXPECT_FALSE(request.Body().has_value());
  request.SetBody("");
  ASSERT_TRUE(request.Body().has_value());
  EXPECT_EQ(*request.Body(), "");
}

TEST(HttpResponseTest, HeaderLookupIsCaseInsensitiveFirstWinsAndMissingIsEmpty) {
  // Two headers differ only by case, and lookup must return the earlier one.
  const HttpResponse response(200, {{"X-Id", "1"}, {"x-id", "2"}, {"Empty", ""}}, "");
  EXPECT_EQ(response.Header("X-ID"), "1");
  EXPECT_EQ(response.Header("x-id"), "1");
  EXPECT_EQ(response.Header("Empty"), "");
  // A missing header and one with an empty value both read as "", so Header alone cannot tell them
  // apart.
  EXPECT_EQ(response.Header("X-Missing"), "");
}

TEST(HttpResponseTest, CharsetFromContentType) {
  struct Case {
    const char* contentType;
    const char* charset;
  };
  // Each row pairs a Content-Type with the charset expected from it. Parameter names match
  // case-insensitively. Whitespace around "=" is dropped. Surrounding quotes are stripped but
  // whitespace inside them is kept. A bare "charset=" with no media type still counts. A lone
  // quote comes back as is. A part beginning with "charset", even "charsetx", ends the search,
  // while "xcharset" is skipped.
  const Case cases[] = {
      {"", ""},
      {"application/json", ""},
      {"text/plain; charset=ISO-8859-1", "ISO-8859-1"},
      {"text/plain;charset=utf-8", "utf-8"},
      {"text/plain;   CharSet = \" windows-1252\" ", " windows-1252"},
      {"text/plain; charset=\"shift_jis\"", "shift_jis"},
      {"text/plain; format=flowed; charset=koi8-r", "koi8-r"},
      {"charset=latin1", "latin1"},
      {"text/plain; charset", ""},                      // no "="
      {"text/plain; charset=a=b", ""},                  // more than two pieces
      {"text/plain; charsetx; charset=latin1", ""},     // only the first such part counts
      {"text/plain; xcharset=a; charset=latin1", "latin1"},
      {"text/plain; charset=\"", "\""},
  };
  // The streamed Content-Type labels which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(CharsetFromContentType(c.contentType), c.charset) << c.contentType;
}

TEST(HttpResponseTest, BodyAsTextDecodesByTheDeclaredCharset) {
  struct Case {
    const char* contentType;
    std::string body;
    std::string text;
  };
  // Expected texts are UTF-8. A declared ISO-8859-1 body is transcoded. A body with no charset,
  // UTF-8 or its "utf8" spellings passes through with a leading BOM kept. Undecodable bytes become
  // EF BF BD, the replacement character: one per byte for the value above U+10FFFF, and one for
  // the whole four-byte UCS-4 unit.
  const Case cases[] = {
      {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=\"iso-8859-1\"", "caf\xE9", "caf\xC3\xA9"},
      {"application/json", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"application/json; charset=UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"", "\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},  // a BOM stays
      {"text/plain; charset=ISO-8859-1", "", ""},
      // Bytes the named charset cannot decode are marked, never an error.
      {"text/plain; charset=us-ascii", "caf\xE9", "caf\xEF\xBF\xBD"},
      {"text/plain; charset=shift_jis", "\x82\xA0\x82", "\xE3\x81\x82\xEF\xBF\xBD"},
      {"application/json; charset=utf8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"application/json; charset=UTF8", "\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF, as for utf-8
      {"application/json; charset=utf-8", "\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"text/plain; charset=UCS-4", std::string("\0\x11\0\0", 4), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Only Content-Type is set, so the charset comes from that header alone.
    const HttpResponse response(200, {{"Content-Type", c.contentType}}, c.body);
    EXPECT_EQ(response.BodyAsText(), c.text) << c.contentType;
  }
}

TEST(HttpResponseTest, BodyAsTextRaisesForAnUnknownCharset) {
  // The header name is lowercase here, showing the lookup ignores case. An unrecognized charset
  // name raises EEncodingError instead of falling back to UTF-8.
  const HttpResponse response(200, {{"content-type", "text/plain; charset=no-such-charset"}}, "x");
  EXPECT_THROW(response.BodyAsText(), EEncodingError);
}

TEST(HttpResponseTest, BodyAsUtf8IgnoresTheDeclaredCharset) {
  const HttpResponse response(200, {{"Content-Type", "text/plain; charset=ISO-8859-1"}},
                              "caf\xE9");
  // BodyAsUtf8 reads the bytes as UTF-8 whatever the header says, so the lone Latin-1 byte becomes
  // a replacement character.
  EXPECT_EQ(response.BodyAsUtf8(), "caf\xEF\xBF\xBD");
  // Body() still returns the raw bytes unchanged.
  EXPECT_EQ(response.Body(), "caf\xE9");
}

}  // namespace
