/*
 * Tests file reading and writing. Reading decodes by byte-order mark, then as UTF-8, then in the
 * locale's legacy charset. Writes replace the whole file, set the right mode and leave no
 * temporary files. New files are made in three ways. FilesTest gives every test its own scratch
 * folder under the C.UTF-8 locale. NewFileTest reruns each new-file test through the way
 * WriteNewFile chooses, through unnamed O_TMPFILE files and through named hidden files, and skips
 * the unnamed way where the folder's file system refuses them.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/Exception.h"
#include "platform/NewFileWays.h"
#include "tests/platform/files/ScopedLocale.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed with everything in it.
class FilesTest : public testing::Test {
 protected:
  // In("") yields the folder itself, which the O_TMPFILE probe opens.
  fs::path In(const std::string& name) const { return FFolder / name; }

  // Lists entries by bare file name so tests can prove no temporary file was left beside the
  // target.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(FFolder.Path())) names.insert(entry.path().filename());
    return names;
  }
  // Masking with 07777 drops the file-type bits, so the result compares directly with values such
  // as 0644.
  static mode_t Mode(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  // Legacy text is Windows-1252 in the C.UTF-8 locale, which has no language.
  ScopedLocale FLocale{"C.UTF-8"};

 private:
  ScratchDir FFolder;
};

// Sets the umask for the scope.
class ScopedUmask {
 public:
  // umask returns the previous mask, which the destructor puts back so later cases and tests see
  // the original.
  explicit ScopedUmask(mode_t mask) : FOld(umask(mask)) {}
  ~ScopedUmask() { umask(FOld); }

 private:
  mode_t FOld;
};

// Bytes that are valid UTF-8 with no mark are kept as is, other bytes fall back to Windows-1252,
// and a file holding only a UTF-8 mark reads as empty text.
TEST_F(FilesTest, ReadDecodesByMarkThenUtf8ThenLegacy) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\n", "caf\xC3\xA9\r\n"},
      {"UTF-16 LE mark", std::string("\xFF\xFE" "a\0\xE9\0\x3D\xD8\x00\xDE", 10), "a\xC3\xA9\xF0\x9F\x98\x80"},
      {"UTF-16 BE mark", std::string("\xFE\xFF\0a\x30\x42", 6), "a\xE3\x81\x82"},
      {"UTF-8 without mark", "sk-key\r\n\xE3\x81\x82", "sk-key\r\n\xE3\x81\x82"},
      {"legacy", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"empty", "", ""},
      {"only a mark", "\xEF\xBB\xBF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, so no case sees bytes left from an earlier one.
    WriteBytes(In("config.txt"), c.bytes);
    EXPECT_EQ(ReadTextFile(In("config.txt")), c.text);
  }
}

TEST_F(FilesTest, ReadDecodesLegacyTextInTheLocaleCharset) {
  // This locale replaces the fixture's C.UTF-8 for the test, so the legacy fallback follows it.
  ScopedLocale eucJp("ja_JP.eucJP");
  WriteBytes(In("config.txt"), "\xA4\xA2");
  EXPECT_EQ(ReadTextFile(In("config.txt")), "\xE3\x81\x82");
}

// A Japanese teacher's files from Windows are in Shift_JIS (CP932) also when the desktop
// runs in a UTF-8 locale.
TEST_F(FilesTest, LegacyTextOfAJapaneseLocaleIsCp932BothWays) {
  ScopedLocale japanese("ja_JP.UTF-8");
  WriteBytes(In("prompt.txt"), "\x8D\xCC\x93\x5F\x82\xB5\x82\xC4\x81\x60");  // 採点して～
  EXPECT_EQ(ReadTextFile(In("prompt.txt")), "\xE6\x8E\xA1\xE7\x82\xB9\xE3\x81\x97\xE3\x81\xA6\xEF\xBD\x9E");
  // Legacy writing uses the same charset, so the text read above round-trips.
  WriteLegacyTextFile(In("dump.json"), "{\"text\":\"\xE6\x8E\xA1\xE7\x82\xB9\"}");
  EXPECT_EQ(ReadBytes(In("dump.json")), "{\"text\":\"\x8D\xCC\x93\x5F\"}");
}

TEST_F(FilesTest, ReadOfAMissingFileOrUndecodableTextRaises) {
  try {
    ReadTextFile(In("missing.txt"));
    ADD_FAILURE() << "no error";
  } catch (const EFileError& error) {
    EXPECT_NE(error.Message().find(In("missing.txt").string()), std::string::npos);
    EXPECT_NE(error.Message().find("No such file or directory"), std::string::npos);
  }
  // A UTF-16 mark followed by an odd byte count raises rather than falling back to the legacy
  // charset.
  WriteBytes(In("odd.txt"), std::string("\xFF\xFE" "a", 3));
  EXPECT_THROW(ReadTextFile(In("odd.txt")), EEncodingError);
}

TEST_F(FilesTest, WrittenTextReadsBack) {
  const std::string text = "Score\xE3\x81\x82\r\nline 2";
  // Bom::With prepends the UTF-8 mark, and reading strips it again.
  WriteTextFile(In("prompt.txt"), text, Bom::With);
  EXPECT_EQ(ReadBytes(In("prompt.txt")), "\xEF\xBB\xBF" + text);
  EXPECT_EQ(ReadTextFile(In("prompt.txt")), text);
  WriteTextFile(In("config2.txt"), text, Bom::Without);
  EXPECT_EQ(ReadBytes(In("config2.txt")), text);
  EXPECT_EQ(ReadTextFile(In("config2.txt")), text);
}

// A 10000-byte file replaced by five bytes shows the old file is replaced, not overwritten in
// place.
TEST_F(FilesTest, WriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  WriteBytes(In("config.txt"), std::string(10000, 'x'));
  WriteTextFile(In("config.txt"), "short", Bom::Without);
  EXPECT_EQ(ReadBytes(In("config.txt")), "short");
  EXPECT_EQ(Names(), std::set<std::string>{"config.txt"});
}

// An ordinary write gets 0666 with the umask removed, so 022 gives 0644 and 002 gives 0664 even
// over an existing 0644 file, whose mode is not kept. Owner-only always gives 0600, even under
// umask 0277, which would otherwise leave 0400.
TEST_F(FilesTest, WriteGivesTheModeOfAnOrdinaryCreateOrOwnerOnly) {
  const struct {
    bool ownerOnly;
    mode_t umask;
    bool exists;
    mode_t mode;
  } cases[] = {
      {false, 022, false, 0644}, {false, 002, true, 0664}, {false, 077, false, 0600},
      {true, 022, false, 0600},  {true, 022, true, 0600},  {true, 0277, false, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ownerOnly << " " << std::oct << c.umask << " " << c.exists);
    fs::remove(In("config.txt"));
    if (c.exists) {
      WriteBytes(In("config.txt"), "old");
      fs::permissions(In("config.txt"), fs::perms(0644));
    }
    // Declared inside the loop so each case's mask is undone before the next one.
    ScopedUmask mask(c.umask);
    WriteTextFile(In("config.txt"), "sk-secret", Bom::Without, c.ownerOnly);
    EXPECT_EQ(Mode(In("config.txt")), c.mode);
  }
}

TEST_F(FilesTest, FailedWriteLeavesNothingBehind) {
  // A write that cannot take the name must leave the folder as it was, with no temporary file
  // beside it.
  fs::create_directory(In("config.txt"));  // a folder cannot be replaced by a file
  EXPECT_THROW(WriteTextFile(In("config.txt"), "text", Bom::Without), EFileError);
  EXPECT_EQ(Names(), std::set<std::string>{"config.txt"});
  EXPECT_TRUE(fs::is_directory(In("config.txt")));
  EXPECT_THROW(WriteTextFile(In("no-folder/config.txt"), "text", Bom::Without), EFileError);
}

TEST_F(FilesTest, LegacyWriteUsesTheLocaleCharset) {
  WriteBytes(In("dump.json"), "older and longer content");
  // Characters Windows-1252 lacks become "?", and the longer old content does not survive.
  WriteLegacyTextFile(In("dump.json"), "caf\xC3\xA9 \xE3\x81\x82\r\n");
  EXPECT_EQ(ReadBytes(In("dump.json")), "caf\xE9 ?\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"dump.json"});
}

// Every way a new file can be made: the one WriteNewFile chooses, and each on its own.
enum class NewFileWay { Chosen, Unnamed, Named };

class NewFileTest : public FilesTest, public testing::WithParamInterface<NewFileWay> {
 protected:
  void SetUp() override {
    // The skip happens before any test body runs, so unnamed cases on such file systems report as
    // skipped, not failed.
    if (GetParam() == NewFileWay::Unnamed && !UnnamedFilesWork()) {
      GTEST_SKIP() << "the file system of " << In("") << " has no unnamed files";
    }
  }

  void Write(const fs::path& path, std::string_view bytes) const {
    switch (GetParam()) {
      case NewFileWay::Chosen: return WriteNewFile(path, bytes);
      // WriteNewFileUnnamed reports refusal by returning false, so the assertion turns that into a
      // failure here.
      case NewFileWay::Unnamed: ASSERT_TRUE(WriteNewFileUnnamed(path, bytes)); return;
      case NewFileWay::Named: return WriteNewFileNamed(path, bytes);
    }
  }

  NewFile Make(const fs::path& path) const {
    switch (GetParam()) {
      // value() throws if no unnamed file could be made; SetUp has already skipped file systems
      // where that is expected.
      case NewFileWay::Unnamed: return std::move(NewUnnamedFile(path).value());
      case NewFileWay::Named: return NewHiddenFile(path);
      default: return NewFile(path);
    }
  }

 private:
  bool UnnamedFilesWork() const {
    // Only probes support: the descriptor is closed at once, and success is the result.
    const int fd = open(In("").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }
};

TEST_P(NewFileTest, IsWrittenWholeWithTheModeOfAnOrdinaryCreate) {
  const std::string bytes("PK\x03\x04\0\xFF", 6);
  for (const mode_t mask : {022, 077}) {
    SCOPED_TRACE(testing::Message() << std::oct << mask);
    fs::remove(In("export.xlsx"));
    ScopedUmask scoped(mask);
    Write(In("export.xlsx"), bytes);
    EXPECT_EQ(ReadBytes(In("export.xlsx")), bytes);
    // With umask 022 the file gets 0644, and with 077 it gets 0600.
    EXPECT_EQ(Mode(In("export.xlsx")), 0666 & ~mask);
    EXPECT_EQ(Names(), std::set<std::string>{"export.xlsx"});
  }
}

TEST_P(NewFileTest, NeverReplacesAnExistingOne) {
  WriteBytes(In("export.xlsx"), "original");
  try {
    Write(In("export.xlsx"), "new content");
    ADD_FAILURE() << "no error";
  } catch (const EFileError& error) {
    // The exact message and the untouched original show the existing file was neither replaced nor
    // truncated.
    EXPECT_EQ(error.Message(), "File already exists: " + In("export.xlsx").string());
  }
  EXPECT_EQ(ReadBytes(In("export.xlsx")), "original");
  EXPECT_EQ(Names(), std::set<std::string>{"export.xlsx"});
}

// Before Name() the bytes are readable through ReadPath while the target name stays free. A file
// dropped unnamed leaves nothing, and a named one remains.
TEST_P(NewFileTest, ReadsBackBeforeItTakesItsNameAndGoesUnlessNamed) {
  const std::string bytes("PK\x03\x04\0\xFF", 6);
  {
    NewFile file = Make(In("export.xlsx"));
    file.Write(bytes);
    EXPECT_EQ(ReadBytes(file.ReadPath()), bytes);
    EXPECT_FALSE(fs::exists(In("export.xlsx")));
  }
  EXPECT_TRUE(Names().empty());
  {
    NewFile file = Make(In("export.xlsx"));
    file.Write(bytes);
    file.Name();
  }
  EXPECT_EQ(ReadBytes(In("export.xlsx")), bytes);
  EXPECT_EQ(Names(), std::set<std::string>{"export.xlsx"});
}

TEST_P(NewFileTest, NamingNeverReplacesAFileThatTookTheNameMeanwhile) {
  {
    NewFile file = Make(In("export.xlsx"));
    file.Write("new content");
    // Simulates another writer taking the target name between writing and naming.
    WriteBytes(In("export.xlsx"), "raced");
    EXPECT_THROW(file.Name(), EFileError);
  }
  EXPECT_EQ(ReadBytes(In("export.xlsx")), "raced");
  EXPECT_EQ(Names(), std::set<std::string>{"export.xlsx"});
}

TEST_P(NewFileTest, FailureLeavesNothing) {
  // A missing parent folder must fail without leaving a temporary file in the scratch folder.
  EXPECT_THROW(Write(In("no-folder/export.xlsx"), "bytes"), EFileError);
  EXPECT_TRUE(Names().empty());
}

// Gives each parameter a readable suffix in test names; "Unknown" covers values outside the enum.
std::string WayName(const testing::TestParamInfo<NewFileWay>& info) {
  switch (info.param) {
    case NewFileWay::Chosen: return "Chosen";
    case NewFileWay::Unnamed: return "Unnamed";
    case NewFileWay::Named: return "Named";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Ways, NewFileTest,
                         testing::Values(NewFileWay::Chosen, NewFileWay::Unnamed, NewFileWay::Named),
                         WayName);

TEST(ExecutableDir, IsTheFolderOfTheRunningProgram) {
  // The test binary is expected to be named files_tests, so its folder must contain that file.
  EXPECT_TRUE(fs::is_regular_file(ExecutableDir() / "files_tests"));
}

}  // namespace
