#include "host/windows_api.h"

#include <gtest/gtest.h>

#include <set>

#include "host/sim/host_app.h"

namespace {

TEST(IsCharAlphaTest, AnswersTheLettersOfWindows1252) {
  const std::set<int> extra = {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA};
  for (int c = 0; c < 256; ++c) {
    const bool ascii = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool high =
        extra.count(c) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
    EXPECT_EQ(IsCharAlphaA(static_cast<char>(c)), (ascii || high) ? TRUE : FALSE) << "byte " << c;
  }
  // The non-letters around them.
  EXPECT_FALSE(IsCharAlphaA('0'));
  EXPECT_FALSE(IsCharAlphaA('.'));
  EXPECT_FALSE(IsCharAlphaA(static_cast<char>(0xD7)));  // multiplication sign
  EXPECT_FALSE(IsCharAlphaA(static_cast<char>(0xF7)));  // division sign
}

TEST(CommonControlsTest, EachInitialisationIsCounted) {
  const int before = sim::CommonControlsInitCount();
  InitCommonControls();
  InitCommonControls();
  EXPECT_EQ(sim::CommonControlsInitCount(), before + 2);
}

TEST(LoadStringTest, WithoutAModuleNothingLoadsAndTheBufferIsEmptied) {
  char buffer[8] = "junk";
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadStringA(nullptr, 1, nullptr, 8), 0);
}

}  // namespace
