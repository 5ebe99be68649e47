/*
 * Tests the engine's message history and the JSON it sends. A default system message is put at the
 * front of the stored history once, when the oldest message is not a system message. Only the last
 * messages, up to the given count, are written, and content is kept as given but written with
 * Unicode escapes. A last test checks that Run2 writes its about line straight to the view.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Chatter.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace {

class HistoryTest : public ::testing::Test {
 protected:
  WorkbenchHarness Harness;
  TChatter40 Engine{Harness.Workbench};
};

TEST_F(HistoryTest, EmptyHistoryGetsTheDefaultSystemMessage) {
  EXPECT_EQ(Engine.MessagesJson(MAX_HISTORY),
            R"([{"role":"system","content":"You are a helpful assistant."}])");
  // The default is stored, not only written, so the history now holds one message.
  EXPECT_EQ(Engine.Messages().size(), 1u);
}

TEST_F(HistoryTest, DefaultGoesToTheFrontOnceWhenTheOldestMessageIsNoSystemMessage) {
  Engine.AddMessage("user", "u");
  const std::string expected =
      R"([{"role":"system","content":"You are a helpful assistant."},{"role":"user","content":"u"}])";
  EXPECT_EQ(Engine.MessagesJson(MAX_HISTORY), expected);
  // A second call writes the same text, since the default already leads the history.
  EXPECT_EQ(Engine.MessagesJson(MAX_HISTORY), expected);
  EXPECT_EQ(Engine.Messages().size(), 2u);
  // The oldest message decides, whatever its case; so no second default is added.
  TChatter40 other(Harness.Workbench);
  // The role is compared to "system" without regard to case, so "SYSTEM" counts and keeps its
  // spelling.
  other.AddMessage("SYSTEM", "p");
  other.AddMessage("user", "u");
  EXPECT_EQ(other.MessagesJson(MAX_HISTORY), R"([{"role":"SYSTEM","content":"p"},{"role":"user","content":"u"}])");
}

TEST_F(HistoryTest, SendsOnlyTheLastMessagesAndNeverAddsTheDefaultAgain) {
  for (int i = 0; i < 10; ++i) Engine.AddMessage(i == 0 ? "system" : "user", std::to_string(i));
  // With a window of 3, only messages 7 to 9 go out and the system message "0" is dropped. No
  // default is added, because the stored oldest message is a system message.
  EXPECT_EQ(Engine.MessagesJson(3),
            R"([{"role":"user","content":"7"},{"role":"user","content":"8"},{"role":"user","content":"9"}])");
  EXPECT_EQ(Engine.Messages().size(), 10u);
}

TEST_F(HistoryTest, ContentIsStoredUnchangedAndWrittenWithUnicodeEscapes) {
  const std::string japanese = "日本語の回答\r\n\"引用\"\t😀";
  Engine.AddMessage("system", "p");
  Engine.AddMessage("user", japanese);
  EXPECT_EQ(Engine.Messages()[1]->Content(), japanese);
  EXPECT_FALSE(Engine.Messages()[1]->NameHasValue());
  EXPECT_EQ(Engine.MessagesJson(MAX_HISTORY),
            R"([{"role":"system","content":"p"},{"role":"user","content":)"
            R"("\u65E5\u672C\u8A9E\u306E\u56DE\u7B54\r\n\"\u5F15\u7528\"\t\uD83D\uDE00"}])");
}

TEST(AboutLineTest, Run2WritesTheAboutLineDirectlyAndSetsUpNoClient) {
  WorkbenchHarness harness;
  const ScopedEnv noUserName("USERNAME", std::nullopt);
  const ScopedEnv noUser("USER", std::nullopt);
  TChatter40 engine(harness.Workbench);
  engine.Run2();
  // The line is already in Lines right after Run2, before any drain.
  ASSERT_EQ(harness.View.Lines.size(), 1u);  // no dispatcher involved
  EXPECT_EQ(harness.View.Lines[0].rfind("Quillvane_ver1.7.58S", 0), 0u);
  EXPECT_EQ(harness.Ui->Drain(), 0u);  // the gate was not consulted
}

}  // namespace
