// The demo's QLN and VUE files, byte for byte as they reach the disk. Regenerate after a
// reviewed change with
//   ORVELLE_REGENERATE_GOLDEN=1 build/cli_tests --gtest_filter='*Golden*'
// and review `git diff tests/data/cli`.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cli/command_runner.h"

namespace {

bool Regenerating() {
  const char* regenerate = std::getenv("ORVELLE_REGENERATE_GOLDEN");
  return regenerate != nullptr && *regenerate != '\0' && *regenerate != '0';
}

TEST_F(CommandTest, DemoFilesAreTheirGoldenFiles) {
  const CommandRun run = RunOrvelle({"demo", dir.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"demo.qln", "demo.vue"}) {
    const std::filesystem::path golden = std::filesystem::path(ORVELLE_CLI_TEST_DATA_DIR) / name;
    const std::string bytes = ReadFileBytes(dir / name);
    if (Regenerating()) {
      WriteFileBytes(golden, bytes);
      std::printf("regenerated %s\n", golden.c_str());
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(bytes, ReadFileBytes(golden)) << name;
  }
}

}  // namespace
