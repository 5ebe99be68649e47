// The chat's log lines: the timestamp and the cut of an error message.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/ChatLog.h"
#include "platform/Text.h"
#include "tests/support/NamedCase.h"
#include "tests/support/TextShape.h"

namespace {

TEST(ChatLogTest, NowUtcStrIsTheUtcTimeToTheSecond) {
  EXPECT_TRUE(HasShape(NowUtcStr(), "####-##-##T##:##:##Z")) << NowUtcStr();
}

struct CutCase : TNamedCase {
  std::string Message;
  std::string Expected;
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string ClientFailure = "Request failed\r\nstatus: 404\r\nResponse: ";

class CutErrorMessageTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutErrorMessageTest, KeepsTheFirst160CodeUnitsAndWholeCharacters) {
  const std::string cut = CutErrorMessage(GetParam().Message);
  EXPECT_EQ(cut, GetParam().Expected);
  EXPECT_TRUE(IsValidUtf8(cut));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CutErrorMessageTest,
    ::testing::Values(
        CutCase{"Short", "HTTP 500 /responses: down", "HTTP 500 /responses: down"},
        CutCase{"Ascii200", Repeat("a", 200), Repeat("a", 160)},
        // Counted in UTF-16 code units, not in bytes: 160 kana are 480 bytes.
        CutCase{"Japanese", Repeat("あ", 170), Repeat("あ", 160)},
        // An emoji is two code units: one that would end at unit 161 is left out whole.
        CutCase{"SurrogatePairAcrossTheEdge", Repeat("a", 159) + "😀" + "b", Repeat("a", 159)},
        CutCase{"SurrogatePairUpToTheEdge", Repeat("a", 158) + "😀" + "b", Repeat("a", 158) + "😀"},
        CutCase{"LineBreaksKept", ClientFailure + Repeat("x", 200),
                ClientFailure + Repeat("x", 160 - ClientFailure.size())}),
    CaseName);

}  // namespace
