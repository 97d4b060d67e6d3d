/*
 * Checks that OutputDebugStringA records each text as its own entry and, while an echo file is
 * set, also writes it there. The record outlives a single test, so both tests clear it first.
 */
#include "host/sim/debug_output.h"

#include <gtest/gtest.h>

#include "host/windows_api.h"

namespace {

TEST(DebugOutputTest, KeepsEveryTextInOrderOneEntryPerCall) {
  sim::ClearDebugMessages();
  OutputDebugStringA("Exporting ");
  OutputDebugStringA("C:\\out\\100%.qln");
  OutputDebugStringA("\n");
  OutputDebugStringA("");
  OutputDebugStringA(nullptr);  // shows nothing
  // Five calls give four entries: the empty string counts as a text, the null pointer does not.
  ASSERT_EQ(sim::DebugMessages().size(), 4u);
  EXPECT_EQ(sim::DebugMessages()[0], "Exporting ");
  EXPECT_EQ(sim::DebugMessages()[1], "C:\\out\\100%.qln");
  EXPECT_EQ(sim::DebugMessages()[3], "");
  EXPECT_EQ(sim::DebugText(), "Exporting C:\\out\\100%.qln\n");
  sim::ClearDebugMessages();
  EXPECT_TRUE(sim::DebugMessages().empty());
  EXPECT_EQ(sim::DebugText(), "");
}

TEST(DebugOutputTest, EchoCopiesTextsAsTheyAreSent) {
  sim::ClearDebugMessages();
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  sim::SetDebugEcho(echo);
  OutputDebugStringA("Writing node :");
  OutputDebugStringA("%s\n");
  // With the echo off, "after" reaches the record only: three entries, but two texts in the file.
  sim::SetDebugEcho(nullptr);
  OutputDebugStringA("after");
  std::rewind(echo);
  char text[100] = "";
  const std::size_t n = std::fread(text, 1, sizeof text - 1, echo);
  EXPECT_EQ(std::string(text, n), "Writing node :%s\n");
  EXPECT_EQ(sim::DebugMessages().size(), 3u);
  std::fclose(echo);
}

}  // namespace
