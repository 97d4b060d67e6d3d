#pragma once
// The temporary folder of the running test, that no other test (or parallel test program) uses:
// named after the test and the process. A parameterised test's name holds a "/", made "_" here,
// so that the folder is one folder and removing it leaves no parent behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

inline std::filesystem::path TestFolderPath(const std::string& stem) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? test->name() : "x";
  std::replace(name.begin(), name.end(), '/', '_');
  return std::filesystem::temp_directory_path() /
         ("orvelle_" + stem + "_" + std::to_string(static_cast<long>(::getpid())) + "_" + name);
}
