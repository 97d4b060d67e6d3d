// Downsample against the plain loop it replaced, a pixel at a time, over generated buffers: widths
// on both sides of its sixteen-byte steps, bytes at their extremes (where a sum could overflow or
// round the other way) and at random.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "preview/preview.h"

namespace {

void DownsampleReference(const uint8_t* buffer, int drawnWidth, int pixel, Image* out) {
  const int width = out->width, height = out->height;
  const size_t drawnRow = static_cast<size_t>(drawnWidth) * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* to = out->rgba.data() + static_cast<size_t>(y) * width * 4;
    const uint8_t* row = buffer + static_cast<size_t>(height - 1 - y) * pixel * drawnRow;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < pixel; ++dy)
          for (int dx = 0; dx < pixel; ++dx) sum += row[dy * drawnRow + 4 * (pixel * x + dx) + c];
        to[4 * x + c] = static_cast<uint8_t>((sum + pixel * pixel / 2) / (pixel * pixel));
      }
      to[4 * x + 3] = 255;
    }
  }
}

TEST(Downsample, GivesThePixelsOfThePlainLoop) {
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> byte(0, 255);
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 1024};
  for (const char* kind : {"random", "extremes"}) {
    for (int pixel : {1, 2}) {
      for (int width : widths) {
        for (int height : {1, 3}) {
          SCOPED_TRACE(std::string(kind) + " " + std::to_string(width) + "x" +
                       std::to_string(height) + " at " + std::to_string(pixel));
          std::vector<uint8_t> drawn(size_t(width) * pixel * height * pixel * 4);
          for (uint8_t& b : drawn)
            b = std::string(kind) == "random" ? uint8_t(byte(random))
                : byte(random) < 128          ? 0
                                              : 255;
          Image fast{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 7)};
          Image plain = fast;
          Downsample(drawn.data(), width * pixel, pixel, &fast);
          DownsampleReference(drawn.data(), width * pixel, pixel, &plain);
          EXPECT_EQ(fast.rgba, plain.rgba);
        }
      }
    }
  }
}

}  // namespace
