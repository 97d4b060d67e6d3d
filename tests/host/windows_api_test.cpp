#include "host/windows_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "host/sim/host_app.h"

namespace {

TEST(IsCharAlphaTest, AnswersTheLettersOfWindows1252) {
  // Letters that lie outside the contiguous ranges tested below, such as 0xAA, 0xB5 and 0xBA.
  const std::set<int> extra = {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA};
  for (int c = 0; c < 256; ++c) {
    const bool ascii = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool high =
        extra.count(c) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
    // Where char is signed, bytes from 0x80 up arrive as negative values and must still be
    // classified correctly.
    EXPECT_EQ(IsCharAlphaA(static_cast<char>(c)), (ascii || high) ? TRUE : FALSE) << "byte " << c;
  }
  // The non-letters around them.
  EXPECT_FALSE(IsCharAlphaA('0'));
  EXPECT_FALSE(IsCharAlphaA('.'));
  EXPECT_FALSE(IsCharAlphaA(static_cast<char>(0xD7)));  // multiplication sign
  EXPECT_FALSE(IsCharAlphaA(static_cast<char>(0xF7)));  // division sign
}

TEST(CommonControlsTest, EachInitialisationIsCounted) {
  // Other code in the process may have initialised the controls already, so only the difference is
  // checked.
  const int before = sim::CommonControlsInitCount();
  InitCommonControls();
  InitCommonControls();
  EXPECT_EQ(sim::CommonControlsInitCount(), before + 2);
}

TEST(LoadStringTest, WithoutAModuleNothingLoadsAndTheBufferIsEmptied) {
  // Filled beforehand, so the check below shows that a failed load still writes the terminator.
  char buffer[8] = "junk";
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadStringA(nullptr, 1, nullptr, 8), 0);
}

}  // namespace

namespace {

// The rename that puts a finished file in place: with replacement it takes the name whatever is
// there; without, it leaves an existing file alone and fails.
TEST(MoveFileTest, ReplacesOnlyWhenAskedTo) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "orvelle_move_file";
  // Files left by an interrupted run would change which moves succeed.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto write = [](const std::filesystem::path& p, const char* text) {
    std::ofstream(p, std::ios::binary) << text;
  };
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string from = (dir / "new").string(), to = (dir / "old").string();
  write(from, "new");
  write(to, "old");
  EXPECT_EQ(MoveFileExA(from.c_str(), to.c_str(), 0), FALSE);
  EXPECT_EQ(read(to), "old");
  EXPECT_TRUE(std::filesystem::exists(from));
  EXPECT_NE(
      MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
      FALSE);
  EXPECT_EQ(read(to), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
  const std::string fresh = (dir / "fresh").string();
  EXPECT_NE(MoveFileExA(to.c_str(), fresh.c_str(), 0), FALSE);
  EXPECT_EQ(read(fresh), "new");
  // The source was moved away just above, so even permission to replace cannot make this succeed.
  EXPECT_EQ(MoveFileExA(to.c_str(), fresh.c_str(), MOVEFILE_REPLACE_EXISTING), FALSE);
  std::filesystem::remove_all(dir);
}

}  // namespace
