// Which file a whole-file output replaces, and the binary writer that replaces it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/output_file.h"
#include "base/replace_target.h"
#include "tests/test_folder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder. It is cleared before use as well as after, so that leftovers of
// an interrupted run cannot disturb the tests that count entries.
class OutputTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestFolderPath("output_target");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed by the end of this statement and the
    // test can read or replace the file at once.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Counts what lies directly in the folder, links included, without descending. A temporary file
  // left behind by a replacement would show up here.
  size_t EntriesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(OutputTargetTest, OnlyNothingOrARegularFileMayBeReplacedLinksFollowed) {
  Write(Path("file"), "x");
  fs::create_directory(Path("folder"));
  // A relative link target is resolved from the folder that holds the link, so these links work
  // wherever the test folder lies.
  fs::create_symlink("file", Path("to_file"));
  fs::create_symlink("folder", Path("to_folder"));
  fs::create_symlink("missing", Path("dangling"));
  fs::create_symlink("loop", Path("loop"));
  const struct {
    std::string path;
    TargetKind kind;
  } cases[] = {
      {Path("absent"), TargetKind::kAbsent},   {Path("file"), TargetKind::kRegular},
      {Path("folder"), TargetKind::kFolder},   {"/dev/null", TargetKind::kOther},
      {Path("to_file"), TargetKind::kRegular}, {Path("to_folder"), TargetKind::kFolder},
      {Path("dangling"), TargetKind::kAbsent}, {Path("loop"), TargetKind::kUnresolved},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfTarget(c.path), c.kind) << c.path;
    EXPECT_EQ(MayReplace(c.kind), c.kind == TargetKind::kAbsent || c.kind == TargetKind::kRegular);
    // The refusal text and the kind must agree: an empty text goes with exactly those kinds that
    // may be replaced.
    EXPECT_EQ(OutputPathRefusal(c.path).empty(), MayReplace(c.kind)) << OutputPathRefusal(c.path);
  }
}

TEST_F(OutputTargetTest, ARelativeChainOfLinksLeadsToTheFileItNames) {
  fs::create_directory(Path("sub"));
  Write(Path("sub/real"), "x");
  fs::create_symlink("real", Path("sub/inner"));
  fs::create_symlink("sub/inner", Path("outer"));
  // "outer" leads to "sub/inner", whose target "real" has to be looked up in "sub" and not beside
  // "outer". The comparison is by file identity, so the spelling of the path does not matter.
  EXPECT_TRUE(fs::equivalent(FollowLinks(Path("outer")), Path("sub/real")));
  EXPECT_FALSE(fs::is_symlink(FollowLinks(Path("outer"))));
  EXPECT_EQ(FollowLinks(Path("plain")), Path("plain"));
  // A loop of links ends instead of running on.
  fs::create_symlink("loop_b", Path("loop_a"));
  fs::create_symlink("loop_a", Path("loop_b"));
  EXPECT_FALSE(FollowLinks(Path("loop_a")).empty());
}

TEST_F(OutputTargetTest, ReplacingThroughALinkKeepsTheLinkAndThePermissions) {
  Write(Path("picture"), "old bytes");
  fs::permissions(Path("picture"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("picture", Path("link"));
  // The length is given because the text contains a NUL, where a plain C string would end: 8 bytes
  // of signature, the NUL and 4 of "tail" make 13.
  const std::string bytes("\x89PNG\r\n\x1a\n\0tail", 13);
  ReplaceFailure failure;
  ASSERT_TRUE(ReplaceFileBytes(Path("link"), bytes.data(), bytes.size(), &failure));
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Read(Path("picture")), bytes);  // no line feed turned into CR LF
  EXPECT_EQ(fs::status(Path("picture")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The two entries are the picture and the link to it.
  EXPECT_EQ(EntriesInFolder(), 2u);  // no temporary file left
}

TEST_F(OutputTargetTest, AFailedReplaceSaysWhereAndLeavesTheOldFile) {
  ReplaceFailure failure;
  EXPECT_FALSE(ReplaceFileBytes(Path("no_folder/out.png"), "x", 1, &failure));
  EXPECT_EQ(failure.step, ReplaceFailure::kCreate);
  EXPECT_EQ(failure.folder, Path("no_folder"));
  EXPECT_EQ(failure.error, ENOENT);

  // The rename cannot put a file in place of a folder: the folder and its content stay.
  fs::create_directories(Path("taken"));
  Write(Path("taken/inside"), "kept");
  // The same failure object is used again, so its step has to change from kCreate to kWrite. A
  // failed rename is reported as a write failure.
  EXPECT_FALSE(ReplaceFileBytes(Path("taken"), "x", 1, &failure));
  EXPECT_EQ(failure.step, ReplaceFailure::kWrite);
  EXPECT_EQ(Read(Path("taken/inside")), "kept");
  // Just "taken" is counted; "inside" lies one level deeper.
  EXPECT_EQ(EntriesInFolder(), 1u);
}

}  // namespace
