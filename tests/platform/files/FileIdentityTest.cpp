#include "platform/FileIdentity.h"

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A file is removed by its name only while the name still stands for it.
TEST(FileIdentity, RemovesOnlyTheFileItWasTakenOf) {
  ScratchDir dir;
  const fs::path path = dir / "scores2.xlsx";
  WriteBytes(path, "ours");
  const std::optional<FileIdentity> ours = IdentityOf(path);
  ASSERT_TRUE(ours);

  // Another file took the name meanwhile (written beside it and renamed over it).
  WriteBytes(dir / "theirs", "theirs");
  fs::rename(dir / "theirs", path);
  EXPECT_FALSE(RemoveIfStillThere(path, *ours));
  EXPECT_EQ(ReadBytes(path), "theirs");

  const std::optional<FileIdentity> theirs = IdentityOf(path);
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(RemoveIfStillThere(path, *theirs));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(IdentityOf(path));
  EXPECT_FALSE(RemoveIfStillThere(path, *theirs));
}

}  // namespace
