#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SSEReader.h"
#include "tests/engine/StreamTestSupport.h"

namespace {

// Feeds the pieces to a reader as the HTTP client does (written into its stream, then
// ReceiveData), then flushes it as at the end of a request.
template <typename Reader>
std::vector<std::string> Read(const std::vector<std::string>& pieces) {
  StreamEvents recorded;
  Reader reader(recorded.OnDelta(), recorded.OnDone());
  for (const std::string& piece : pieces) {
    reader.RespStream() += piece;
    reader.ReceiveData();
  }
  reader.Flush();
  return recorded.Events;
}

// Every way of cutting `stream` into two and into three pieces.
std::vector<std::vector<std::string>> EveryCut(const std::string& stream) {
  std::vector<std::vector<std::string>> cuts;
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    cuts.push_back({stream.substr(0, first), stream.substr(first)});
    for (std::size_t second = first; second <= stream.size(); ++second) {
      cuts.push_back({stream.substr(0, first), stream.substr(first, second - first),
                      stream.substr(second)});
    }
  }
  return cuts;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const auto& piece : pieces) text += "|" + piece;
  return text;
}

// A Japanese answer with characters of two, three and four bytes.
const std::string Japanese = "採点：よくできました。é𠮷";

TEST(SSEReaderTest, AJapaneseAnswerComesThroughWholeWhereverTheChunksAreCut) {
  const std::string chatStream = ChatChunk("\"" + Japanese + "\"") + "data: [DONE]\n\n";
  const std::string responsesStream = TextDeltaEvent(Japanese) + "data: [DONE]\n\n";
  const std::vector<std::string> whole = {Japanese, EndEvent};
  for (const auto& pieces : EveryCut(chatStream))
    ASSERT_EQ(Read<TSSEReader>(pieces), whole) << Joined(pieces);
  for (const auto& pieces : EveryCut(responsesStream))
    ASSERT_EQ(Read<TSSEReader5>(pieces), whole) << Joined(pieces);
}

TEST(SSEReaderTest, InvalidBytesGiveTheSameReplacementsWhereverTheChunksAreCut) {
  // A lone continuation byte, a start byte without its continuation, an overlong start,
  // a surrogate start and a byte that never occurs in UTF-8, each before a character.
  const std::string content = "a\x80" "b\xE3" "c\xE0\x80" "d\xED\xA0" "e\xFF" "日";
  const std::string stream = ChatChunk("\"" + content + "\"");
  const std::vector<std::string> expected = {
      "a\uFFFD" "b\uFFFD" "c\uFFFD\uFFFD" "d\uFFFD\uFFFD" "e\uFFFD" "日", EndEvent};
  for (const auto& pieces : EveryCut(stream))
    ASSERT_EQ(Read<TSSEReader>(pieces), expected) << Joined(pieces);
}

TEST(SSEReaderTest, TextAfterTheLastLineFeedIsNeverHandled) {
  EXPECT_EQ(Read<TSSEReader>({ChatChunk("\"a\"") + R"(data: {"choices":[{"delta":{"content":"b"}}]})"}),
            (std::vector<std::string>{"a", EndEvent}));
  // Nor is a character cut off by the end of the reply.
  EXPECT_EQ(Read<TSSEReader>({"data: [DONE]\n", "\xE6\x97"}), (std::vector<std::string>{EndEvent}));
}

TEST(SSEReaderTest, ReadersWithoutCallbacksReadTheStreamQuietly) {
  TSSEReader5 responses(nullptr, nullptr);
  TSSEReader chat(nullptr, nullptr);
  responses.RespStream() = TextDeltaEvent("a") + "data: [DONE]\n";
  chat.RespStream() = ChatChunk("\"a\"") + "data: [DONE]\n";
  EXPECT_NO_THROW(responses.Flush());
  EXPECT_NO_THROW(chat.Flush());
}

}  // namespace
