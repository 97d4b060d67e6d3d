// Reading whole input files: large ones are read in pieces side by side.

#include "loaders/scene_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/cli/command_runner.h"

namespace {

// Sizes about the size from which pieces are read and the size of a piece (4 MiB): a file of
// one piece too few, of whole pieces, and of a short last piece; each read byte for byte.
TEST_F(CommandTest, LargeFilesAreReadWholeAndInOrder) {
  std::mt19937 random(3);
  for (size_t size : {(8u << 20) - 1, 8u << 20, (12u << 20) + 3}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string path = Path("large.bin");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
    std::fclose(f);
    std::string read, error;
    ASSERT_TRUE(ReadWholeFile(path, &read, &error, 64)) << error;
    EXPECT_TRUE(read == bytes) << size;
    EXPECT_GE(read.capacity(), size + 64) << size;
  }
}

}  // namespace
