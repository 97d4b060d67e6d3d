// Images in and out, through stb_image and stb_image_write (PNG: png_write.h).

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

#include "preview/png_write.h"
#include "preview/preview.h"

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* png = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  png->insert(png->end(), bytes, bytes + size);
}

// The picture's red, green and blue, without its alpha.
std::vector<uint8_t> ColourChannels(const Image& image) {
  std::vector<uint8_t> rgb(image.rgba.size() / 4 * 3);
  for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = image.rgba[4 * i + c];
  }
  return rgb;
}

}  // namespace

bool EncodeImage(const Image& image, ImageEncoding encoding, std::vector<uint8_t>* bytes,
                 std::string* error) {
  bytes->clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    *error = "no picture to encode";
    return false;
  }
  int written = 0;
  const char* name = "";
  switch (encoding) {
    case ImageEncoding::kPng: {
      // An opaque picture (every one the renderer draws) goes without its alpha channel: a
      // quarter fewer bytes to filter and deflate, and the same pixels read back.
      name = "PNG";
      const size_t pixels = image.rgba.size() / 4;
      size_t i = 0;
      while (i < pixels && image.rgba[4 * i + 3] == 255) ++i;
      if (i < pixels) {
        written = EncodePicturePng(image.rgba.data(), image.width, image.height, 4, bytes);
        break;
      }
      const std::vector<uint8_t> rgb = ColourChannels(image);
      written = EncodePicturePng(rgb.data(), image.width, image.height, 3, bytes);
      break;
    }
    case ImageEncoding::kBmp:
      name = "BMP";
      written = stbi_write_bmp_to_func(AppendBytes, bytes, image.width, image.height, 4,
                                       image.rgba.data());
      break;
    case ImageEncoding::kTga:
      name = "TGA";
      written = stbi_write_tga_to_func(AppendBytes, bytes, image.width, image.height, 4,
                                       image.rgba.data());
      break;
    case ImageEncoding::kJpeg: {
      // JPEG holds no alpha: the colour channels only, at a quality that shows no blocks.
      name = "JPEG";
      const std::vector<uint8_t> rgb = ColourChannels(image);
      written =
          stbi_write_jpg_to_func(AppendBytes, bytes, image.width, image.height, 3, rgb.data(), 92);
      break;
    }
  }
  if (!written) {
    bytes->clear();
    *error = std::string("the ") + name + " encoder failed";
    return false;
  }
  return true;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    *error = reason ? reason : "unreadable image";
    return false;
  }
  image->width = width;
  image->height = height;
  image->rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return true;
}
