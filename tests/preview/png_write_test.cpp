// The PNG writer's two kinds of image (textures' rows filtered "up", pictures' rows unfiltered)
// against stb_image_write's own over generated pictures: each decodes to the very pixels it was
// given.

#include "preview/png_write.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "preview/preview.h"

namespace {

struct Picture {
  std::string kind;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A picture of width x height pixels: flat, gradients, noise, or flat with noisy patches (the
// kinds a preview is made of: background, shading, textures, edges).
Picture Make(const std::string& kind, int width, int height, std::mt19937* random) {
  Picture p{kind, width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  std::uniform_int_distribution<int> byte(0, 255);
  const uint8_t flat[4] = {uint8_t(byte(*random)), uint8_t(byte(*random)), uint8_t(byte(*random)),
                           255};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p.rgba[(size_t(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) {
        if (kind == "flat") {
          px[c] = flat[c];
        } else if (kind == "gradient") {
          px[c] = uint8_t((x * (c + 1) + y * (3 - c)) * 255 / (width + height));
        } else if (kind == "noise") {
          px[c] = uint8_t(byte(*random));
        } else {  // patches
          px[c] = ((x / 7 + y / 5) % 3 == 0) ? uint8_t(byte(*random)) : flat[c];
        }
      }
    }
  }
  return p;
}

void Append(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

using Encoder = bool(const uint8_t*, int, int, int, std::vector<uint8_t>*);
const std::pair<const char*, Encoder*> kEncoders[] = {{"EncodePng", &EncodePng},
                                                      {"EncodePicturePng", &EncodePicturePng}};

std::vector<uint8_t> Decode(const std::vector<uint8_t>& png, int width, int height) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, STBI_rgb_alpha);
  if (pixels == nullptr || w != width || h != height) {
    stbi_image_free(pixels);
    return {};
  }
  std::vector<uint8_t> rgba(pixels, pixels + size_t(w) * h * 4);
  stbi_image_free(pixels);
  return rgba;
}

TEST(PngWrite, DecodesToThePixelsOfStbsOwnWriter) {
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> side(1, 300);
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 97}, {211, 1}, {1024, 768}};
  for (int i = 0; i < 8; ++i) sizes.emplace_back(side(random), side(random));
  for (const auto& [width, height] : sizes) {
    for (const char* kind : {"flat", "gradient", "noise", "patches"}) {
      const Picture p = Make(kind, width, height, &random);
      std::vector<uint8_t> stb;
      ASSERT_NE(stbi_write_png_to_func(Append, &stb, width, height, 4, p.rgba.data(), width * 4),
                0);
      const std::vector<uint8_t> fromStb = Decode(stb, width, height);
      for (const auto& [name, encode] : kEncoders) {
        SCOPED_TRACE(std::string(name) + " " + p.kind + " " + std::to_string(width) + "x" +
                     std::to_string(height));
        std::vector<uint8_t> fast;
        ASSERT_TRUE(encode(p.rgba.data(), width, height, 4, &fast));
        const std::vector<uint8_t> fromFast = Decode(fast, width, height);
        EXPECT_EQ(fromFast, fromStb);
        EXPECT_EQ(fromFast, p.rgba);
      }
    }
  }
}

// Textures and pictures of one to four channels (grey, grey and alpha, RGB, RGBA) keep theirs.
TEST(PngWrite, EveryChannelCountDecodesToItsPixels) {
  std::mt19937 random(3);
  for (int channels = 1; channels <= 4; ++channels) {
    for (const char* kind : {"gradient", "noise", "patches"}) {
      const Picture p = Make(kind, 37, 23, &random);
      std::vector<uint8_t> pixels;
      for (size_t i = 0; i < p.rgba.size(); ++i)
        if (int(i % 4) < channels) pixels.push_back(p.rgba[i]);
      for (const auto& [name, encode] : kEncoders) {
        SCOPED_TRACE(std::string(name) + " " + p.kind + " " + std::to_string(channels));
        std::vector<uint8_t> png;
        ASSERT_TRUE(encode(pixels.data(), p.width, p.height, channels, &png));
        int w = 0, h = 0, n = 0;
        stbi_uc* decoded = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 0);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(n, channels);
        EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + size_t(w) * h * n), pixels);
        stbi_image_free(decoded);
      }
    }
  }
}

// EncodeImage's PNG is the pictures' writer's: an opaque picture without its alpha channel, one
// with any other alpha with it; both read back as the pixels given. What cannot be a picture is
// refused, not encoded.
TEST(PngWrite, EncodeImageKeepsAlphaOnlyWhereThePictureHasSome) {
  std::mt19937 random(7);
  const Picture translucent = Make("patches", 33, 17, &random);
  Picture opaque = Make("noise", 33, 17, &random);
  for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
  for (const auto& [p, channels] : {std::pair{translucent, 4}, std::pair{opaque, 3}}) {
    SCOPED_TRACE(p.kind);
    Image image{p.width, p.height, p.rgba};
    std::vector<uint8_t> encoded;
    std::string error;
    ASSERT_TRUE(EncodeImage(image, ImageEncoding::kPng, &encoded, &error)) << error;
    int w = 0, h = 0, n = 0;
    stbi_uc* header = stbi_load_from_memory(encoded.data(), int(encoded.size()), &w, &h, &n, 0);
    stbi_image_free(header);
    EXPECT_EQ(n, channels);
    EXPECT_EQ(Decode(encoded, p.width, p.height), p.rgba);
  }
  Image broken{2, 2, std::vector<uint8_t>(15)};
  std::vector<uint8_t> encoded;
  std::string error;
  EXPECT_FALSE(EncodeImage(broken, ImageEncoding::kPng, &encoded, &error));
  EXPECT_TRUE(encoded.empty());
}

}  // namespace
